// The page-text extractor over contents on the text fonts of TextPDFFiles.h:
// blanks and line breaks from distances, the texts of simple, composite and
// Type 3 fonts, the records of option 2, and the final clean-up.

#include "TextPDFFiles.h"
#include "support/FuzzSeed.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFOptionalContent.h"
#include "pdf/fonts/LeafPDFExtractor.h"
#include "pdf/fonts/LeafPDFFontCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

using namespace pw::pdf;
using namespace pw::test;

namespace {

std::string SeedName(std::string name)
{
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(uint8_t(c)); }, '-');
    return "content-" + name;
}

struct TCase {
    const char* Name;
    std::string Content;
    std::string Text;
};

class ExtractorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDocument.LoadFromString(TextPDF({""}))); }

    // The text of content with the file's resources, in UTF-8.
    std::string Extract(const std::string& content, int option = ExtractPlainText, std::size_t* loaded = nullptr)
    {
        TPDFFontCollection fonts(FDocument.Context());
        struct TCount {
            TPDFFontCollection& Fonts;
            std::size_t* Loaded;
            ~TCount()
            {
                if (Loaded)
                    *Loaded = Fonts.Count();
            }
        } count{fonts, loaded};
        TPDFExtractor extractor(FDocument.Context(), PDFCast<TPDFDictionary>(FDocument.GetObject(5)), fonts);
        return WideToUTF8(extractor.ExtractText(content, option));
    }

    // Each case's plain text; each content also seeds the fuzz target.
    void ExpectCases(const std::vector<TCase>& cases)
    {
        for (const TCase& test : cases) {
            EXPECT_EQ(Extract(test.Content), test.Text) << test.Name;
            WriteFuzzSeed("pdf/fonts", "fuzz_pdf_extractor", SeedName(test.Name), test.Content);
        }
    }

    TPDFDocument FDocument;
};

} // namespace

TEST_F(ExtractorTest, PlainTextFollowsTheTextOperators)
{
    const std::vector<TCase> cases = {
        // Two line breaks and a blank before the first line, which the clean-up trims to the breaks.
        {"hello", "BT /F1 12 Tf 72 700 Td (Hello) Tj 0 -14 Td (World) Tj ET", "\r\n\r\nHello \r\nWorld"},
        // Helvetica's blank is 278 wide: a gap beyond 139 is a blank.
        {"wide gap", "BT /F1 10 Tf [(Hello)-300(World)] TJ ET", "Hello World"},
        {"narrow gap", "BT /F1 10 Tf [(Hello)-100(World)] TJ ET", "HelloWorld"},
        // 20 down at size 10 is two line breaks (>= 17), 10 down one (>= 8.5).
        {"Tm moves", "BT /F1 10 Tf 1 0 0 1 0 100 Tm (a) Tj 1 0 0 1 0 80 Tm (b) Tj 1 0 0 1 0 70 Tm (c) Tj ET",
         "\r\n\r\na \r\n\r\nb \r\nc"},
        // Scale 2 doubles the size that the distances are measured in; cm is not followed.
        {"Tm scale", "BT /F1 10 Tf 1 0 0 1 0 0 cm 2 0 0 2 50 50 Tm (a) Tj 2 0 0 2 50 40 Tm (b) Tj ET", "\r\n\r\na b"},
        {"rotated Tm keeps the scale", "BT /F1 10 Tf 2 0 0 2 50 50 Tm (a) Tj 0 1 -1 0 50 40 Tm (b) Tj ET",
         "\r\n\r\na b"},
        // Written as 1.0 and 0.0, the matrix is upright all the same.
        {"Tm numbers", "BT /F1 10 Tf 2 0 0 2 50 50 Tm (a) Tj 1.0 0.0 0.0 1.0 100 40 Tm (b) Tj ET", "\r\n\r\na \r\nb"},
        {"TD sets the leading", "BT /F1 10 Tf 0 -12 TD (a) Tj T* (b) Tj ET", "\r\na\r\nb"},
        {"quote moves to the next line", "BT /F1 10 Tf 12 TL (a) Tj (b) ' 1 2 (c) \" ET", "a\r\nb\r\nc"},
        // Three line breaks in a row are one, four are two.
        {"line break runs", "BT /F1 10 Tf (a) Tj T* T* T* (b) Tj T* T* T* T* (c) Tj ET", "a\r\nb\r\n\r\nc"},
        {"no font, no text", "BT (x) Tj [(y)] TJ ET", ""},
        // A missing resource keeps the font and its size: 10 down at size 10 is a line break.
        {"missing font", "BT /F1 10 Tf /Nope 40 Tf 0 0 Td (a) Tj 0 -10 Td (b) Tj ET", "a \r\nb"},
        {"inline image data", "BT /F1 10 Tf (A) Tj ET BI /W 4 /H 1 /BPC 8 /CS /G ID Tj ( EI BT (B) Tj ET", "AB"},
        {"Differences", "BT /F2 10 Tf (Caf\\001 Stra\\002e \\004) Tj ET",
         "Caf\xC3\xA9 Stra\xC3\x9F"
         "e \xE2\x80\x94"},
        {"direct font dictionary", "BT /F6 10 Tf (Courier) Tj ET", "Courier"},
        // Character spacing of half a blank or more spaces the letters out.
        {"spaced letters", "BT /F1 10 Tf 5 Tc [(abc)] TJ (de) Tj 1 Tc (fg) Tj ET", "a b cd efg"},
        // Ghostscript's shape: a word's letters and dot leaders spaced by a
        // blank's width (Times, 0.25 em at 12.5), the word ended where its
        // last glyph ends, and the page number a gap after the leaders.
        {"Ghostscript's spaced letters",
         "BT /F2 12.5 Tf 1 0 0 1 72 700 Tm 3.125 Tc 36.5 TL (An)' 0 Tc 18.4 0 Td (ote on it) Tj 3.125 Tc 49 0 Td "
         "(....) Tj 0 Tc 30 0 Td (1) Tj ET",
         "\r\n\r\nA note on it . . . . 1"},
        // Identity-H pieces decode one by one; the blank's width 318 sets the gap.
        {"Identity-H gaps",
         "BT /F3 10 Tf [" + IdentityHText("Word") + "-300" + IdentityHText("gap") + "-20" + IdentityHText("s") +
             "] TJ ET",
         "Word gaps"},
        {"Identity-H spaced", "BT /F3 10 Tf 5 Tc [" + IdentityHText("ab") + "] TJ ET", "a b"},
        // Without ToUnicode an Adobe-Identity font's CIDs stand for themselves.
        {"Identity-H without a map",
         "BT /F4 10 Tf " + IdentityHText("Hidden") + " Tj [" + IdentityHText("x") + "-500" + IdentityHText("y") +
             "] TJ ET",
         "+LGGHQ[ \\"},
        // Type 3 widths of 50 in glyph space at FontMatrix 0.01 are half the size:
        // "ab" ends at 10, where the next string starts.
        {"Type 3", "BT /F5 10 Tf 0 0 Td (ab) Tj 10 0 Td (ab) Tj [(a)-200(b)] TJ ET",
         "\xD0\x96"
         "fi\xD0\x96"
         "fi\xD0\x96 fi"},
        // pdfTeX's bitmap glyphs are named after their codes, which give the text.
        {"glyphs named by their codes", "BT /F11 9.9626 Tf [(The)-398(diagonal)-398(is)-399(i)1(n.)] TJ ET",
         "The diagonal is in."},
        // Glyph names that spell their characters, under a ToUnicode map of nothing.
        {"uni names", "BT /F12 10 Tf [(!\"#)-300(#)] TJ ET", "\xEB\xB6\x88\xEB\xB5\x99\xEC\x9D\xB4 \xEC\x9D\xB4"},
        // A Chinese font without ToUnicode: its codes are Adobe-GB1 CIDs, whose map gives the text.
        {"Adobe-GB1 CIDs", "BT /F13 10 Tf [<11CF0ED3>-500<03F1>] TJ ET", "\xE4\xB8\xAD\xE6\x96\x87 \xE7\x89\x88"},
        // No code is a blank and LastChar is below 255: 255 is the blank, 280 wide.
        {"blank at 255", "BT /F7 10 Tf [( )-150( )-130( )] TJ ET", "A AA"},
        // The content's own tokens: comments, arrays of other operators, names against operators.
        {"comment", "BT /F1 10 Tf % (x) Tj\n(a) Tj ET", "a"},
        {"dash array", "BT /F1 10 Tf (a) Tj [(zz)] 0 d [(b)] TJ ET", "ab"},
        {"tight tokens", "BT/F1 10 Tf(a)Tj[(b)]TJ ET", "ab"},
        {"marked content", "/Span <</ActualText (x)>> BDC BT /F1 10 Tf (a) Tj ET EMC", "a"},
    };
    ExpectCases(cases);
}

// Search finds "fish" and "office" by their letters, whichever way the
// font names its ligature glyphs.
TEST_F(ExtractorTest, LigaturesAreWrittenAsTheirLetters)
{
    const std::vector<TCase> cases = {
        {"ligature glyph names", "BT /F2 10 Tf (\\003sh o\\006ce \\010ow \\005 \\007) Tj ET",
         "fish office flow ff ffl"},
        {"StandardEncoding ligatures", "BT /F6 10 Tf (\\256sh \\257ow) Tj ET", "fish flow"},
        // A ToUnicode map that gives U+FB00 to U+FB06 themselves; long s and t is "st".
        {"ligatures in ToUnicode", "BT /F3 10 Tf <0100010101020103010401050106> Tj ET", "fffiflffifflstst"},
        // A ligature is one glyph: letter spacing keeps its letters together.
        {"spaced ligature", "BT /F2 10 Tf 5 Tc (\\003sh) Tj ET", "fi s h"},
    };
    ExpectCases(cases);
    EXPECT_EQ(Extract("BT /F2 10 Tf 72 700 Td (o\\006ce) Tj ET", ExtractTextRecords),
              "72,700,#000000,10,\"Times-Roman\",\"office\"\r\n");
}

TEST_F(ExtractorTest, WordGapsComeFromTheBlankTheFontReallyHas)
{
    const auto luaTeX = [](std::initializer_list<const char*> pieces) {
        std::string array = "[";
        for (const char* piece : pieces)
            array += std::isdigit(uint8_t(piece[0])) || piece[0] == '-' ? std::string(piece) : IdentityHText(piece);
        return array + "] TJ";
    };
    const std::vector<TCase> cases = {
        // Code 32 is no blank of this font (its ToUnicode maps nothing to
        // one), so its width of 573 sets no gap: 0.28 em does.
        {"LuaTeX gaps",
         "BT /F8 9.9626 Tf 1 0 0 1 72 700 Tm " +
             luaTeX({"Sec", "28", "ondary", "-250", "lan", "-15", "guages", "-168", "are", "-200", "speci", "-27",
                     "fied"}) +
             " ET",
         "\r\n\r\nSecondary languages are specified"},
        // pdfTeX's blank is 0 wide: kerns of -1 and a positive Tc are no gaps.
        {"pdfTeX zero-wide blank",
         "BT /F9 9.9626 Tf 91.925 759.927 Td [(Hel)-1(p)-333(P)28(ac)-1(k)56(a)-1(g)-1(e)-334(\\(In)28(t)-1(ernal\\))] "
         "TJ 0.2 Tc [(Packa)-1(ge)] TJ ET",
         "\r\n\r\nHelp Package (Internal)Package"},
        // "The" in Times, then Courier 2.5 points on: a gap for Times' blank
        // (1.25), none for Courier's (3); the move is measured by Times.
        {"Td after a font change", "BT /F2 10 Tf 72 700 Td (The) Tj /F6 10 Tf 18.05 0 Td (PX) Tj ET", "\r\n\r\nThe PX"},
        {"TD after a font change", "BT /F2 10 Tf 72 700 Td (The) Tj /F6 10 Tf 18.2 0 TD (PX) Tj ET", "\r\n\r\nThe PX"},
        // A composite font's TD measures a blank, not a one-byte string of no code: "ab" ends 0.2 before "c".
        {"TD in a composite font",
         "BT /F8 10 Tf " + IdentityHText("ab") + " Tj 11.4 0 TD " + IdentityHText("c") + " Tj ET", "abc"},
    };
    ExpectCases(cases);
}

// Kerned pairs that move back and justified lines, in Chromium's and
// LibreOffice's shapes: a move back into the text just drawn is no word
// gap, and a gap beside a blank that the font shows adds no second one.
TEST_F(ExtractorTest, KernsAndJustifiedGapsGiveOneBlankAWord)
{
    // "T" at 14.66 ends 8.96 on; "all" starts 6.53 on, back by more than half a blank (1.83).
    const std::string kernedT = IdentityHText("T") + " Tj 6.5259857 0 Td " + IdentityHText("all-ship office") + " Tj";
    const std::vector<TCase> cases = {
        {"Chromium's kerned pair", ChromiumPage({kernedT}), "\r\n\r\nTall-ship office"},
        {"kerned pair placed by Tm",
         "BT /F14 14.66 Tf 1 0 0 1 8 64 Tm " + IdentityHText("T") + " Tj 1 0 0 1 14.5259857 64 Tm " +
             IdentityHText("all") + " Tj ET",
         "\r\n\r\nTall"},
        // Glyph by glyph, 3.26 more after each blank: one blank a gap.
        {"Chromium's justified line",
         ChromiumPage({ChromiumGlyphs("The upper valley", 14.66, 3.26), ChromiumGlyphs("holds the mill", 14.66, 0)}),
         "\r\n\r\nThe upper valley \r\nholds the mill"},
        // LibreOffice spreads the extra before and after the blank, each beyond half a blank.
        {"LibreOffice's justified line", LibreOfficeLine(773.989, {"Name", "Ada", "Lovelace"}, 839, 791),
         "\r\n\r\nName Ada Lovelace"},
        {"justified gap after the blank", LibreOfficeLine(773.989, {"Name", "Ada"}, 0, 1630), "\r\n\r\nName Ada"},
        {"justified gap before the blank", LibreOfficeLine(773.989, {"Name", "Ada"}, 1630, 0), "\r\n\r\nName Ada"},
        {"blank and a wide Td", "BT /F1 10 Tf (the ) Tj 30 0 Td (upper) Tj ET", "the upper"},
        // Strings placed out of order on one line stay apart.
        {"back past the string's start", "BT /F1 12 Tf 200 700 Td (world) Tj -100 0 Td (Hello) Tj ET",
         "\r\n\r\nworld Hello"},
        // LibreOffice's form labels in table cells: "Name " and " E-mail " a
        // gap apart, and a cell of a blank alone between two gaps.
        {"LibreOffice's table labels",
         LibreOfficeCells(773.989, {{56.8, "Name "}, {181.8, " E-mail "}}) +
             LibreOfficeCells(760.189, {{56.8, "Workshop "}, {181.8, " "}, {306.8, " I will come "}}),
         "\r\n\r\nName E-mail \r\nWorkshop I will come"},
        {"blanks after a gap in an array", "BT /F1 10 Tf [(Name )-2000(  E-mail)] TJ ET", "Name E-mail"},
        // Blanks inside one string, and two strings' blanks with no gap between them, stay.
        {"blanks inside a string", "BT /F1 10 Tf (a  b) Tj [(c)-300(d  e)] TJ ET", "a  bc d  e"},
        {"blanks of strings side by side", "BT /F1 10 Tf (a ) Tj ( b) Tj ET", "a  b"},
    };
    ExpectCases(cases);
}

// Text on a path, as Inkscape writes it through cairo, has a Tm of its own
// for each glyph: a glyph that starts where the one before ends along that
// one's baseline goes on with the word, whatever its angle. Straight lines
// at an angle read as they did.
TEST_F(ExtractorTest, TextAlongACurveReadsAsOneLine)
{
    const std::vector<TCase> cases = {
        // Blanks drawn as glyphs and blanks that are only steps along the arc.
        {"arc", CairoArc("Lantern Night_on the_Fjord", 36, 300, 306, 400), "\r\n\r\nLantern Night on the Fjord"},
        // Some 25 degrees from glyph to glyph, round past the circle's sides.
        {"small circle", CairoArc("Fjord_Fjord", 36, 40, 306, 400), "\r\n\r\nFjord Fjord"},
        // Two blanks' steps are one blank.
        {"wide step", CairoArc("Lantern__Night", 36, 300, 306, 400), "\r\n\r\nLantern Night"},
        // cairo's caption at 12 degrees and label at 90: one Tm, then Td to the next line.
        {"caption at 12 degrees",
         "1 0 0 -1 0 792 cm BT 11.737771 -2.49494 -2.49494 -11.737771 100 300 Tm /F1 1 Tf (A caption set at twelve "
         "degrees) Tj -0.000115405 -1.249947 Td (and its second line) Tj 0 -12 -12 0 500 700 Tm (Label at ninety) Tj "
         "0 -1.166667 Td (second label line) Tj ET",
         "\r\n\r\nA caption set at twelve degrees \r\nand its second line \r\n\r\nLabel at ninety \r\nsecond label "
         "line"},
        {"upright after a turned line",
         "BT /F1 12 Tf 0 1 -1 0 100 200 Tm (Rotated upward text) Tj 1 0 0 1 200 700 Tm (Upright text) Tj ET",
         "\r\n\r\nRotated upward text \r\n\r\nUpright text"},
        // Words of a turned line each placed by Tm, a blank or more apart.
        {"words placed on a turned line",
         "BT /F1 12 Tf 0.978148 0.207912 -0.207912 0.978148 72 600 Tm (A) Tj 0.978148 0.207912 -0.207912 0.978148 "
         "83.34 602.41 Tm (caption) Tj ET",
         "\r\n\r\nA caption"},
        // A new line of a turned block placed by Tm breaks, at 90 degrees as at 12.
        {"new line of a turned block",
         "BT /F1 12 Tf 0 1 -1 0 100 200 Tm (Label at ninety) Tj 0 1 -1 0 114 200 Tm (second line) Tj 0.978148 "
         "0.207912 -0.207912 0.978148 72 600 Tm (A caption) Tj 0.978148 0.207912 -0.207912 0.978148 74.91 586.31 Tm "
         "(and its second line) Tj ET",
         "\r\n\r\nLabel at ninety \r\nsecond line \r\n\r\nA caption \r\nand its second line"},
    };
    ExpectCases(cases);
}

TEST_F(ExtractorTest, FormsAreReadWhereTheyAreDrawn)
{
    const std::vector<TCase> cases = {
        {"form between page text",
         "BT /F1 10 Tf 72 700 Td (Page text) Tj ET q 1 0 0 1 62 595 cm /Fm1 Do Q BT /F1 10 Tf 72 575 Td (More) Tj ET",
         "\r\n\r\nPage text \r\n\r\nText in a form \r\nsecond line \r\nMore"},
        // Placed right after the page's text on its line, the form's text goes on that line.
        {"form in a line", "BT /F1 10 Tf 72 600 Td (Before:) Tj ET q 1 0 0 1 96.68 595 cm /Fm1 Do Q",
         "\r\n\r\nBefore: Text in a form \r\nsecond line"},
        {"nested forms", "q 1 0 0 1 100 500 cm /Fm2 Do Q", "\r\n\r\nText in a form \r\nsecond line \r\n\r\nafter it"},
        // The inner Do of a form drawn inside itself reads nothing.
        {"form inside itself", "/Fm3 Do", "Again"},
        // The form's Tf ends with it: the page's font draws on.
        {"font after a form", "BT /F5 10 Tf ET /Fm1 Do BT (a) Tj ET", "Text in a form \r\nsecond line\xD0\x96"},
    };
    ExpectCases(cases);
    // Records are placed on the page through the cm before Do and the form's matrix.
    EXPECT_EQ(Extract("q 1 0 0 1 62 595 cm /Fm1 Do Q", ExtractTextRecords),
              "72,600,#000000,10,\"Helvetica\",\"Text in a form\"\r\n"
              "72,588,#000000,10,\"Helvetica\",\"second line\"\r\n");
}

TEST(ExtractorForms, NestingAndWorkAreBounded)
{
    // Forms 1 to 40, each showing its number and drawing the next; form 41
    // shows a line and is drawn 2000 times by form 42.
    TTextPDFWriter file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    file.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string xobjects;
    for (int level = 1; level <= 42; ++level)
        xobjects += " /X" + std::to_string(level) + " " + std::to_string(100 + level) + " 0 R";
    file.Object(4, "<< /Font << /F1 3 0 R >> /XObject <<" + xobjects + " >> >>");
    for (int level = 1; level <= 40; ++level)
        file.Stream(100 + level,
                    "BT /F1 10 Tf 0 -20 Td (" + std::to_string(level) + ") Tj ET /X" + std::to_string(level + 1) +
                        " Do",
                    "/Subtype /Form /BBox [0 -30 100 10] /Resources 4 0 R");
    file.Stream(141, "BT /F1 10 Tf (line) Tj ET", "/Subtype /Form /BBox [0 0 100 10] /Resources 4 0 R");
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "/X41 Do ";
    file.Stream(142, many, "/Subtype /Form /BBox [0 0 100 10] /Resources 4 0 R");
    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(file.Finish()));
    const auto* resources = PDFCast<TPDFDictionary>(document.GetObject(4));
    const auto extract = [&](const std::string& content) {
        TPDFFontCollection fonts(document.Context());
        TPDFExtractor extractor(document.Context(), resources, fonts);
        return WideToUTF8(extractor.ExtractText(content, ExtractPlainText));
    };
    const auto warned = [&](const std::string& part) {
        const auto& warnings = document.Context().Warnings();
        return std::any_of(warnings.begin(), warnings.end(),
                           [&](const TPDFWarning& w) { return w.Message.find(part) != std::string::npos; });
    };

    // The page draws form 1; forms 1 to 32 are read, form 33 no more. All
    // stand on one line, each after the one before.
    std::string levels = "\r\n\r\n1";
    for (int level = 2; level <= 32; ++level)
        levels += " " + std::to_string(level);
    EXPECT_EQ(extract("/X1 Do"), levels);
    EXPECT_TRUE(warned("nested more than 32 deep"));

    // 2000 forms of 5 operators each are 10,000 operators: a budget of 1,000 reads some 200 of them.
    document.Context().Limits().ContentOperatorLimit = 1000;
    const std::string text = extract("/X42 Do (after) Tj");
    const std::size_t lines = std::size_t(std::count(text.begin(), text.end(), 'l'));
    EXPECT_GT(lines, 100u);
    EXPECT_LT(lines, 250u);
    EXPECT_EQ(text.find("after"), std::string::npos);
    EXPECT_TRUE(warned("cut short"));
}

// A ReportLab form: the filled fields' appearances are read after the
// page's text; the field left to the reader (an empty appearance under
// /NeedAppearances) and the Hidden one stay unread, as they stay undrawn.
TEST(ExtractorAnnotations, FilledFieldsFollowThePageText)
{
    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(
        TextPDF({ReportLabFormPage()}, {{0, std::string(FormFieldAnnots)}}, FormFieldAcroForm)));
    const auto extract = [&](int option) {
        TPDFFontCollection fonts(document.Context());
        TPDFExtractor extractor(document.Context(), PDFCast<TPDFDictionary>(document.GetObject(5)), fonts);
        extractor.SetPage(PDFCast<TPDFDictionary>(document.GetObject(100)));
        return WideToUTF8(extractor.ExtractText(ReportLabFormPage(), option));
    };
    EXPECT_EQ(extract(ExtractPlainText), "\r\n\r\nMembership form\r\nName\r\nStreet\r\nTown\r\nKind\r\nAda Lovelace "
                                         "\r\n\r\n12 Pier Lane \r\n\r\nPort Ellen \r\n\r\nFamily");
    // Placed on the page: the box's corner plus the appearance's 4 6 Td.
    const std::string records = extract(ExtractTextRecords);
    EXPECT_NE(records.find("154,696,#1A1A1A,12,\"Helvetica\",\"Ada Lovelace\"\r\n154,656,#1A1A1A,12,\"Helvetica\","
                           "\"12 Pier Lane\"\r\n154,616,#1A1A1A,12,\"Helvetica\",\"Port Ellen\"\r\n154,576,#1A1A1A,12,"
                           "\"Helvetica\",\"Family\"\r\n"),
              std::string::npos)
        << records;
    EXPECT_EQ(records.find("Hidden"), std::string::npos);
}

// Appearances start from the default text state, with the page's
// resources when they have none, nest as forms do and share the page's
// operator budget; /AS picks the state drawn, and optional content that
// the document turns off hides an annotation.
TEST(ExtractorAnnotations, AppearancesAreReadAsTheRendererDrawsThem)
{
    TTextPDFWriter file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [19 0 R] /D << /OFF [19 0 R] >> >> >>");
    file.Object(2, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    file.Object(4, "<< /Font << /F1 3 0 R >> >>");
    file.Object(5, "<< /Type /Page /Parent 2 0 R /Resources 4 0 R /Annots [10 0 R 12 0 R 14 0 R 17 0 R] >>");
    const std::string box = "/Subtype /Form /BBox [0 0 100 20]";
    file.Object(10, "<< /Rect [72 600 172 620] /AP << /N 11 0 R >> >>");
    file.Stream(11, "BT (unset) Tj /F1 10 Tf (own font) Tj ET", box);
    file.Object(12, "<< /Rect [72 500 172 520] /AP << /N 13 0 R >> >>");
    file.Stream(13, "BT /F1 10 Tf (once) Tj ET /Me Do",
                box + " /Resources << /Font << /F1 3 0 R >> /XObject << /Me 13 0 R >> >>");
    file.Object(14,
                "<< /Subtype /Widget /Rect [72 400 172 420] /AS /Off /AP << /N << /Yes 15 0 R /Off 16 0 R >> >> >>");
    file.Stream(15, "BT /F1 10 Tf (yes) Tj ET", box);
    file.Stream(16, "BT /F1 10 Tf (off) Tj ET", box);
    file.Object(17, "<< /Rect [72 300 172 320] /OC 19 0 R /AP << /N 18 0 R >> >>");
    file.Stream(18, "BT /F1 10 Tf (layer) Tj ET", box);
    file.Object(19, "<< /Type /OCG /Name (Layer) >>");
    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(file.Finish()));
    const auto extract = [&](bool configured) {
        TPDFFontCollection fonts(document.Context());
        TPDFExtractor extractor(document.Context(), PDFCast<TPDFDictionary>(document.GetObject(4)), fonts);
        extractor.SetPage(PDFCast<TPDFDictionary>(document.GetObject(5)),
                          configured ? PDFOptionalContentProperties(document.GetCatalog()) : nullptr);
        return WideToUTF8(extractor.ExtractText("BT /F1 10 Tf 72 700 Td (page) Tj ET", ExtractPlainText));
    };
    // Each on a line of its own: the appearances show no Td of their own.
    EXPECT_EQ(extract(true), "\r\n\r\npage \r\n\r\nown font \r\n\r\nonce \r\n\r\noff");
    EXPECT_EQ(extract(false), "\r\n\r\npage \r\n\r\nown font \r\n\r\nonce \r\n\r\noff \r\n\r\nlayer");
    const auto& warnings = document.Context().Warnings();
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const TPDFWarning& warning) {
        return warning.Message.find("drawn inside itself") != std::string::npos;
    }));
    // The page's content uses up the budget: no appearance is read.
    document.Context().Limits().ContentOperatorLimit = 5;
    EXPECT_EQ(extract(true), "\r\n\r\npage");
}

TEST_F(ExtractorTest, RecordsGiveThePositionColourFontAndText)
{
    // 'say "hi"' is 33.22 wide at size 10; 0.5 grey is 127.5, rounded to the even 128.
    EXPECT_EQ(Extract("BT /F1 10 Tf 1 0 0 rg 72 700 Td (say \"hi\") Tj 0.5 g [(x)] TJ 2 -1 0.5 rg /F5 8 Tf (a) Tj "
                      "ET",
                      ExtractTextRecords),
              "72,700,#FF0000,10,\"Helvetica\",\"say \\\"hi\\\"\"\r\n"
              "105.22,700,#808080,10,\"Helvetica\",\"x\"\r\n"
              "110.22,700,#FF0080,8,\"\",\"\xD0\x96\"\r\n");
    // A missing resource keeps the font but names none.
    EXPECT_EQ(Extract("BT /F1 10 Tf /Nope 9 Tf (a) Tj ET", ExtractTextRecords), "0,0,#000000,10,\"\",\"a\"\r\n");
    EXPECT_EQ(Extract("BT /F1 10 Tf (a) Tj ET", 1), "");
}

TEST_F(ExtractorTest, DirectFontsLoadOncePerExtraction)
{
    std::string content = "BT";
    std::string text;
    for (int i = 0; i < 50; ++i) {
        content += " /F6 10 Tf (a) Tj /F1 10 Tf (b) Tj";
        text += "ab";
    }
    std::size_t loaded = 0;
    EXPECT_EQ(Extract(content + " ET", ExtractPlainText, &loaded), text);
    EXPECT_EQ(loaded, 2u);
}

TEST_F(ExtractorTest, DamagedContentEndsWithTheTextSoFar)
{
    EXPECT_EQ(Extract("BT /F1 10 Tf (a) Tj (unended"), "a");
    EXPECT_EQ(Extract("BT /F1 10 Tf (a) Tj BI /W 4 /H 1 ID no end"), "a");
    // Numbers beyond any range give no position worth a blank, and no failure.
    EXPECT_EQ(Extract("BT /F1 1e308 Tf 1e308 1e308 Td (a) Tj 1e308 Tc [(b)1e308(c)] TJ ET").substr(0, 1), "\r");
}

namespace {

// The clean-up as repeated searches, to check the one pass against.
std::u16string SlowCleanUp(std::u16string text)
{
    for (std::size_t at; (at = text.find(u"\r\n \r\n")) != std::u16string::npos;)
        text.erase(at, 3);
    for (std::size_t at; (at = text.find(u"\r\n\r\n\r\n")) != std::u16string::npos;)
        text.erase(at, 4);
    for (char16_t& unit : text)
        if (unit == 0)
            unit = u' ';
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

} // namespace

TEST(ExtractorCleanUp, OnePassMatchesTheRepeatedSearches)
{
    EXPECT_EQ(TPDFExtractor::CleanUp(u"a\r\n \r\n \r\nb"), u"a\r\nb");
    EXPECT_EQ(TPDFExtractor::CleanUp(u"a\r\n  \r\nb"), u"a\r\n  \r\nb");
    EXPECT_EQ(TPDFExtractor::CleanUp(std::u16string(u" \0a\r\n\r\n\r\n\r\n\r\n", 13)), u"a\r\n");
    std::mt19937 random(7);
    const char16_t alphabet[] = {u'a', u' ', u'\r', u'\n', u'\0', u'\r', u'\n'};
    for (int round = 0; round < 20000; ++round) {
        std::u16string text;
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % 7];
        ASSERT_EQ(TPDFExtractor::CleanUp(text), SlowCleanUp(text)) << WideToUTF8(text);
    }
}
