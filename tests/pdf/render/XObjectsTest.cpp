#include "pdf/render/LeafPDFJPEG.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFContentRun.h"
#include "pdf/render/PDFImageCache.h"
#include "pdf/render/PDFImageDecoder.h"
#include "pdf/render/RenderTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace pw::pdf {
namespace {

using namespace pw::pdf::test;

const std::string UnitSquare = "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; ";

class XObjectTest : public RendererTest {
protected:
    // A form under number, drawn by the name /X of the returned resources.
    TPDFDictionary* FormResources(std::string_view content, std::string_view dictionary, int32_t number)
    {
        TPDFDictionary* resources = Dictionary("<< /XObject << >> >>");
        PDFCast<TPDFDictionary>(resources->GetValue("XObject"))
            ->SetValue("X", Indirect(Stream(content, dictionary), number));
        return resources;
    }
};

TEST_F(XObjectTest, NestedRunStartsFromTheCurrentStateAndRestoresIt)
{
    TRecordingCanvas canvas;
    TPDFColorSpaceResolver resolver(FContext);
    TPDFStructure scratch(FContext);
    TPDFContentRun run(FContext, canvas, resolver, scratch, nullptr, TPDFMatrix{});
    ASSERT_TRUE(run.Run({"1 0 0 rg 1 0 0 1 5 0 cm"}));
    // The nested content's q left open and its colour change end with it.
    EXPECT_TRUE(run.RunNested({"q 0 0 1 1 re f 0 0 1 rg"}, nullptr, TPDFMatrix{2, 0, 0, 2, 0, 10}, 0));
    EXPECT_EQ(canvas.Text(), "PushClip; PushClip; BeginPath; MoveTo 5 10; LineTo 7 10; LineTo 7 12; LineTo 5 12; "
                             "ClosePath; FillColor ff0000; Fill; PopClip; PopClip");
    EXPECT_EQ(canvas.Pushes, canvas.Pops);
}

TEST_F(XObjectTest, FormsApplyMatrixBoundingBoxAndResources)
{
    const std::string clip2 = "BeginPath; MoveTo 0 0; LineTo 2 0; LineTo 2 2; LineTo 0 2; ClosePath; Clip 1; EndPath; ";
    struct TForm {
        const char* Content;
        const char* Dictionary;
        std::string Expected;
    };
    const std::vector<TForm> cases = {
        // The box is clipped in the form's space, under its matrix.
        {"0 0 1 1 re f", "<< /Subtype /Form /BBox [0 0 1 1] /Matrix [2 0 0 2 0 0] >>",
         "PushClip; " + clip2 + "BeginPath; MoveTo 0 0; LineTo 2 0; LineTo 2 2; LineTo 0 2; ClosePath; Fill; PopClip"},
        // A reversed box is the same box; a matrix that is no six numbers is none.
        {"0 0 1 1 re f", "<< /Subtype /Form /BBox [2 2 0 0] /Matrix [2 0 0] >>",
         "PushClip; " + clip2 + UnitSquare + "Fill; PopClip"},
        // No box: no clip. Its own resources name the colour space.
        {"/Cs cs 1 sc 0 0 1 1 re f",
         "<< /Subtype /Form /Resources << /ColorSpace << /Cs [/Indexed /DeviceRGB 1 <000000FF0000>] >> >> >>",
         "PushClip; " + UnitSquare + "FillColor ff0000; Fill; PopClip"},
        // PostScript XObjects and unknown subtypes draw nothing.
        {"0 0 1 1 re f", "<< /Subtype /PS >>", ""},
        {"0 0 1 1 re f", "<< /Subtype /Nonsense >>", ""},
    };
    for (const TForm& c : cases)
        EXPECT_EQ(Run("/X Do", FormResources(c.Content, c.Dictionary, 10)), c.Expected) << c.Dictionary;

    // A form without resources uses those of the content that draws it.
    TPDFDictionary* outer = FormResources("/G gs 0 0 m 1 1 l S", "<< /Subtype /Form >>", 11);
    outer->SetValue("ExtGState", Dictionary("<< /G << /LW 3 >> >>"));
    EXPECT_EQ(Run("/X Do", outer), "PushClip; BeginPath; MoveTo 0 0; LineTo 1 1; Width 3; Stroke; PopClip");

    EXPECT_EQ(Run("/Missing Do 0 0 m 1 1 l S", outer), "BeginPath; MoveTo 0 0; LineTo 1 1; Stroke");
    EXPECT_TRUE(Warned("XObject /Missing not found"));
}

TEST_F(XObjectTest, FormsThatDrawThemselvesAndDeepChainsStop)
{
    // Drawn inside itself: the inner Do is refused, the rest drawn once.
    EXPECT_EQ(Run("/X Do", FormResources("/X Do 0 0 1 1 re f", "<< /Subtype /Form >>", 20)),
              "PushClip; " + UnitSquare + "Fill; PopClip");
    EXPECT_TRUE(Warned("Object 20 is drawn inside itself"));

    // A chain of forms, each drawing the next and the last a square: the
    // page content may nest PDFNestingLimit of them.
    const auto chain = [this](int length, int32_t firstNumber) {
        TPDFDictionary* resources = FormResources("0 0 1 1 re f", "<< /Subtype /Form >>", firstNumber);
        for (int i = 1; i < length; ++i) {
            TPDFStream* form = Stream("/X Do", "<< /Subtype /Form >>");
            form->GetDictionary()->SetValue("Resources", resources);
            resources = Dictionary("<< /XObject << >> >>");
            PDFCast<TPDFDictionary>(resources->GetValue("XObject"))->SetValue("X", Indirect(form, firstNumber + i));
        }
        return resources;
    };
    const int limit = TPDFContentRun::PDFNestingLimit;
    const std::string deepest = Run("/X Do", chain(limit, 100));
    EXPECT_NE(deepest.find("Fill"), std::string::npos);
    EXPECT_FALSE(Warned("nested more than"));
    const std::string tooDeep = Run("/X Do", chain(limit + 1, 200));
    EXPECT_EQ(tooDeep.find("Fill"), std::string::npos);
    EXPECT_TRUE(Warned("nested more than 32 deep"));
}

TEST_F(XObjectTest, FormsDrawingFormsShareOneOperatorBudget)
{
    // Ten times ten times ten squares would be a thousand fills, each with
    // its re and its Do three operators; a budget of 300 allows a hundred.
    FContext.Limits().ContentOperatorLimit = 300;
    std::string tenTimes;
    for (int i = 0; i < 10; ++i)
        tenTimes += "/X Do ";
    TPDFDictionary* resources = FormResources("0 0 1 1 re f", "<< /Subtype /Form >>", 30);
    for (int level = 0; level < 3; ++level) {
        TPDFStream* form = Stream(tenTimes, "<< /Subtype /Form >>");
        form->GetDictionary()->SetValue("Resources", resources);
        resources = Dictionary("<< /XObject << >> >>");
        PDFCast<TPDFDictionary>(resources->GetValue("XObject"))->SetValue("X", Indirect(form, 31 + level));
    }
    TRecordingCanvas canvas;
    TPDFRenderer renderer(FContext);
    ASSERT_TRUE(renderer.RunContent(canvas, {"/X Do"}, resources));
    int fills = 0;
    for (const std::string& call : canvas.Calls)
        fills += call == "Fill";
    EXPECT_GT(fills, 10);
    EXPECT_LE(fills, 100);
    EXPECT_EQ(canvas.Pushes, canvas.Pops);
    EXPECT_TRUE(Warned("operator budget"));
}

TEST_F(XObjectTest, ImagesFillTheUnitSquareOfTheMatrix)
{
    TPDFDictionary* resources = Dictionary("<< /XObject << >> /ColorSpace << /P /Pattern >> "
                                           "/ExtGState << /Half << /ca 0.5 >> >> >>");
    auto* xobjects = PDFCast<TPDFDictionary>(resources->GetValue("XObject"));
    const std::string rgb = "<< /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>";
    xobjects->SetValue("Im", Indirect(Stream(std::string("\xff\0\0\0\xff\0", 6), rgb), 40));
    xobjects->SetValue("Mask",
                       Indirect(Stream("\x80", "<< /Subtype /Image /Width 1 /Height 1 /ImageMask true >>"), 41));
    xobjects->SetValue("Hidden",
                       Indirect(Stream(std::string("\0\0\0\0\0\0", 6),
                                       "<< /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB "
                                       "/BitsPerComponent 8 /OC << /Type /OCG /Usage << /View << /ViewState /OFF >> "
                                       ">> >> >>"),
                                42));
    xobjects->SetValue("Broken", Indirect(Stream("", "<< /Subtype /Image /Width 0 /Height 1 >>"), 43));
    const std::vector<TCase> cases = {
        // Upper-left, upper-right and lower-left corners of the unit square.
        {"q 20 0 0 10 5 5 cm /Im Do Q", "PushClip; DrawGraphic 2x1 5 15 25 15 5 5; PopClip"},
        {"q 0 10 -20 0 30 0 cm /Im Do Q", "PushClip; DrawGraphic 2x1 10 0 10 10 30 0; PopClip"},
        // A stencil paints in the fill colour with the fill opacity; in a pattern it paints nothing.
        {"1 0 0 rg /Half gs /Mask Do", "FillAlpha 0.5; DrawGraphic 1x1 0 1 1 1 0 0"},
        {"/P cs /Mask Do", ""},
        {"/Hidden Do /Broken Do", ""},
    };
    ExpectCalls(cases, [&](std::string_view content) { return Run(content, resources); });

    // Drawn three times, decoded once (averaged to the one pixel it is drawn
    // over); one that fails fails once.
    TRecordingCanvas canvas;
    TPDFColorSpaceResolver resolver(FContext);
    TPDFStructure scratch(FContext);
    TPDFImageCache cache;
    TPDFContentRun run(FContext, canvas, resolver, scratch, resources, TPDFMatrix{});
    run.SetImageCache(&cache);
    FContext.ClearWarnings();
    ASSERT_TRUE(run.Run({"/Im Do /Im Do /Broken Do /Im Do /Broken Do"}));
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Total(), 1u * 4u);
    EXPECT_EQ(FContext.WarningCount(), 1u);
    EXPECT_EQ(canvas.Calls.size(), 3u);
}

// A 64 x 48 photo, its colours varying across and down.
QImage Photo()
{
    QImage photo(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixel(x, y, qRgb(x * 4, y * 5, 255 - x * 2));
    return photo;
}

// The photo under a filter, drawn at several sizes on one page: each draw
// that needs more pixels than the picture has decodes again, and the codec's
// reductions serve the rest.
TEST_F(XObjectTest, PhotosAreDecodedAtTheSizeEachDrawNeeds)
{
    const QImage photo = Photo();
    std::string rgb;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            for (const int channel : {qRed(photo.pixel(x, y)), qGreen(photo.pixel(x, y)), qBlue(photo.pixel(x, y))})
                rgb.push_back(char(channel));
    // A JPEG from the page encoder; JPEG 2000 of four resolution levels.
    const std::vector<std::pair<std::string, std::string>> codecs = {
        {"DCTDecode", EncodePageJPEG(FContext, photo, 90)},
        {"JPXDecode", EncodeTestJPX(64, 48, 3, rgb, OPJ_CLRSPC_SRGB)}};
    for (const auto& [filter, data] : codecs) {
        SCOPED_TRACE(filter);
        FContext.ClearWarnings();
        FContext.Limits().MaxImagePixels = TPDFLimits{}.MaxImagePixels;
        TPDFStream* image =
            Stream({}, "<< /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
        image->SetRawData(data);
        image->GetDictionary()->SetValue("Filter", FStore.NewName(filter));
        TPDFDictionary* resources = Dictionary("<< /XObject << >> >>");
        PDFCast<TPDFDictionary>(resources->GetValue("XObject"))->SetValue("P", Indirect(image, 50));
        const std::string calls =
            Run("q 16 0 0 12 0 0 cm /P Do Q q 32 0 0 24 0 0 cm /P Do Q q 16 0 0 12 0 0 cm /P Do Q "
                "q 0 12 -16 0 16 0 cm /P Do Q q 100 0 0 75 0 0 cm /P Do Q",
                resources);
        std::vector<std::string> sizes;
        const std::regex drawn("DrawGraphic (\\d+x\\d+)");
        for (auto at = std::sregex_iterator(calls.begin(), calls.end(), drawn); at != std::sregex_iterator(); ++at)
            sizes.push_back((*at)[1]);
        // 1/4 serves the first draw; the larger one decodes again at 1/2, which
        // serves the smaller ones after it, a quarter turn's included (its width
        // runs over 12 pixels, its height over 16); a draw beyond the pixels takes them all.
        EXPECT_EQ(sizes, (std::vector<std::string>{"16x12", "32x24", "32x24", "32x24", "64x48"})) << calls;
        EXPECT_EQ(FContext.WarningCount(), 0u);

        // Under a pixel cap of 16 x 12, a draw that wants 1/2 gets the cap's 1/4:
        // that picture serves the draws after it, which do not decode (and warn) again.
        FContext.Limits().MaxImagePixels = 16 * 12;
        const std::string capped = Run("q 8 0 0 6 0 0 cm /P Do Q q 30 0 0 22 0 0 cm /P Do Q q 30 0 0 22 0 0 cm /P Do Q "
                                       "q 30 0 0 22 0 0 cm /P Do Q",
                                       resources);
        EXPECT_EQ(FContext.WarningCount(), 1u) << capped;
    }
}

TEST_F(XObjectTest, AFormDrawnManyTimesIsDecodedOnce)
{
    // Damaged Flate data warns at each decoding.
    const auto damaged = [this](TPDFDictionary* resources) {
        auto* form = PDFCast<TPDFStream>(PDFCast<TPDFDictionary>(resources->GetValue("XObject"))->GetValue("X", true));
        form->GetDictionary()->SetValue("Filter", FStore.NewName("FlateDecode"));
        FContext.ClearWarnings();
        Run("/X Do /X Do /X Do", resources);
        return FContext.WarningCount();
    };
    EXPECT_EQ(damaged(FormResources("0 0 1 1 re f", "<< /Subtype /Form >>", 70)), 1u);
    // A form that is no object of its own has no number to be kept under.
    TPDFDictionary* direct = Dictionary("<< /XObject << >> >>");
    PDFCast<TPDFDictionary>(direct->GetValue("XObject"))->SetValue("X", Stream("0 0 1 1 re f", "<< /Subtype /Form >>"));
    EXPECT_EQ(damaged(direct), 3u);
}

TEST_F(XObjectTest, InlineImagesCountTheirPixelsInTheBudget)
{
    // Each a megapixel from one byte of data: 16384 operators' worth.
    FContext.Limits().ContentOperatorLimit = 100000;
    std::string content;
    for (int i = 0; i < 50; ++i)
        content += "BI /W 1024 /H 1024 /CS /G /BPC 8 ID \x01 EI\n";
    const std::string calls = Run(content);
    std::size_t drawn = 0;
    for (std::size_t at = calls.find("DrawGraphic"); at != std::string::npos; at = calls.find("DrawGraphic", at + 1))
        ++drawn;
    EXPECT_EQ(drawn, 6u);
    EXPECT_TRUE(Warned("ran out of their operator budget"));
}

TEST(ImageCacheTest, StartsAfreshWhenItHoldsTooMuch)
{
    TPDFContext context;
    TPDFImageCache cache(10);
    TPDFStructure store(context);
    const auto image = [&](int width) {
        auto decoder = std::make_unique<TPDFImageDecoder>(context);
        TPDFDictionary* dictionary = PDFCast<TPDFDictionary>(store.ParseObject(
            "<< /Width " + std::to_string(width) + " /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>"));
        decoder->LoadInlineImage(*dictionary, std::string(std::size_t(width), '\x80'));
        return decoder;
    };
    cache.Add(1, 0, image(2));
    cache.Add(2, 0, image(2));
    EXPECT_EQ(cache.Total(), 16u);
    EXPECT_NE(cache.Find(1, 0), nullptr);
    EXPECT_EQ(cache.Find(1, 1), nullptr);
    // Over the limit: the next one starts the cache afresh.
    cache.Add(3, 0, image(1));
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_EQ(cache.Find(1, 0), nullptr);
    EXPECT_EQ(cache.Total(), 4u);
}

} // namespace
} // namespace pw::pdf
