#include "pdf/fonts/CFFBuilder.h"
#include "pdf/fonts/LeafPDFFontCollection.h"
#include "pdf/fonts/SfntBuilder.h"
#include "pdf/render/PDFContentRun.h"
#include "pdf/render/PDFType3Rasterizer.h"
#include "pdf/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pw::pdf {
namespace {

using namespace pw::pdf::test;

// A Type 3 glyph /a (width 500) draws a line to its (1, 1) at size 10; /b
// (width 250) only marks its origin; the space (300) draws nothing.
std::string GlyphA(double x, double y, double sx = 1, double sy = 1)
{
    return "PushClip; BeginPath; MoveTo " + Number(x) + " " + Number(y) + "; LineTo " + Number(x + sx) + " " +
           Number(y + sy) + "; Fill; PopClip";
}
std::string GlyphB(double x, double y)
{
    return "PushClip; BeginPath; MoveTo " + Number(x) + " " + Number(y) + "; Fill; PopClip";
}
std::string Join(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += (text.empty() ? "" : "; ") + call;
    return text;
}

class TextRenderTest : public RendererTest {
protected:
    // A Type 3 font whose glyph units are a thousandth of text space through
    // a FontMatrix of scale; its procedures and widths are scaled to match,
    // so every such font draws and advances the same.
    std::string Type3Font(double scale, int firstObject)
    {
        const double k = 0.001 / scale;
        std::string widths;
        for (int code = 32; code <= 98; ++code)
            widths += " " + Number(code == 32 ? 300 * k : code == 97 ? 500 * k : code == 98 ? 250 * k : 0);
        Indirect(Stream(Number(500 * k) + " 0 d0 0 0 m " + Number(100 * k) + " " + Number(100 * k) + " l f"),
                 firstObject);
        Indirect(Stream(Number(250 * k) + " 0 d0 0 0 m f"), firstObject + 1);
        return "<< /Type /Font /Subtype /Type3 /FontMatrix [" + Number(scale) + " 0 0 " + Number(scale) +
               " 0 0] /FontBBox [0 0 1000 1000] /FirstChar 32 /LastChar 98 /Widths [" + widths +
               "] /Encoding << /Differences [32 /space 97 /a /b] >> /CharProcs << /a " + std::to_string(firstObject) +
               " 0 R /b " + std::to_string(firstObject + 1) + " 0 R >> >>";
    }

    // An embedded TrueType program of one square glyph /a (x 100 to 600, y 0
    // to 700, advance 600) as a simple font /TT and, by glyph number, as an
    // Identity-H composite font /CID whose code 32 is 500 wide.
    std::string TrueTypeFonts(int fileObject)
    {
        pw::test::TSfntBuilder sfnt;
        sfnt.SetGlyphs({std::string(),
                        pw::test::SimpleGlyph({{{100, 0, true}, {600, 0, true}, {600, 700, true}, {100, 700, true}}})});
        sfnt.SetMetrics({500, 600});
        sfnt.SetCmap({{3, 1}}, {{0x61, 1}});
        sfnt.SetPostNames({".notdef", "a"});
        std::string program = sfnt.Build();
        Indirect(Stream(program), fileObject);
        const std::string descriptor =
            "<< /Type /FontDescriptor /Flags 32 /FontFile2 " + std::to_string(fileObject) + " 0 R >>";
        return "/TT << /Type /Font /Subtype /TrueType /BaseFont /Square /FirstChar 32 /LastChar 97 /Widths [500" +
               Repeat(" 0", 64) + " 600] /Encoding /WinAnsiEncoding /FontDescriptor " + descriptor +
               " >> /CID << /Type /Font /Subtype /Type0 /BaseFont /Square /Encoding /Identity-H /DescendantFonts "
               "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Square /CIDToGIDMap /Identity /DW 600 /W [32 [500]] "
               "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
               descriptor + " >>] >>";
    }
    static std::string Repeat(const std::string& text, int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += text;
        return out;
    }
};

TEST_F(TextRenderTest, PositionsFollowTheTextOperators)
{
    const TPDFDictionary* resources =
        Dictionary("<< /Font << /T3 " + Type3Font(0.001, 50) + " /T3b " + Type3Font(0.01, 60) +
                   " >> /ExtGState << /GS << /Font [80 0 R 20] >> >> /Properties << /Off << /Type /OCG /Name (Off) "
                   "/Usage << /View << /ViewState /OFF >> >> >> >> >>");
    Indirect(Dictionary(Type3Font(0.001, 52)), 80);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"BT /T3 10 Tf (ab) Tj ET", Join({GlyphA(0, 0), GlyphB(5, 0)})},
        // A graphics state's /Font selects a font and size as Tf does.
        {"BT /GS gs (ab) Tj ET", Join({GlyphA(0, 0, 2, 2), GlyphB(10, 0)})},
        // Td moves from the start of the line, not from where the text ended.
        {"BT /T3 10 Tf 20 30 Td (b) Tj 5 -10 Td (b) Tj ET", Join({GlyphB(20, 30), GlyphB(25, 20)})},
        // TD sets the leading that T* then uses; TL and ' likewise.
        {"BT /T3 10 Tf 0 100 Td 0 -12 TD (b) Tj T* (b) Tj ET", Join({GlyphB(0, 88), GlyphB(0, 76)})},
        {"BT /T3 10 Tf 14 TL 0 100 Td (b) ' ET", GlyphB(0, 86)},
        // " sets word and character spacing, then shows on the next line.
        {"BT /T3 10 Tf 10 TL 0 50 Td 2 1 (b b) \" ET", Join({GlyphB(0, 40), GlyphB(9.5, 40)})},
        // TJ numbers move back by thousandths of the size: -500 at size 10 is 5 units on.
        {"BT /T3 10 Tf [(b) -500 (b)] TJ ET", Join({GlyphB(0, 0), GlyphB(7.5, 0)})},
        // Tz 50 halves glyphs and advances, and the next Tj goes on where the last ended.
        {"BT /T3 10 Tf 50 Tz (ab) Tj (b) Tj ET", Join({GlyphA(0, 0, 0.5, 1), GlyphB(2.5, 0), GlyphB(3.75, 0)})},
        {"BT /T3 10 Tf 3 Ts (b) Tj ET", GlyphB(0, 3)},
        // Tc after every glyph, Tw after the space only.
        {"BT /T3 10 Tf 1 Tc 2 Tw (b b) Tj ET", Join({GlyphB(0, 0), GlyphB(9.5, 0)})},
        {"BT /T3 10 Tf 2 0 0 2 10 10 Tm (ab) Tj ET", Join({GlyphA(10, 10, 2, 2), GlyphB(20, 10)})},
        // Invisible text draws nothing.
        {"BT /T3 10 Tf 3 Tr (ab) Tj ET", ""},
        // Widths in glyph space go through the FontMatrix.
        {"BT /T3b 10 Tf (ab) Tj ET", Join({GlyphA(0, 0), GlyphB(5, 0)})},
        // A missing font keeps the one before; q and Q keep the text state.
        {"BT /T3 10 Tf /Nope 20 Tf (ab) Tj ET", Join({GlyphA(0, 0, 2, 2), GlyphB(10, 0)})},
        {"BT /T3 10 Tf q /T3 20 Tf 5 Ts Q (ab) Tj ET", "PushClip; PopClip; " + Join({GlyphA(0, 0), GlyphB(5, 0)})},
        // Text operators outside BT and ET work on the text matrix as it stands.
        {"/T3 10 Tf (b) Tj (b) Tj", Join({GlyphB(0, 0), GlyphB(2.5, 0)})},
        {"BT (b) Tj ET", ""},
        // Hidden optional content shows no glyph, but the text after it starts where the hidden one ended.
        {"BT /T3 10 Tf /OC /Off BDC (b) Tj EMC (b) Tj ET", GlyphB(2.5, 0)},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(Run(content, resources), expected) << content;
    EXPECT_TRUE(Warned("/Nope"));
}

TEST_F(TextRenderTest, OutlineFontsDrawMasksOrOutlinesByMode)
{
    const TPDFDictionary* resources = Dictionary("<< /Font << " + TrueTypeFonts(70) + " >> >>");
    // The program closes its contours with a line back to the start.
    const std::string square = "MoveTo 1 0; LineTo 6 0; LineTo 6 7; LineTo 1 7; LineTo 1 0; ClosePath";
    const std::string square2 = "MoveTo 7 0; LineTo 12 0; LineTo 12 7; LineTo 7 7; LineTo 7 0; ClosePath";
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Filled small upright text comes from the glyph cache.
        {"BT /TT 10 Tf (a) Tj ET", "GlyphMask 0 -1 7x9"},
        // Outlines are painted glyph by glyph.
        {"BT /TT 10 Tf 1 Tr (aa) Tj ET", "BeginPath; " + square + "; Stroke; BeginPath; " + square2 + "; Stroke"},
        {"BT /TT 10 Tf 2 Tr (a) Tj ET", "BeginPath; " + square + "; FillStroke"},
        // Clip modes gather the outlines of the whole text object and clip at ET.
        {"BT /TT 10 Tf 7 Tr (a) Tj (a) Tj ET 0 0 m 1 1 l S",
         "BeginPath; " + square + "; " + square2 + "; Clip 1; EndPath; BeginPath; MoveTo 0 0; LineTo 1 1; Stroke"},
        {"BT /TT 10 Tf 4 Tr (a) Tj ET", "BeginPath; " + square + "; Fill; BeginPath; " + square + "; Clip 1; EndPath"},
        {"BT /TT 10 Tf 3 Tr (a) Tj ET", ""},
        // Large or turned text is drawn from outlines.
        {"BT /TT 200 Tf (a) Tj ET",
         "BeginPath; MoveTo 20 0; LineTo 120 0; LineTo 120 140; LineTo 20 140; LineTo 20 0; ClosePath; Fill"},
        {"BT /TT 10 Tf 1 1 -1 1 0 0 Tm (a) Tj ET",
         "BeginPath; MoveTo 1 1; LineTo 6 6; LineTo -1 13; LineTo -6 8; LineTo 1 1; ClosePath; Fill"},
        // Word spacing applies to the byte 32 of a simple font, not to a two-byte code 32.
        {"BT /TT 10 Tf 1 Tr 100 Tw ( a) Tj ET",
         "BeginPath; MoveTo 106 0; LineTo 111 0; LineTo 111 7; LineTo 106 7; LineTo 106 0; ClosePath; Stroke"},
        {"BT /CID 10 Tf 1 Tr 100 Tw <00200001> Tj ET",
         "BeginPath; MoveTo 6 0; LineTo 11 0; LineTo 11 7; LineTo 6 7; LineTo 6 0; ClosePath; Stroke"},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(Run(content, resources), expected) << content;
}

TEST_F(TextRenderTest, WidthsAreTextSpaceWhateverTheProgramsUnits)
{
    // A CFF program of 2000 units to the em: its square of 400 units is 2
    // pixels at size 10, and the font's width of 600 still advances 6.
    pw::test::TCFFFont cff;
    cff.FontMatrixScale = "0.0005";
    cff.Charset = {34}; // A
    cff.CharStrings = {
        pw::test::TType2().Op(14).Bytes(),
        pw::test::TType2().N(500).N(0).N(0).Op(21).N(400).Op(6).N(400).Op(7).N(-400).Op(6).Op(14).Bytes()};
    Indirect(Stream(cff.Build(), "<< /Subtype /Type1C >>"), 90);
    const TPDFDictionary* resources =
        Dictionary("<< /Font << /C << /Type /Font /Subtype /Type1 /BaseFont /Test /FirstChar 65 /LastChar 65 "
                   "/Widths [600] /Encoding /WinAnsiEncoding /FontDescriptor << /Flags 32 /FontFile3 90 0 R >> >> "
                   ">> >>");
    EXPECT_EQ(Run("BT /C 10 Tf 1 Tr (AA) Tj ET", resources),
              "BeginPath; MoveTo 0 0; LineTo 2 0; LineTo 2 2; LineTo 0 2; ClosePath; Stroke; BeginPath; MoveTo 6 0; "
              "LineTo 8 0; LineTo 8 2; LineTo 6 2; ClosePath; Stroke");
}

TEST_F(TextRenderTest, NumbersOutOfRangeDrawNothingWrong)
{
    const TPDFDictionary* resources =
        Dictionary("<< /Font << " + TrueTypeFonts(70) + " /T3 " + Type3Font(0.001, 50) + " >> >>");
    // Numbers beyond what the reader takes read as 0.
    const std::string huge = "1" + std::string(300, '0');
    // A CTM of scale 1e308 still in range, whose glyph points are not.
    std::string large;
    for (int i = 0; i < 51; ++i)
        large += "1000000 0 0 1000000 0 0 cm ";
    large += "100 0 0 100 0 0 cm ";
    for (const char* font : {"/TT", "/T3"})
        for (const std::string& text : std::vector<std::string>{
                 " " + huge + " Tf (aa) Tj", " 10 Tf " + huge + " Tz (aa) Tj (a) Tj",
                 " 10 Tf [(a) " + huge + " (a) -" + huge + " (a)] TJ",
                 " 10 Tf " + huge + " 0 0 " + huge + " " + huge + " " + huge + " Tm (aa) Tj", " -10 Tf (aa) Tj",
                 " 10 Tf 0 Tz (aa) Tj", " 10 Tf " + huge + " Ts " + huge + " Tc (aa) Tj", " 0.0001 Tf 7 Tr (aa) Tj",
                 " 10 Tf 99 Tr -3 Tr (a) Tj", " 10 Tf " + large + "1 Tr (a) Tj", " 10 Tf " + large + "7 Tr (a) Tj"}) {
            // Drawn after Q, the line shows that the run went on.
            const std::string content = std::string("q BT ") + font + text + " ET Q 0 0 m 1 1 l S";
            const std::string calls = Run(content, resources);
            EXPECT_EQ(calls.find("nan"), std::string::npos) << content;
            EXPECT_EQ(calls.find("inf"), std::string::npos) << content;
            EXPECT_NE(calls.find("LineTo 1 1"), std::string::npos) << content;
        }
}

TEST_F(TextRenderTest, GlyphProcedureImagesAreDecodedOncePerFont)
{
    Indirect(Stream(std::string("1 0 0 0 1 1 d1 BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI")), 95);
    const TPDFDictionary* resources =
        Dictionary("<< /Font << /F << /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FirstChar 97 "
                   "/LastChar 97 /Widths [1] /Encoding << /Differences [97 /a] >> /CharProcs << /a 95 0 R >> >> >> >>");
    TRecordingCanvas canvas;
    TPDFRenderer renderer(FContext);
    ASSERT_TRUE(renderer.RunContent(canvas, {"BT /F 10 Tf (aaa) Tj ET"}, resources));
    int drawn = 0;
    for (const std::string& call : canvas.Calls)
        drawn += call.rfind("DrawGraphic", 0) == 0;
    EXPECT_EQ(drawn, 3);
    ASSERT_NE(renderer.Fonts().Selected(), nullptr);
    const auto* type3 = dynamic_cast<const TPDFType3Rasterizer*>(renderer.Fonts().Selected()->Rasterizer.get());
    ASSERT_NE(type3, nullptr);
    EXPECT_EQ(type3->ImageCount(), 1u);
}

// A content may name a direct font dictionary at every string: it is loaded
// once per render, not once per Tf.
TEST_F(TextRenderTest, ADirectFontIsLoadedOncePerRender)
{
    const TPDFDictionary* resources =
        Dictionary("<< /Font << /F << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>");
    TRecordingCanvas canvas;
    TPDFRenderer renderer(FContext);
    ASSERT_TRUE(renderer.RunContent(canvas, {"BT /F 10 Tf (a) Tj /F 12 Tf (b) Tj /F 10 Tf (c) Tj ET"}, resources));
    EXPECT_EQ(renderer.Fonts().Count(), 1u);
}

TEST_F(TextRenderTest, GlyphProceduresAreNeitherRunInsideThemselvesNorNestedTooDeep)
{
    // c shows itself; g0 shows g1, which shows g2, ... up to g39.
    std::string differences = "[0";
    std::string procedures;
    for (int i = 0; i < 40; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "<%02x>", i + 1);
        Indirect(Stream("0 0 m f BT /F 1 Tf " + std::string(code) + " Tj ET"), 100 + i);
        differences += " /g" + std::to_string(i);
        procedures += " /g" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R";
    }
    Indirect(Stream("0 0 m f BT /F 1 Tf (c) Tj ET"), 99);
    const TPDFDictionary* resources =
        Dictionary("<< /Font << /F << /Type /Font /Subtype /Type3 /FontMatrix [1 0 0 1 0 0] /FirstChar 0 /LastChar 0 "
                   "/Widths [0] /Encoding << /Differences " +
                   differences + " 99 /c] >> /CharProcs << /c 99 0 R" + procedures + " >> >> >> >>");
    EXPECT_EQ(Run("BT /F 1 Tf (c) Tj ET", resources), GlyphB(0, 0));
    EXPECT_TRUE(Warned("inside itself"));

    const std::string deep = Run("BT /F 1 Tf <00> Tj ET", resources);
    std::size_t glyphs = 0;
    for (std::size_t at = deep.find("MoveTo"); at != std::string::npos; at = deep.find("MoveTo", at + 1))
        ++glyphs;
    EXPECT_EQ(glyphs, std::size_t(TPDFContentRun::PDFNestingLimit));
    EXPECT_TRUE(Warned("nested more than 32"));
}

} // namespace
} // namespace pw::pdf
