#include "pdf/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pw::pdf {
namespace {

using namespace pw::pdf::test;

const std::string UnitSquare = "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; ";

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class PatternTest : public RendererTest {
protected:
    // A tiling pattern under number: its dictionary's entries besides the
    // type, and its cell's content; resources name it /T.
    TPDFDictionary* Tiling(int32_t number, const std::string& entries, std::string_view content,
                           TPDFDictionary* resources = nullptr)
    {
        TPDFStream* pattern = Stream(content, "<< /PatternType 1 /TilingType 1 " + entries + " >>");
        if (!resources)
            resources = Dictionary("<< /ColorSpace << /U [/Pattern /DeviceRGB] >> >>");
        TPDFDictionary* patterns = Dictionary("<< >>");
        patterns->SetValue("T", Indirect(pattern, number));
        resources->SetValue("Pattern", patterns);
        return resources;
    }
};

TEST_F(PatternTest, ShadingPatternsFillAndStrokeAndQRestoresThem)
{
    TPDFDictionary* resources = Dictionary(
        "<< /Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> "
        "/Odd << /PatternType 7 >> >> >>");
    const std::string line = "BeginPath; MoveTo 0 0; LineTo 1 1; ";
    const std::vector<TCase> cases = {
        {"/Pattern cs /P scn 0 0 1 1 re f", "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; "
                                            "FillPaint set; Fill"},
        {"/Pattern CS /P SCN 0 0 m 1 1 l S", "BeginPath; MoveTo 0 0; LineTo 1 1; StrokePaint set; Stroke"},
        // Q brings back the grey fill; a colour operator leaves the pattern.
        {"q /Pattern cs /P scn Q 0 0 m 1 1 l f", "PushClip; PopClip; BeginPath; MoveTo 0 0; LineTo 1 1; Fill"},
        {"/Pattern cs /P scn 1 0 0 rg 0 0 m 1 1 l f", "BeginPath; MoveTo 0 0; LineTo 1 1; FillColor ff0000; Fill"},
        // A glyph that gives no colour of its own (d1) keeps the pattern it is shown in.
        {"/Pattern cs /P scn 0 0 0 0 1 1 d1 1 0 0 rg /DeviceGray cs 0 0 1 1 re f",
         "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; FillPaint set; Fill"},
        // No pattern, a missing one or one of no known type paints nothing.
        {"/Pattern cs 0 0 m 1 1 l f", "BeginPath; MoveTo 0 0; LineTo 1 1; EndPath"},
        {"/Pattern cs /Missing scn 0 0 m 1 1 l f", "BeginPath; MoveTo 0 0; LineTo 1 1; EndPath"},
        {"/Pattern cs /Odd scn 0 0 m 1 1 l f", "BeginPath; MoveTo 0 0; LineTo 1 1; EndPath"},
    };
    ExpectCalls(cases, [&](std::string_view content) { return Run(content, resources); });
    EXPECT_TRUE(Warned("Pattern /Missing not found"));
    EXPECT_TRUE(Warned("Pattern /Odd is neither a tiling nor a shading pattern"));
}

TEST_F(PatternTest, TilingCellsAreDrawnOnATileOnceAndRepeated)
{
    // A cell of 4 units every 6 across and 5 up, scaled twice: periods of
    // 12 and 10 pixels, a picture of the cell's 8.
    TPDFDictionary* resources = Tiling(
        50, "/PaintType 1 /BBox [0 0 4 4] /XStep 6 /YStep 5 /Matrix [2 0 0 2 10 0] /Resources << >>", "0 0 2 2 re f");
    const std::string text = Run("/Pattern cs /T scn 0 0 1 1 re f 0 0 1 1 re f", resources);
    EXPECT_EQ(Occurrences(text, "NewTile 8x8"), 1u) << text;
    EXPECT_EQ(Occurrences(text, "Repeat ["), 1u) << text;
    EXPECT_NE(text.find("] every 12 10 from 1 0 0 1 -10 0"), std::string::npos) << text;
    // One cell, clipped to its box, in its own save and restore.
    EXPECT_EQ(Occurrences(text, "Clip 1; EndPath; BeginPath"), 1u) << text;
    EXPECT_EQ(text.substr(text.find("FillPaint")), "FillPaint set; Fill; " + UnitSquare + "Fill");

    // A cell whose box reaches over its neighbours is drawn once for each it reaches into.
    TPDFDictionary* overlapping =
        Tiling(51, "/PaintType 1 /BBox [0 0 10 10] /XStep 4 /YStep 4 /Resources << >>", "0 0 1 1 re f");
    const std::string overlaps = Run("/Pattern cs /T scn 0 0 1 1 re f", overlapping);
    EXPECT_EQ(Occurrences(overlaps, "Clip 1"), 9u) << overlaps;
}

TEST_F(PatternTest, UncolouredCellsTakeTheColourGivenWithThePattern)
{
    TPDFDictionary* resources = Tiling(52, "/PaintType 2 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources << >>",
                                       "0 1 0 rg /DeviceRGB cs 0 0 1 sc 0 0 1 1 re f");
    const std::string text = Run("/U cs 1 0 0 /T scn 0 0 1 1 re f 0 0 1 /T scn 0 0 1 1 re f", resources);
    // The cell's own colours are ignored; the picture is drawn once and repeated in each colour.
    EXPECT_EQ(text.find("FillColor 00ff00"), std::string::npos) << text;
    EXPECT_EQ(Occurrences(text, "NewTile"), 1u) << text;
    EXPECT_NE(text.find("in ff0000; " + UnitSquare + "FillPaint set; Fill"), std::string::npos) << text;
    EXPECT_NE(text.find("in 0000ff; " + UnitSquare + "Fill"), std::string::npos) << text;
}

TEST_F(PatternTest, PatternsInsideThemselvesAndTooDeepStop)
{
    // A cell that fills with its own pattern draws the inner one not at all.
    TPDFDictionary* own = Dictionary("<< >>");
    Tiling(60, "/PaintType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1", "/Pattern cs /T scn 0 0 1 1 re f", own);
    PDFCast<TPDFStream>(FObjects[60])->GetDictionary()->SetValue("Resources", own);
    Run("/Pattern cs /T scn 0 0 1 1 re f", own);
    EXPECT_TRUE(Warned("Object 60 is drawn inside itself"));

    // A chain of patterns, each filling with the next: the limit's depth is drawn, deeper is not.
    const int limit = FContext.Limits().PatternNestingLimit;
    TPDFDictionary* resources = nullptr;
    for (int i = 0; i <= limit; ++i) {
        TPDFDictionary* inner = resources ? resources : Dictionary("<< >>");
        resources = Tiling(70 + i, "/PaintType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
                           i == 0 ? "0 0 1 1 re f" : "/Pattern cs /T scn 0 0 1 1 re f", Dictionary("<< >>"));
        PDFCast<TPDFStream>(FObjects[70 + i])->GetDictionary()->SetValue("Resources", inner);
    }
    const std::string text = Run("/Pattern cs /T scn 0 0 1 1 re f", resources);
    EXPECT_EQ(Occurrences(text, "NewTile"), std::size_t(limit)) << text;
    EXPECT_TRUE(Warned("Tiling patterns nested more than 4 deep"));
}

TEST_F(PatternTest, HostileTilingsAreBounded)
{
    // A box ten thousand steps wide would be drawn a hundred million times into one picture.
    Run("/Pattern cs /T scn 0 0 1 1 re f",
        Tiling(80, "/PaintType 1 /BBox [0 0 10000 10000] /XStep 1 /YStep 1", "0 0 1 1 re f"));
    EXPECT_TRUE(Warned("reaches over more than 1024 others"));

    // A cell larger than the picture may be is drawn at a lower resolution.
    FContext.Limits().PatternTilePixelLimit = 400;
    const std::string reduced =
        Run("/Pattern cs /T scn 0 0 1 1 re f", Tiling(81,
                                                      "/PaintType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100 "
                                                      "/Matrix [0.8 0.6 -0.6 0.8 0 0]",
                                                      "0 0 1 1 re f"));
    EXPECT_NE(reduced.find("NewTile 20x20"), std::string::npos) << reduced;
    EXPECT_TRUE(Warned("drawn at a lower resolution"));

    // The picture's pixels count against the content's operator budget.
    FContext.Limits().PatternTilePixelLimit = uint64_t(8) << 20;
    FContext.Limits().ContentOperatorLimit = 1000;
    const std::string spent =
        Run("/Pattern cs /T scn 0 0 1 1 re f",
            Tiling(82, "/PaintType 1 /BBox [0 0 2000 2000] /XStep 2000 /YStep 2000", "0 0 1 1 re f"));
    EXPECT_EQ(spent.find("NewTile"), std::string::npos) << spent;
    EXPECT_TRUE(Warned("operator budget"));
}

} // namespace
} // namespace pw::pdf
