// Page text through the façade: the selected page's content streams read
// with the page's fonts, UTF-8 out, and the options it answers.

#include "pdf/leaf/LeafPDF.h"

#include "pdf/document/PDFTestFiles.h"

#include <gtest/gtest.h>

using namespace pw::pdf;
using pw::test::TPDFFileBuilder;

namespace {

// Two pages: the first split over two content streams, with Helvetica
// (é through WinAnsiEncoding); the second inherits its resources from the
// Pages node.
std::string TwoPageFile()
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F1 5 0 R >> >> "
                   "/MediaBox [0 0 612 792] >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /Contents [6 0 R 7 0 R] >>");
    file.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>");
    file.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file.Stream(6, "BT /F1 12 Tf 72 700 Td (Caf\\351 and) Tj");
    file.Stream(7, "0 -14 Td (tea) Tj ET");
    file.Stream(8, "BT /F1 10 Tf 72 700 Td [(Second)-300(page)] TJ ET");
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

} // namespace

TEST(LeafPDFTextTest, ReadsTheSelectedPageInUTF8)
{
    TLeafPDF leaf;
    ASSERT_EQ(leaf.LoadFromString(TwoPageFile()), 1);
    ASSERT_EQ(leaf.MakePageCurrent(1), 1);
    EXPECT_EQ(leaf.ReadPageText(0), "\r\n\r\nCaf\xC3\xA9 and \r\ntea");
    // Option 1 is plain text as well.
    EXPECT_EQ(leaf.ReadPageText(1), leaf.ReadPageText(0));
    EXPECT_EQ(leaf.ReadPageText(2), "72,700,#000000,12,\"Helvetica\",\"Caf\xC3\xA9 and\"\r\n"
                                    "72,686,#000000,12,\"Helvetica\",\"tea\"\r\n");
    ASSERT_EQ(leaf.MakePageCurrent(2), 1);
    EXPECT_EQ(leaf.ReadPageText(0), "\r\n\r\nSecond page");
    EXPECT_EQ(leaf.LastError(), LeafErrorNone);
}

TEST(LeafPDFTextTest, OtherOptionsGiveTheEmptyText)
{
    TLeafPDF leaf;
    ASSERT_EQ(leaf.LoadFromString(TwoPageFile()), 1);
    // 3 to 6 would be the renderer's text funnel, which is not built.
    for (const int option : {-1, 3, 4, 5, 6, 7})
        EXPECT_EQ(leaf.ReadPageText(option), "") << option;
}
