#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFContentRun.h"
#include "pdf/render/PDFRenderer.h"
#include "pdf/render/RenderTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pw::pdf {
namespace {

using namespace pw::pdf::test;

TEST_F(RendererTest, PathConstructionAndPainting)
{
    const std::vector<TCase> cases = {
        {"10 20 m 30 40 l S", "BeginPath; MoveTo 10 20; LineTo 30 40; Stroke"},
        // c, v (first control point the current point) and y (second control point the end).
        {"1 0 0 1 5 5 cm 0 0 m 1 2 3 4 5 6 c 7 8 9 10 v 11 12 13 14 y h S",
         "BeginPath; MoveTo 5 5; CurveTo 6 7 8 9 10 11; CurveTo 10 11 12 13 14 15; CurveTo 16 17 18 19 18 19; "
         "ClosePath; Stroke"},
        {"1 2 3 4 re f", "BeginPath; MoveTo 1 2; LineTo 4 2; LineTo 4 6; LineTo 1 6; ClosePath; Fill"},
        // A second subpath joins the open path; only the first m begins one.
        {"0 0 m 1 1 l 5 5 m 6 6 l 0 0 1 1 re F",
         "BeginPath; MoveTo 0 0; LineTo 1 1; MoveTo 5 5; LineTo 6 6; MoveTo 0 0; LineTo 1 0; LineTo 1 1; "
         "LineTo 0 1; ClosePath; Fill"},
        {"0 0 m 1 0 l s", "BeginPath; MoveTo 0 0; LineTo 1 0; ClosePath; Stroke"},
        {"0 0 m 1 0 l 1 1 l f*", "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; Rule 2; Fill"},
        {"0 0 m 1 0 l B", "BeginPath; MoveTo 0 0; LineTo 1 0; FillStroke"},
        {"0 0 m 1 0 l B*", "BeginPath; MoveTo 0 0; LineTo 1 0; Rule 2; FillStroke"},
        {"0 0 m 1 0 l b", "BeginPath; MoveTo 0 0; LineTo 1 0; ClosePath; FillStroke"},
        {"0 0 m 1 0 l b*", "BeginPath; MoveTo 0 0; LineTo 1 0; Rule 2; ClosePath; FillStroke"},
        {"0 0 m 1 0 l n", "BeginPath; MoveTo 0 0; LineTo 1 0; EndPath"},
        // The fill rule is set for every fill, so nonzero comes back after even-odd.
        {"0 0 1 1 re f* 0 0 1 1 re f", "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; "
                                       "Rule 2; Fill; BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; "
                                       "ClosePath; Rule 1; Fill"},
        // An unknown word before the operands of a known one does not disturb it.
        {"0 0 m foo 3 4 l S", "BeginPath; MoveTo 0 0; LineTo 3 4; Stroke"},
        // A path left open at the end of the content is ended unpainted.
        {"0 0 m 3 4 l", "BeginPath; MoveTo 0 0; LineTo 3 4; EndPath"},
    };
    ExpectCalls(cases, [this](std::string_view content) { return Run(content); });
}

TEST_F(RendererTest, StrokeStateCapsJoinsAndDashes)
{
    const std::vector<TCase> cases = {
        {"1 J 0 0 m 1 0 l S", "BeginPath; MoveTo 0 0; LineTo 1 0; Cap 1; Stroke"},
        {"2 J 0 0 m 1 0 l S 0 J 0 0 m 1 0 l S",
         "BeginPath; MoveTo 0 0; LineTo 1 0; Cap 2; Stroke; BeginPath; MoveTo 0 0; LineTo 1 0; Cap 0; Stroke"},
        {"1 j 0 0 m 1 0 l S", "BeginPath; MoveTo 0 0; LineTo 1 0; Join 1; Stroke"},
        {"2 j 4 M 0 0 m 1 0 l S", "BeginPath; MoveTo 0 0; LineTo 1 0; Join 2; Miter 4; Stroke"},
        {"1.6 J 0 0 m 1 0 l S", "BeginPath; MoveTo 0 0; LineTo 1 0; Cap 2; Stroke"},
        // Width in device pixels, dashes and phase in line widths.
        {"3 w 0 0 m 1 0 l S", "BeginPath; MoveTo 0 0; LineTo 1 0; Width 3; Stroke"},
        {"[3] 0 d 0 0 m 1 0 l S", "BeginPath; MoveTo 0 0; LineTo 1 0; Dash [3 3] 0; Stroke"},
        {"2 w [2 1 3] 1 d 0 0 m 1 0 l S",
         "BeginPath; MoveTo 0 0; LineTo 1 0; Width 2; Dash [1 0.5 1.5 1 0.5 1.5] 0.5; Stroke"},
        {"2 0 0 2 0 0 cm [4 2] 1 d 0 0 m 1 0 l S", "BeginPath; MoveTo 0 0; LineTo 2 0; Width 2; Dash [4 2] 1; Stroke"},
        {"[] 5 d 0 0 m 1 0 l S", "BeginPath; MoveTo 0 0; LineTo 1 0; Stroke"},
        // Width 0 is one device pixel whatever the scale; 1 is scaled.
        {"5 0 0 5 0 0 cm 0 w 0 0 m 1 0 l S 1 w 0 0 m 1 0 l S",
         "BeginPath; MoveTo 0 0; LineTo 5 0; Stroke; BeginPath; MoveTo 0 0; LineTo 5 0; Width 5; Stroke"},
        // Red set by RG, blue by rg: filled blue, outlined red.
        {"1 0 0 RG 0 0 1 rg 0 0 m 1 0 l B", "BeginPath; MoveTo 0 0; LineTo 1 0; StrokeColor ff0000; "
                                            "FillColor 0000ff; FillStroke"},
    };
    ExpectCalls(cases, [this](std::string_view content) { return Run(content); });
}

TEST_F(RendererTest, ExtGStateSetsStrokeFillAndDash)
{
    const TPDFDictionary* resources = Dictionary("<< /ExtGState << /G1 << /LW 4 /LC 1 /LJ 2 /ML 3 /CA 0.5 /ca 0.25 "
                                                 "/D [[2] 0] >> /G2 << /Type /Pattern /LW 9 >> >> >>");
    EXPECT_EQ(Run("/G1 gs 0 0 m 1 0 l B", resources),
              "BeginPath; MoveTo 0 0; LineTo 1 0; StrokeAlpha 0.5; Width 4; Dash [0.5 0.5] 0; Join 2; Cap 1; "
              "Miter 3; FillAlpha 0.25; FillStroke");
    EXPECT_EQ(Run("/G2 gs /G3 gs 0 0 m 1 0 l S", resources), "BeginPath; MoveTo 0 0; LineTo 1 0; Stroke");
    EXPECT_TRUE(Warned("/G3"));
}

TEST_F(RendererTest, ClipsNestWithSaveAndRestore)
{
    const std::vector<TCase> cases = {
        // W clips once n (or a painting operator) ends the path; Q restores the clip and the matrix.
        {"q 2 0 0 2 0 0 cm 0 0 1 1 re W n Q 1 1 m 2 2 l S",
         "PushClip; BeginPath; MoveTo 0 0; LineTo 2 0; LineTo 2 2; LineTo 0 2; ClosePath; Clip 1; EndPath; "
         "PopClip; BeginPath; MoveTo 1 1; LineTo 2 2; Stroke"},
        {"q 0 0 m 1 0 l 1 1 l W* f q 0 0 1 1 re W n Q Q",
         "PushClip; BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; Clip 2; Fill; PushClip; BeginPath; "
         "MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; Clip 1; EndPath; PopClip; PopClip"},
        // Q brings back the colour saved by q.
        {"q 1 0 0 rg Q 0 0 1 1 re f", "PushClip; PopClip; BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; "
                                      "LineTo 0 1; ClosePath; Fill"},
        // A Q without its q is ignored; a q left open is closed at the end.
        {"Q Q q 0 0 m 1 1 l S", "PushClip; BeginPath; MoveTo 0 0; LineTo 1 1; Stroke; PopClip"},
    };
    ExpectCalls(cases, [this](std::string_view content) { return Run(content); });
    EXPECT_TRUE(Warned("Q without its q"));
}

TEST_F(RendererTest, SaveDepthIsCappedAndItsRestoresIgnored)
{
    std::string content;
    for (std::size_t i = 0; i < PDFStateStackLimit; ++i)
        content += "q\n";
    content += "1 0 0 rg q q q q 0 1 0 rg Q Q Q Q 0 0 1 1 re f";
    TRecordingCanvas canvas;
    TPDFRenderer renderer(FContext);
    ASSERT_TRUE(renderer.RunContent(canvas, {content}, nullptr));
    EXPECT_EQ(canvas.Pushes, int(PDFStateStackLimit));
    EXPECT_EQ(canvas.Pops, int(PDFStateStackLimit));
    // The four Q past the cap restore nothing: green stays.
    EXPECT_NE(canvas.Text().find("FillColor 00ff00; Fill"), std::string::npos);
    EXPECT_TRUE(Warned("nested more than 4096"));
}

TEST_F(RendererTest, EveryColourSpace)
{
    TPDFDictionary* resources = Dictionary(
        "<< /ColorSpace << /Gr /DeviceGray /CG [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>] "
        "/CR [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] /L [/Lab << /WhitePoint [0.9505 1 1.089] >>] "
        "/I [/Indexed /DeviceRGB 1 <FF000000FF00>] "
        "/Sep [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0 0 1] /N 1 >>] "
        "/P [/Pattern /DeviceRGB] /Bad [/Nonsense] >> >>");
    // ICCBased with a profile that cannot be read falls to its alternate.
    TPDFArray* icc = FStore.NewArray();
    icc->Add(FStore.NewName("ICCBased"));
    icc->Add(Stream("not a profile", "<< /N 3 /Alternate /DeviceRGB >>"));
    PDFCast<TPDFDictionary>(resources->GetValue("ColorSpace"))->SetValue("ICC", icc);

    const std::string square = " 0 0 1 1 re f";
    const std::string path = "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0.5 g", "FillColor 808080"},
        {"1 0 0 rg", "FillColor ff0000"},
        {"0 0 0 1 k", "FillColor 231f20"},
        {"/DeviceRGB cs 0 1 0 sc", "FillColor 00ff00"},
        {"/DeviceCMYK cs 0 0 0 0 scn", "FillColor ffffff"},
        {"/Gr cs 1 sc", "FillColor ffffff"},
        // CalGray and CalRGB paint as Gray and RGB.
        {"/CG cs 0.5 sc", "FillColor 808080"},
        {"/CR cs 0 0 1 sc", "FillColor 0000ff"},
        {"/L cs 100 0 0 sc", "FillColor ffffff"},
        // Indexed goes through its lookup with one operand.
        {"/I cs 1 sc", "FillColor 00ff00"},
        {"/Sep cs 1 scn", "FillColor 0000ff"},
        {"/Sep cs 0 scn", "FillColor ffffff"},
        {"/ICC cs 1 1 0 sc", "FillColor ffff00"},
        // Only the last numbers count: a stray operand before them does not shift them.
        {"7 /DeviceRGB cs 5 1 0 0 sc", "FillColor ff0000"},
        // A new space starts from its initial colour (CMYK: black).
        {"1 0 0 rg /DeviceCMYK cs", "FillColor 231f20"},
        // A space that cannot be made leaves space and colour as they were.
        {"1 0 0 rg /Bad cs /Missing cs 0 1 0 sc", "FillColor 00ff00"},
    };
    for (const auto& [setup, colour] : cases)
        EXPECT_EQ(Run(setup + square, resources), path + colour + "; Fill") << setup;
    EXPECT_EQ(Run("1 0 0 RG /I CS 1 SC 0 0 m 1 1 l S", resources),
              "BeginPath; MoveTo 0 0; LineTo 1 1; StrokeColor 00ff00; Stroke");
}

TEST_F(RendererTest, PatternColourPaintsNothing)
{
    const TPDFDictionary* resources = Dictionary("<< /ColorSpace << /P [/Pattern /DeviceRGB] >> >>");
    const std::vector<TCase> cases = {
        {"/Pattern cs /P0 scn 0 0 1 1 re f",
         "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; EndPath"},
        {"/P cs 1 0 0 /P0 scn 0 0 1 1 re f",
         "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; EndPath"},
        // The stroke still paints when only the fill is a pattern, and the other way round.
        {"/Pattern cs 1 0 0 RG 0 0 m 1 1 l B", "BeginPath; MoveTo 0 0; LineTo 1 1; StrokeColor ff0000; Stroke"},
        {"/Pattern CS 0 0 1 rg 0 0 m 1 1 l b", "BeginPath; MoveTo 0 0; LineTo 1 1; FillColor 0000ff; ClosePath; Fill"},
        // A pattern clip still clips.
        {"/Pattern cs 0 0 1 1 re W f",
         "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; Clip 1; EndPath"},
    };
    ExpectCalls(cases, [&](std::string_view content) { return Run(content, resources); });
}

TEST_F(RendererTest, CachedGlyphProceduresSetNoColour)
{
    EXPECT_EQ(Run("0 0 0 0 1 1 d1 1 0 0 rg 0 0 1 1 re f"),
              "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; Fill");
}

TEST_F(RendererTest, StreamsOfAnArrayAreJoinedWithALineFeed)
{
    // Joined without one, "Q" and "q" would make the unknown word "Qq" and the scale would stay.
    EXPECT_EQ(Run(std::vector<std::string_view>{"q 2 0 0 2 0 0 cm Q", "q 0 0 m 1 1 l S Q"}),
              "PushClip; PopClip; PushClip; BeginPath; MoveTo 0 0; LineTo 1 1; Stroke; PopClip");
    EXPECT_EQ(Run(std::vector<std::string_view>{"0 0 1 1 re", "f"}),
              "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; Fill");
}

TEST_F(RendererTest, OperatorBudgetCutsAContentShort)
{
    FContext.Limits().ContentOperatorLimit = 4;
    EXPECT_EQ(Run("0 0 m 1 1 l 2 2 l 3 3 l 4 4 l S"),
              "BeginPath; MoveTo 0 0; LineTo 1 1; LineTo 2 2; LineTo 3 3; EndPath");
    EXPECT_TRUE(Warned("cut short"));
}

TEST_F(RendererTest, OperatorsDrawnLaterConsumeTheirOperands)
{
    // Text, missing XObjects, shadings and marked content draw nothing here,
    // the inline image its picture, and none leaves operands behind for the
    // operators after them.
    EXPECT_EQ(Run("BT /F1 12 Tf (x) Tj ET /Im Do /Sh sh /OC /P BDC EMC BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI "
                  "0 0 m 1 1 l S"),
              "DrawGraphic 1x1 0 1 1 1 0 0; BeginPath; MoveTo 0 0; LineTo 1 1; Stroke");
}

TEST_F(RendererTest, PointsAndMatricesBeyondTheNumberRangeAreLeftOut)
{
    // A finite matrix of scale 1e300 that sends the points to infinity.
    std::string content;
    for (int i = 0; i < 50; ++i)
        content += "1000000 0 0 1000000 0 0 cm ";
    EXPECT_EQ(Run(content + "1000000000 0 m 2000000000 0 l 0 0 1000000000 1 re 1 2 3 4 1000000000 6 c S"),
              "Width 1e+300; Stroke");
    EXPECT_TRUE(Warned("beyond the number range"));
    // One more scale would leave the range: that cm is ignored.
    EXPECT_EQ(Run(content + "1000000000 0 0 1 0 0 cm 0 0 m 0.000001 0 l S"),
              "BeginPath; MoveTo 0 0; LineTo 1e+294 0; Width 1e+300; Stroke");
    EXPECT_TRUE(Warned("matrix that leaves the number range"));
}

// Fails at the first fill, as a decoder or font might.
class TFailingCanvas : public TRecordingCanvas {
public:
    void FillPath() override { throw std::runtime_error("canvas failed"); }
};

TEST_F(RendererTest, AFailingOperatorStopsTheRunAndKeepsWhatWasDrawn)
{
    TFailingCanvas canvas;
    TPDFRenderer renderer(FContext);
    const std::string_view content = "q 0 0 m 1 1 l S 0 0 1 1 re f 2 2 m 3 3 l S";
    EXPECT_FALSE(renderer.RunContent(canvas, {content}, nullptr));
    // The position is the one just after the failing operator's token, counted from 1.
    EXPECT_EQ(renderer.ErrorText(),
              "Rendering exception: canvas failed\r\nToken position " + std::to_string(content.find(" f ") + 3));
    EXPECT_EQ(canvas.Text(), "PushClip; BeginPath; MoveTo 0 0; LineTo 1 1; Stroke; BeginPath; MoveTo 0 0; "
                             "LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; EndPath; PopClip");
}

// ---------------------------------------------------------------- pages

class PageRenderTest : public RendererTest {
protected:
    TPDFDictionary* Page(std::string_view dictionary, const std::vector<std::string_view>& contents)
    {
        TPDFDictionary* page = Dictionary(dictionary);
        TPDFArray* array = FStore.NewArray();
        for (std::string_view content : contents)
            array->Add(Stream(content));
        page->SetValue("Contents", array);
        return page;
    }
    static QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffff; }
};

TEST_F(PageRenderTest, RendersThroughThePainter)
{
    // Bottom-left red square; a blue band clipped to the left 10 points;
    // the last fill split over two streams of the array.
    TPDFDictionary* page =
        Page("<< /MediaBox [0 0 72 72] >>",
             {"1 0 0 rg 0 0 36 36 re f q 0 0 10 72 re W n 0 0 1 rg 0 0 72 72 re f Q", "0 1 0 rg 60 60 12 12 re", "f"});
    TPDFRenderer renderer(FContext);
    renderer.SetResolution(72);
    renderer.SetPage(page);
    renderer.RenderPage();
    ASSERT_EQ(renderer.ErrorText(), "");
    const QImage& image = renderer.Bitmap();
    ASSERT_EQ(image.size(), QSize(72, 72));
    EXPECT_EQ(Pixel(image, 20, 60), 0xff0000u);
    EXPECT_EQ(Pixel(image, 5, 20), 0x0000ffu);
    EXPECT_EQ(Pixel(image, 5, 60), 0x0000ffu);
    EXPECT_EQ(Pixel(image, 50, 20), 0xffffffu);
    EXPECT_EQ(Pixel(image, 66, 6), 0x00ff00u);
}

// Spaces are kept for their objects through a render; an inline image's
// own arrays go with the content, and each image keeps its own palette.
TEST_F(PageRenderTest, ColourSpacesAreSharedAndInlineImagesKeepTheirOwn)
{
    std::string content;
    for (int i = 0; i < 40; ++i)
        content += "q 1 0 0 1 " + std::to_string(i) + " 0 cm BI /W 1 /H 1 /BPC 8 /CS [/I /RGB 0 <" +
                   (i % 2 ? "0000ff" : "ff0000") + ">] /F /AHx ID 00> EI Q q 1 0 0 1 " + std::to_string(i) +
                   " 1 cm /P cs " + Number(i / 40.0) + " sc 0 0 1 1 re f Q ";
    TPDFDictionary* page = Page("<< /MediaBox [0 0 40 2] >>", {content});
    page->SetValue("Resources", Dictionary("<< /ColorSpace << /P [/Separation /Spot /DeviceGray << /FunctionType 2 "
                                           "/Domain [0 1] /C0 [1] /C1 [0] >>] >> >>"));
    TPDFRenderer renderer(FContext);
    renderer.SetResolution(72);
    renderer.SetPage(page);
    renderer.RenderPage();
    ASSERT_EQ(renderer.ErrorText(), "");
    EXPECT_EQ(renderer.ColorSpaces().SpacesMade(), 1u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(Pixel(renderer.Bitmap(), i, 1), i % 2 ? 0x0000ffu : 0xff0000u) << i;
        const auto grey = uint32_t(std::nearbyint(255 * (1 - i / 40.0)));
        EXPECT_EQ(Pixel(renderer.Bitmap(), i, 0), grey * 0x010101u) << i;
    }
}

TEST_F(PageRenderTest, DashesAndCapsReachThePainterInUserUnits)
{
    // Scaled by 2: a dash of 2 units is 4 pixels long; a square cap reaches half the width past the end.
    TPDFDictionary* page = Page("<< /MediaBox [0 0 100 100] >>",
                                {"2 0 0 2 0 0 cm 2 w [2 2] 0 d 0 25 m 50 25 l S [] 0 d 3 w 2 J 5 10 m 10 10 l S"});
    TPDFRenderer renderer(FContext);
    renderer.SetResolution(72);
    renderer.SetPage(page);
    renderer.RenderPage();
    const QImage& image = renderer.Bitmap();
    EXPECT_EQ(Pixel(image, 2, 50), 0x000000u);
    EXPECT_EQ(Pixel(image, 6, 50), 0xffffffu);
    EXPECT_EQ(Pixel(image, 10, 50), 0x000000u);
    EXPECT_EQ(Pixel(image, 8, 80), 0x000000u);
    EXPECT_EQ(Pixel(image, 21, 80), 0x000000u);
    EXPECT_EQ(Pixel(image, 5, 80), 0xffffffu);
    EXPECT_EQ(Pixel(image, 24, 80), 0xffffffu);
}

TEST_F(PageRenderTest, SizeRotationAndCap)
{
    struct TSize {
        const char* Page;
        double Resolution;
        int Width, Height;
    };
    for (const TSize& c :
         {TSize{"<< /MediaBox [0 0 595 842] >>", 96, 794, 1123}, TSize{"<< /MediaBox [0 0 595 842] >>", 36, 298, 421},
          TSize{"<< /MediaBox [0 0 612 792] /Rotate 90 >>", 72, 792, 612},
          TSize{"<< /MediaBox [0 0 612 792] /Rotate -90 >>", 72, 792, 612},
          TSize{"<< /MediaBox [0 0 612 792] /Rotate 45 >>", 72, 612, 792},
          TSize{"<< /MediaBox [0 0 612 792] /CropBox [0 0 0 100] >>", 72, 1, 100},
          TSize{"<< /MediaBox [0 0 612 792] /CropBox [-30 -30 100 900] >>", 72, 100, 792},
          TSize{"<< /MediaBox [0 0 612 792] /CropBox [700 0 800 100] >>", 72, 612, 792},
          TSize{"<< /CropBox [0 0 700 100] >>", 72, 700, 100}, TSize{"<< /MediaBox [0 0 abc 1] >>", 72, 612, 792},
          TSize{"<< /Parent << /MediaBox [10 10 110 60] >> >>", 72, 100, 50}}) {
        TPDFRenderer renderer(FContext);
        renderer.SetResolution(c.Resolution);
        renderer.SetPage(Page(c.Page, {""}));
        renderer.RenderPage();
        EXPECT_EQ(renderer.Bitmap().size(), QSize(c.Width, c.Height)) << c.Page << " at " << c.Resolution;
    }

    // Rotated a quarter, the page's lower-left corner is at the top left.
    TPDFRenderer rotated(FContext);
    rotated.SetResolution(72);
    rotated.SetPage(Page("<< /MediaBox [0 0 100 50] /Rotate 90 >>", {"0 0 1 rg 0 0 10 10 re f"}));
    rotated.RenderPage();
    ASSERT_EQ(rotated.Bitmap().size(), QSize(50, 100));
    EXPECT_EQ(Pixel(rotated.Bitmap(), 5, 5), 0x0000ffu);
    EXPECT_EQ(Pixel(rotated.Bitmap(), 45, 95), 0xffffffu);

    // A page too large for the bitmap is rendered at a lower resolution.
    TPDFRenderer large(FContext);
    large.SetResolution(300);
    large.SetPage(Page("<< /MediaBox [0 0 14400 720] >>", {""}));
    large.RenderPage();
    EXPECT_LE(large.Bitmap().width(), PDFMaxBitmapSide);
    EXPECT_LE(uint64_t(large.Bitmap().width()) * uint64_t(large.Bitmap().height()), PDFMaxBitmapPixels);
    EXPECT_GT(large.Bitmap().width(), PDFMaxBitmapSide - 20);
    EXPECT_LT(large.RenderedResolution(), 300);
    EXPECT_TRUE(Warned("Page bitmap too large"));

    // Within the side cap but over the pixel cap (lowered here from 64 Mpx,
    // through the same bound): the area decides, and the page keeps its shape.
    FContext.Limits().MaxPageBitmapPixels = 1 << 20;
    TPDFRenderer square(FContext);
    square.SetResolution(300);
    square.SetPage(Page("<< /MediaBox [0 0 720 360] >>", {""}));
    square.RenderPage();
    const QSize size = square.Bitmap().size();
    EXPECT_LE(uint64_t(size.width()) * uint64_t(size.height()), uint64_t(1) << 20);
    EXPECT_GT(uint64_t(size.width()) * uint64_t(size.height()), uint64_t(1000) * 1000);
    EXPECT_NEAR(double(size.width()) / size.height(), 2.0, 0.01);
}

// Thousands of nested clips whose edges meet, past the q cap: the painter
// intersects them itself, where joining the paths one by one loses the whole area.
TEST_F(PageRenderTest, DeeplyNestedClips)
{
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += "q " + std::to_string(i % 7) + " 0 m 100 " + std::to_string(i % 13) + " l 50 100 l W n ";
    content += "40 40 20 20 re W n 0 0 100 100 re f";
    TPDFRenderer renderer(FContext);
    renderer.SetResolution(72);
    renderer.SetPage(Page("<< /MediaBox [0 0 100 100] >>", {content}));
    renderer.RenderPage();
    ASSERT_EQ(renderer.ErrorText(), "");
    EXPECT_EQ(Pixel(renderer.Bitmap(), 50, 50), 0x000000u);
    EXPECT_EQ(Pixel(renderer.Bitmap(), 30, 50), 0xffffffu);
    EXPECT_EQ(Pixel(renderer.Bitmap(), 50, 90), 0xffffffu);
}

// Many clips in one state: the painter's list of them is bounded and the
// clip stays what they make together.
TEST_F(PageRenderTest, ManyClipsInOneState)
{
    std::string content;
    for (int i = 0; i < 200; ++i)
        content += "0 0 " + std::to_string(100 - i * 0.2) + " 100 re W n ";
    content += "0 0 100 100 re f";
    TPDFRenderer renderer(FContext);
    renderer.SetResolution(72);
    renderer.SetPage(Page("<< /MediaBox [0 0 100 100] >>", {content}));
    renderer.RenderPage();
    EXPECT_EQ(Pixel(renderer.Bitmap(), 58, 50), 0x000000u);
    EXPECT_EQ(Pixel(renderer.Bitmap(), 62, 50), 0xffffffu);
}

// Two pages at once, each with its own context and store, give the pixels of one after the other.
TEST(PageRenderThreadTest, TwoRendersAtOnceMatchOneAfterTheOther)
{
    const auto render = [](QImage& out) {
        TPDFContext context;
        TPDFStructure store(context);
        auto* page = PDFCast<TPDFDictionary>(store.ParseObject("<< /MediaBox [0 0 200 200] >>"));
        auto* stream = static_cast<TPDFStream*>(store.AddObject(std::make_unique<TPDFStream>(store)));
        stream->SetData("1 0 0 RG 7 w 1 J [9 4] 2 d 10 10 m 190 150 l 20 180 l S "
                        "q 0 0 100 100 re W n 0 0 1 rg 50 50 m 150 50 180 180 50 150 c f* Q",
                        false);
        page->SetValue("Contents", stream);
        TPDFRenderer renderer(context);
        renderer.SetResolution(96);
        renderer.SetPage(page);
        renderer.RenderPage();
        out = renderer.Bitmap();
    };
    QImage alone;
    render(alone);
    QImage first, second;
    std::thread one(render, std::ref(first));
    std::thread two(render, std::ref(second));
    one.join();
    two.join();
    ASSERT_FALSE(alone.isNull());
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}

} // namespace
} // namespace pw::pdf
