// The page-text extractor over contents on the text fonts of TextPDFFiles.h:
// blanks and line breaks from distances, the texts of simple, composite and
// Type 3 fonts, the records of option 2, and the final clean-up.

#include "TextPDFFiles.h"
#include "support/FuzzSeed.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/fonts/LeafPDFExtractor.h"
#include "pdf/fonts/LeafPDFFontCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

using namespace pw::pdf;
using namespace pw::test;

namespace {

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

    TPDFDocument FDocument;
};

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
        {"Differences", "BT /F2 10 Tf (Caf\\001 Stra\\002e \\003sh \\004) Tj ET",
         "Caf\xC3\xA9 Stra\xC3\x9F"
         "e \xEF\xAC\x81sh \xE2\x80\x94"},
        {"direct font dictionary", "BT /F6 10 Tf (Courier) Tj ET", "Courier"},
        // Character spacing wider than the blank spaces the letters of a TJ out.
        {"spaced letters", "BT /F1 10 Tf 5 Tc [(abc)] TJ (de) Tj ET", "a b cde"},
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
        // No code is a blank and LastChar is below 255: 255 is the blank, 280 wide.
        {"blank at 255", "BT /F7 10 Tf [( )-150( )-130( )] TJ ET", "A AA"},
        // The content's own tokens: comments, arrays of other operators, names against operators.
        {"comment", "BT /F1 10 Tf % (x) Tj\n(a) Tj ET", "a"},
        {"dash array", "BT /F1 10 Tf (a) Tj [(zz)] 0 d [(b)] TJ ET", "ab"},
        {"tight tokens", "BT/F1 10 Tf(a)Tj[(b)]TJ ET", "ab"},
        {"marked content", "/Span <</ActualText (x)>> BDC BT /F1 10 Tf (a) Tj ET EMC", "a"},
    };
    for (const TCase& test : cases) {
        EXPECT_EQ(Extract(test.Content), test.Text) << test.Name;
        WriteFuzzSeed("pdf/fonts", "fuzz_pdf_extractor", SeedName(test.Name), test.Content);
    }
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
