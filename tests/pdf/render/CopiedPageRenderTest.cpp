// A page copied into a new one-page document, saved and opened again, renders
// like the page it was copied from, also when the source is protected: its
// inherited box, rotation and resources, its text and its compressed image
// all arrive.

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFTestFiles.h"
#include "pdf/render/PDFRenderer.h"
#include "pdf/render/RenderTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace pw::pdf {
namespace {

using pw::test::Quoted;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;
using pw::test::TScratchFolder;

// Two pages under a Pages node that hands down the box, the rotation and the
// resources (Helvetica and a flate-compressed 8 x 8 colour ramp); page 2 draws
// text, the image and a filled box.
std::string SourceFile()
{
    std::string ramp;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            ramp.push_back(char(x * 32));
            ramp.push_back(char(y * 32));
            ramp.push_back(char(255 - x * 16 - y * 16));
        }
    const std::string image = CompressText(ramp);
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 150] /Rotate 90 "
                   "/Resources << /Font << /F1 5 0 R >> /XObject << /Im 6 0 R >> >> >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>");
    file.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>");
    file.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file.Stream(6, image,
                "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                "/Filter /FlateDecode");
    file.Stream(7, "BT /F1 20 Tf 10 10 Td (Other page) Tj ET");
    file.Stream(8, "q 80 0 0 80 110 60 cm /Im Do Q 0 0.5 0 rg 10 100 40 30 re f "
                   "0 g BT /F1 18 Tf 10 20 Td (Copied text) Tj ET");
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

QImage Render(TPDFDocument& document, int32_t page)
{
    TPDFRenderer renderer(document.Context());
    renderer.SetResolution(96);
    renderer.SetPage(document.PageTree().GetPageDictionary(page));
    renderer.RenderPage();
    EXPECT_EQ(renderer.ErrorText(), "");
    return renderer.Bitmap().convertToFormat(QImage::Format_RGB32);
}

TEST(CopiedPageRender, ACopiedPageRendersLikeItsSource)
{
    TScratchFolder folder;
    pw::test::WriteBytes(folder / "plain.pdf", SourceFile());
    struct TCase {
        const char* Name;
        const char* Options; // qpdf's; none: the file as written
        const char* Password;
    };
    const TCase cases[] = {
        {"plain", nullptr, nullptr},
        {"aes-128", "--encrypt user owner 128 --use-aes=y --", "user"},
        {"rc4-128 with object streams",
         "--allow-weak-crypto --encrypt user owner 128 --use-aes=n -- --object-streams=generate", "user"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto file = folder / "plain.pdf";
        if (c.Options) {
            file = folder / "protected.pdf";
            std::string output;
            ASSERT_EQ(
                RunCommand("qpdf " + std::string(c.Options) + " " + Quoted(folder / "plain.pdf") + " " + Quoted(file),
                           &output),
                0)
                << output;
        }
        TPDFDocument source;
        if (c.Password)
            source.SetOpenPassword(std::string(c.Password));
        ASSERT_TRUE(source.LoadFromString(pw::test::ReadBytes(file)));
        const QImage expected = Render(source, 2);
        // Turned a quarter: 150 x 200 points at 96 dpi.
        ASSERT_EQ(expected.size(), QSize(200, 267));

        TPDFDocument copy;
        copy.NewDocument();
        ASSERT_TRUE(copy.CopyPages(source, "2"));
        TPDFDocument reopened;
        ASSERT_TRUE(reopened.LoadFromString(copy.SaveToString()));
        ASSERT_EQ(reopened.PageCount(), 1);
        const QImage copied = Render(reopened, 1);
        ASSERT_EQ(copied.size(), expected.size());
        EXPECT_LE(test::LargestChannelDifference(copied, expected), 1);
        // The page is not blank: the image's blue, the box's green and the text are there.
        int blue = 0, green = 0, ink = 0;
        for (int y = 0; y < copied.height(); ++y)
            for (int x = 0; x < copied.width(); ++x) {
                const QRgb p = copied.pixel(x, y);
                blue += qBlue(p) > 150 && qRed(p) < 100;
                green += qGreen(p) > 100 && qRed(p) < 30 && qBlue(p) < 30;
                ink += qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60;
            }
        EXPECT_GT(blue, 100);
        EXPECT_GT(green, 100);
        EXPECT_GT(ink, 50);
    }
}

} // namespace
} // namespace pw::pdf
