// Page text through the façade: the selected page's content streams read
// with the page's fonts, UTF-8 out, and the options it answers.

#include "pdf/leaf/LeafPDF.h"

#include "pdf/ReaderAgreement.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFTestFiles.h"
#include "pdf/fonts/TextPDFFiles.h"
#include "pdf/fonts/Type1Builder.h"
#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// Pages on the text fonts, each with its fonts' Unicode mappings, then one
// in the composite font without one (left out of the comparison). The pages
// in producers' shapes from FirstExact on agree in full.
struct TComparedPages {
    std::vector<std::string> Contents;
    // Entries of the pages by index.
    std::map<std::size_t, std::string> Entries;
    std::size_t FirstExact = 0;
};

TComparedPages ComparedPages()
{
    using pw::test::IdentityHText;
    TComparedPages compared;
    std::vector<std::string>& pages = compared.Contents;
    pages.push_back("BT /F1 11 Tf 72 720 Td (The quick brown fox jumps over the lazy dog.) Tj 0 -14 Td "
                    "(Pack my box with five dozen liquor jugs, 1234567890.) Tj /F2 11 Tf 0 -14 Td "
                    "(Caf\\001 au lait in der Stra\\002e, \\003sh \\004 chips.) Tj /F6 10 Tf 0 -14 Td "
                    "(Courier as a direct font.) Tj /F1 11 Tf 0 -14 Td (Last line of simple text.) Tj ET");
    std::string composite = "BT /F3 12 Tf 72 700 Td [";
    for (const char* word : {"Composite", "fonts", "decode", "every", "piece", "of", "an", "array", "alone."})
        composite += IdentityHText(word) + "-350 ";
    composite += "] TJ 0 -16 Td [" + IdentityHText("Ker") + "40" + IdentityHText("ning") + "-400" +
                 IdentityHText("stays") + "-400" + IdentityHText("inside") + "-400" + IdentityHText("words.") +
                 "] TJ 0 -16 Td " + IdentityHText("Plain Tj line with blanks.") + " Tj ET";
    pages.push_back(composite);
    pages.push_back("BT /F5 20 Tf 72 700 Td (ab ba aab) Tj 0 -24 Td [(a)-300(b)-300(ab)] TJ ET");
    std::string columns = "BT /F1 10 Tf ";
    const char* left[] = {"Left column line one", "Left column line two", "Left column line three",
                          "Left column line four"};
    const char* right[] = {"Right column line one", "Right column line two", "Right column line three",
                           "Right column line four"};
    columns += "72 700 Td";
    for (const char* line : left)
        columns += " (" + std::string(line) + ") Tj 0 -12 Td";
    columns += " ET BT /F1 10 Tf 320 700 Td";
    for (const char* line : right)
        columns += " (" + std::string(line) + ") Tj 0 -12 Td";
    pages.push_back(columns + " ET");
    pages.push_back("BT /F1 12 Tf 0 1 -1 0 100 200 Tm (Rotated upward text) Tj 1 0 0 1 200 700 Tm "
                    "(Upright text after it) Tj ET");
    pages.push_back("BT /F1 10 Tf 72 700 Td [(W)80(ord)-280(spacing)-10(with)-300(ker)30(ning)-300(and)-290(gaps.)] "
                    "TJ 0 -12 Td [(A)50(V)-250(A)80(W)] TJ ET");
    // Pages as TeX engines write them, text in forms, and fonts changed between words.
    pages.push_back(pw::test::LuaTeXPage(1, 24));
    pages.push_back(pw::test::PdfTeXPage(2, 24));
    pages.push_back(pw::test::FormsPage(3, 24));
    // Words in the pdfTeX font (5 points a letter, blank 0.28 em) and in
    // Courier (6 points, blank 0.6 em) in turn, each gap wider than half the
    // blank of the font before it and narrower than half the next one's.
    std::string changes;
    unsigned seed = 4;
    for (int line = 0; line < 12; ++line) {
        changes += "BT 72 " + std::to_string(700 - 14 * line) + " Td";
        double step = 0;
        for (int w = 0; w < 8; ++w) {
            const std::string word = pw::test::TextWord(seed);
            const bool courier = w % 2 == 1;
            changes +=
                std::string(courier ? " /F6" : " /F9") + " 10 Tf " + std::to_string(step) + " 0 Td (" + word + ") Tj";
            step = double(word.size()) * (courier ? 6 : 5) + (courier ? 3.5 : 2.5);
        }
        changes += " ET\n";
    }
    pages.push_back(changes);
    // Identity-H codes stay two bytes under a ToUnicode map of one-byte codes.
    pages.push_back("BT /F10 11 Tf 72 700 Td " + IdentityHText("Two bytes a code, whatever ToUnicode says.", 256) +
                    " Tj 0 -14 Td [" + IdentityHText("Gaps", 256) + "-300" + IdentityHText("between", 256) + "-300" +
                    IdentityHText("words.", 256) + "] TJ ET");
    // A bitmap font of pdfTeX's, its glyphs named after their codes.
    pages.push_back("BT /F11 9.9626 Tf 70.866 731.459 Td [(The)-398(diagonal)-398(of)-398(a)-398(rectangle)-398(is)"
                    "-398(212)-399(i)1(n.)-639(Wh)-1(a)1(t)-399(is)-398(the)-398(length)]TJ 0 -11.955 Td "
                    "[(other)-333(side)-333(of)-334(the)-333(rectangle)]TJ ET");
    // Korean glyphs named after their characters, as Quartz writes them.
    pages.push_back("BT /F12 12 Tf 72 700 Td [(!\"#)-300(#!)] TJ 0 -14 Td (\"#!) Tj ET");
    // Chinese in a font without ToUnicode, as xdvipdfmx writes it: the codes are Adobe-GB1 CIDs.
    pages.push_back("BT /F13 12 Tf 72 700 Td [<11CF0ED30F86>-1000<03F1>] TJ 0 -16 Td <0022004500460023> Tj ET");
    compared.FirstExact = pages.size();
    // Ligatures by glyph name, StandardEncoding and ToUnicode.
    pages.push_back("BT /F2 11 Tf 72 700 Td (\\003sh o\\006ce \\010ow \\005 \\007) Tj /F6 11 Tf 0 -14 Td (\\256sh "
                    "\\257ow) Tj /F3 11 Tf 0 -14 Td <0100010101020103010401050106> Tj ET");
    // Chromium's kerned pairs and glyph-by-glyph justified lines, LibreOffice's justified TJ lines.
    const std::string kernedT =
        IdentityHText("T") + " Tj 6.5259857 0 Td " + IdentityHText("all-ship office fish") + " Tj";
    pages.push_back(pw::test::ChromiumPage({kernedT, pw::test::ChromiumGlyphs("The upper valley holds", 14.66, 3.26),
                                            pw::test::ChromiumGlyphs("the mill and a long road", 14.66, 1.5)}));
    pages.push_back(pw::test::LibreOfficeLine(773.989, {"Name", "Ada", "Lovelace", "and", "the", "upper"}, 839, 791) +
                    pw::test::LibreOfficeLine(760.189, {"valley", "at", "its", "end."}, 0, 1200) +
                    pw::test::LibreOfficeLine(746.389, {"The", "office", "is", "open."}, 1200, 0));
    // LibreOffice's form labels in table cells, each with its blanks.
    pages.push_back(pw::test::LibreOfficeCells(773.989, {{56.8, "Name "}, {181.8, " E-mail "}}) +
                    pw::test::LibreOfficeCells(760.189, {{56.8, "Workshop "}, {181.8, " "}, {306.8, " I will come "}}));
    // A title on an arc as Inkscape writes text on a path through cairo, glyph by glyph.
    pages.push_back(pw::test::CairoArc("Lantern Night_on the_Fjord", 36, 300, 306, 400));
    // ReportLab's filled form fields, read after the page's labels; the Hidden one is not shown.
    compared.Entries[pages.size()] = pw::test::FormFieldAnnots;
    pages.push_back(pw::test::ReportLabFormPage());
    pages.push_back("BT /F4 10 Tf 72 700 Td " + IdentityHText("No map") + " Tj ET");
    return compared;
}

} // namespace

TEST(LeafPDFTextTest, AgreesWithPdftotextOnPagesWithUnicodeMappings)
{
    if (pw::test::RunCommand("pdftotext -v") != 0)
        GTEST_SKIP() << "pdftotext is not installed";
    const TComparedPages compared = ComparedPages();
    const std::vector<std::string>& pages = compared.Contents;
    const std::string bytes = pw::test::TextPDF(pages, compared.Entries);
    pw::test::WriteFuzzSeed("pdf/fonts", "fuzz_pdf_extractor", "text-pages.pdf", bytes);
    pw::test::TScratchFolder folder;
    const auto file = folder / "text.pdf";
    pw::test::WriteBytes(file, bytes);

    TLeafPDF leaf;
    ASSERT_EQ(leaf.LoadFromFile(file.string()), 1);
    for (int page = 1; page < int(pages.size()); ++page) {
        ASSERT_EQ(leaf.MakePageCurrent(page), 1);
        const std::string ours = leaf.ReadPageText(0);
        std::string theirs;
        ASSERT_EQ(pw::test::RunCommand("pdftotext -q -raw -enc UTF-8 -f " + std::to_string(page) + " -l " +
                                           std::to_string(page) + " " + pw::test::Quoted(file) + " -",
                                       &theirs),
                  0);
        const double agreement =
            pw::test::TextAgreement(pw::test::NormalisedText(ours), pw::test::NormalisedText(theirs));
        std::printf("page %d: %.2f %% agreement with pdftotext\n", page, agreement * 100);
        EXPECT_GE(agreement, std::size_t(page) > compared.FirstExact ? 1.0 : 0.98)
            << "page " << page << "\nours:   " << ours << "\ntheirs: " << theirs;
    }
    // The page without a Unicode mapping reads without failure.
    ASSERT_EQ(leaf.MakePageCurrent(int(pages.size())), 1);
    leaf.ReadPageText(0);
    EXPECT_EQ(leaf.LastError(), LeafErrorNone);
}

namespace {

// A Type 1 program whose own encoding names code a "H" and code b "i".
pw::test::TType1Font HiProgram()
{
    using pw::test::TCharString;
    const std::string square = TCharString()
                                   .N(0)
                                   .N(500)
                                   .Op(13)
                                   .N(0)
                                   .N(0)
                                   .Op(21)
                                   .N(100)
                                   .Op(6)
                                   .N(100)
                                   .Op(7)
                                   .N(-100)
                                   .Op(6)
                                   .Op(9)
                                   .Op(14)
                                   .Encrypted();
    return pw::test::BuildType1Font("/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                    "dup 97 /H put\ndup 98 /i put\nreadonly def\n",
                                    {}, {{"H", square}, {"i", square}});
}

// Pages of fonts that a page must not take from the pages read before it:
// one resource name for other fonts on other pages, text shown before any
// Tf, a direct font, a Type 3 font, an embedded program with its own
// encoding and one that cannot be read. Object 10 is that program's font,
// 12 the unreadable one.
std::string FontPagesFile(const std::vector<std::pair<std::string, std::string>>& pages)
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(100 + 2 * i) + " 0 R ";
    file.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                       " /MediaBox [0 0 612 792] >>");
    const pw::test::TType1Font program = HiProgram();
    file.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Hi /FirstChar 97 /LastChar 98 /Widths [500 "
                    "500] /FontDescriptor 20 0 R >>");
    file.Object(20, "<< /Type /FontDescriptor /FontName /ABCDEF+Hi /Flags 4 /FontFile 21 0 R >>");
    file.Stream(21, program.Data,
                "/Length1 " + std::to_string(program.Length1) + " /Length2 " + std::to_string(program.Length2) +
                    " /Length3 " + std::to_string(program.Length3));
    file.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file.Object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /Broken /Encoding /WinAnsiEncoding /FontDescriptor 22 "
                    "0 R >>");
    file.Object(22, "<< /Type /FontDescriptor /FontName /Broken /Flags 32 /FontFile 23 0 R >>");
    file.Stream(23, "not a font program at all", "/Length1 5 /Length2 5 /Length3 0");
    file.Object(13, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs "
                    "<< /x 24 0 R /y 24 0 R >> /Encoding << /Differences [97 /x /y] >> /FirstChar 97 /LastChar 98 "
                    "/Widths [6 6] >>");
    file.Stream(24, "6 0 0 0 5 5 d1 0 0 5 5 re f");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int page = int(100 + 2 * i);
        file.Object(page, "<< /Type /Page /Parent 2 0 R /Resources << /Font << " + pages[i].first +
                              " >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
        file.Stream(page + 1, pages[i].second);
    }
    file.Finish("/Root 1 0 R");
    return file.Bytes;
}

std::size_t UnreadableProgramWarnings(TLeafPDF& leaf)
{
    std::size_t count = 0;
    for (const TPDFWarning& warning : leaf.CurrentDocument()->Context().Warnings())
        count += warning.Message.find("font program of Broken cannot be read") != std::string::npos;
    return count;
}

} // namespace

TEST(LeafPDFTextTest, AFontIsLoadedOnceForAllThePagesThatUseIt)
{
    // Every load of the unreadable program warns once.
    std::vector<std::pair<std::string, std::string>> pages;
    for (int i = 0; i < 12; ++i)
        pages.emplace_back("/A 10 0 R /B 12 0 R", "BT /A 12 Tf 72 700 Td (ab) Tj /B 12 Tf 0 -14 Td (page " +
                                                      std::to_string(i + 1) + ") Tj ET");
    TLeafPDF leaf;
    ASSERT_EQ(leaf.LoadFromString(FontPagesFile(pages)), 1);
    for (const int page : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 7}) {
        ASSERT_EQ(leaf.MakePageCurrent(page), 1);
        EXPECT_EQ(leaf.ReadPageText(0), "\r\n\r\nHi \r\npage " + std::to_string(page)) << page;
    }
    EXPECT_EQ(UnreadableProgramWarnings(leaf), 1u);
    // A change to the document lets its fonts go.
    ASSERT_NE(leaf.AddBase14Font(4), nullptr);
    ASSERT_EQ(leaf.MakePageCurrent(3), 1);
    EXPECT_EQ(leaf.ReadPageText(0), "\r\n\r\nHi \r\npage 3");
    EXPECT_EQ(UnreadableProgramWarnings(leaf), 2u);

    // Fonts past the document's font memory go between pages and are loaded again, to the same text.
    TLeafPDF small;
    ASSERT_EQ(small.LoadFromString(FontPagesFile(pages)), 1);
    small.CurrentDocument()->Context().Limits().FontCacheBytes = 1;
    for (const int page : {1, 2, 3, 1}) {
        ASSERT_EQ(small.MakePageCurrent(page), 1);
        EXPECT_EQ(small.ReadPageText(0), "\r\n\r\nHi \r\npage " + std::to_string(page)) << page;
    }
    EXPECT_EQ(UnreadableProgramWarnings(small), 4u);
}

TEST(LeafPDFTextTest, PagesReadInAnyOrderGiveTheSameText)
{
    const std::string bytes = FontPagesFile({
        {"/A 10 0 R /B 12 0 R", "BT /A 12 Tf 72 700 Td (ab) Tj /B 12 Tf ( and broken) Tj ET"},
        {"/A 11 0 R", "BT /A 12 Tf 72 700 Td (ab) Tj ET"},
        {"/A 10 0 R", "BT 72 700 Td (lost) Tj /A 12 Tf (ab) Tj ET"},
        {"/A << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Differences [97 /x /y] >> >>",
         "BT /A 12 Tf 72 700 Td (ab) Tj ET"},
        {"/A 13 0 R", "BT /A 12 Tf 72 700 Td (ab) Tj ET"},
        {"/B 12 0 R /A 11 0 R", "BT /B 10 Tf 72 700 Td (broken) Tj /A 10 Tf 0 -14 Td (ab) Tj ET"},
    });
    const int count = 6;
    // Each page alone, in a document of its own.
    std::vector<std::string> alone;
    for (int page = 1; page <= count; ++page) {
        TLeafPDF leaf;
        ASSERT_EQ(leaf.LoadFromString(bytes), 1);
        ASSERT_EQ(leaf.MakePageCurrent(page), 1);
        alone.push_back(leaf.ReadPageText(0));
    }
    // The first Td of each page breaks the line twice.
    EXPECT_EQ(alone, (std::vector<std::string>{"\r\n\r\nHi and broken", "\r\n\r\nab", "\r\n\r\nHi", "\r\n\r\nxy",
                                               "\r\n\r\nxy", "\r\n\r\nbroken \r\nab"}));
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {3, 1, 5, 2, 6, 4, 1, 3, 2, 2}, {2, 4, 6, 1, 3, 5}};
    for (const std::vector<int>& order : orders) {
        TLeafPDF leaf;
        ASSERT_EQ(leaf.LoadFromString(bytes), 1);
        for (const int page : order) {
            ASSERT_EQ(leaf.MakePageCurrent(page), 1);
            EXPECT_EQ(leaf.ReadPageText(0), alone[std::size_t(page - 1)])
                << "page " << page << " of order " << order[0];
        }
    }
}
