/*
 * Tests of shading loading and painting. Each test parses a shading dictionary through the
 * fixture's Load, asks it for a paint under a matrix with a pattern flag and a sample limit, then
 * reads single premultiplied pixels from that paint. Axial and radial cases check colours along
 * the axis, the extensions and the circles. Other tests check the background and bounding box, the
 * number of samples made, the refusal of unusable shadings with warnings, and the painter calls
 * that the sh operator produces.
 */
#include "pdf/render/PDFShading.h"

#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pw::pdf {
namespace {

using namespace pw::pdf::test;

// A type 2 function over [0 1] with N 1 interpolates linearly from red to blue. At parameter s it
// gives red 255(1-s), green 0 and blue 255 s, which is what ExpectRedToBlue checks.
const std::string RedToBlue = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

class ShadingTest : public RendererTest {
protected:
    std::unique_ptr<TPDFShading> Load(const std::string& text)
    {
        // Parses the text into the fixture's store and resolves its colour space with the
        // fixture's resolver. Every test passes the same null and 7.
        return TPDFShading::Load(FResolver, FStore.ParseObject(text), nullptr, 7);
    }
    // The paint's premultiplied pixel at the device pixel (x, y).
    static uint32_t At(TPDFPaint& paint, int x, int y)
    {
        uint32_t pixel = 0;
        paint.Row(x, y, 1, &pixel);
        return pixel;
    }
    // Red and blue of an opaque pixel, as the parameter s of red to blue gives them.
    static void ExpectRedToBlue(uint32_t pixel, double s, const std::string& where)
    {
        // Alpha is the top byte, red is bits 16 to 23 and blue is the low byte. The 1.5 tolerance
        // absorbs rounding of the sampled function. For example, s 0.495 expects red about 128.8
        // and blue about 126.2.
        EXPECT_EQ(pixel >> 24, 0xffu) << where;
        EXPECT_NEAR(int(pixel >> 16 & 0xff), 255 * (1 - s), 1.5) << where;
        EXPECT_NEAR(int(pixel & 0xff), 255 * s, 1.5) << where;
    }
    // Built on the fixture's context, the one whose warnings the refusal test clears between
    // cases.
    TPDFColorSpaceResolver FResolver{FContext};
};

TEST_F(ShadingTest, AxialColoursFollowTheAxisAndItsExtensions)
{
    struct TCase {
        const char* Extend;
        int X;
        double S; // -1: transparent
    };
    // Pixel x's centre is x + 0.5; the axis runs from 10 to 110.
    const TCase cases[] = {
        {"[false false]", 5, -1}, {"[false false]", 59, 0.495}, {"[false false]", 120, -1},
        {"[true false]", 5, 0},   {"[true false]", 120, -1},    {"[false true]", 5, -1},
        {"[false true]", 120, 1}, {"[true true]", 109, 0.995},
    };
    for (const TCase& c : cases) {
        auto shading = Load("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 110 0] /Extend " +
                            std::string(c.Extend) + " " + RedToBlue + " >>");
        ASSERT_NE(shading, nullptr);
        // Identity matrix, painted as by sh rather than as a pattern, with at most 8192 samples.
        auto paint = shading->MakePaint(TPDFMatrix{}, false, 8192);
        ASSERT_NE(paint, nullptr);
        const std::string where = std::string(c.Extend) + " at " + std::to_string(c.X);
        if (c.S < 0)
            EXPECT_EQ(At(*paint, c.X, 3), 0u) << where;
        else
            ExpectRedToBlue(At(*paint, c.X, 3), c.S, where);
    }
    // Placed by a matrix: scaled twice and turned a quarter, the axis runs down the device from y 20 to 220.
    auto shading = Load("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 110 0] " + RedToBlue + " >>");
    // This matrix maps user (x, y) to device (-2y, 2x). Pixel (-7, 119) has centre y 119.5, which
    // is user x 59.75, so s = 49.75 / 100 = 0.4975.
    auto turned = shading->MakePaint(TPDFMatrix{0, 2, -2, 0, 0, 0}, false, 8192);
    ExpectRedToBlue(At(*turned, -7, 119), 0.4975, "turned");
}

TEST_F(ShadingTest, RadialTakesTheLargestCircleThroughAPoint)
{
    struct TCase {
        const char* Shading;
        int X, Y;
        double S;
    };
    // Centres on pixel centres: pixel (50, 49)'s is (50.5, 49.5).
    const TCase cases[] = {
        // Inside the first circle, between the two, outside the second.
        {"/Coords [50.5 49.5 10 50.5 49.5 40] /Extend [false false]", 50, 49, -1},
        {"/Coords [50.5 49.5 10 50.5 49.5 40] /Extend [false false]", 74, 49, 14.0 / 30},
        {"/Coords [50.5 49.5 10 50.5 49.5 40] /Extend [false false]", 95, 49, -1},
        {"/Coords [50.5 49.5 10 50.5 49.5 40] /Extend [true true]", 50, 49, 0},
        {"/Coords [50.5 49.5 10 50.5 49.5 40] /Extend [true true]", 95, 49, 1},
        // Circles of one radius moving right: the point lies on those from a third to two thirds.
        {"/Coords [20.5 49.5 10 80.5 49.5 10]", 50, 49, 2.0 / 3},
        // A circle shrinking to a point: extended past it, radii would be negative.
        {"/Coords [50.5 49.5 30 50.5 49.5 0] /Extend [false true]", 65, 49, 0.5},
        {"/Coords [50.5 49.5 30 50.5 49.5 0] /Extend [false true]", 85, 49, -1},
    };
    for (const TCase& c : cases) {
        auto shading =
            Load("<< /ShadingType 3 /ColorSpace /DeviceRGB " + std::string(c.Shading) + " " + RedToBlue + " >>");
        ASSERT_NE(shading, nullptr);
        // Pixel (50, 49) sits exactly on the centre, inside the first circle. It is transparent
        // without extension and s 0 with it.
        auto paint = shading->MakePaint(TPDFMatrix{}, false, 8192);
        const std::string where = std::string(c.Shading) + " at " + std::to_string(c.X);
        if (c.S < 0)
            EXPECT_EQ(At(*paint, c.X, c.Y), 0u) << where;
        else
            ExpectRedToBlue(At(*paint, c.X, c.Y), c.S, where);
    }
}

TEST_F(ShadingTest, PatternsPaintTheBackgroundWithinTheBoxAndShDoesNot)
{
    // The axis runs from 40 to 60. Pixel 49 gives s = 9.5 / 20 = 0.475. Pixel 10 is before the
    // unextended axis, so a pattern shows the green background there. y 30 lies outside the box [0
    // 0 100 20].
    auto shading = Load("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 60 0] /Background [0 1 0] "
                        "/BBox [0 0 100 20] " +
                        RedToBlue + " >>");
    ASSERT_NE(shading, nullptr);
    auto pattern = shading->MakePaint(TPDFMatrix{}, true, 8192);
    EXPECT_EQ(At(*pattern, 10, 10), 0xff00ff00u);
    ExpectRedToBlue(At(*pattern, 49, 10), 0.475, "pattern");
    EXPECT_EQ(At(*pattern, 49, 30), 0u) << "outside the box";
    auto sh = shading->MakePaint(TPDFMatrix{}, false, 8192);
    EXPECT_EQ(At(*sh, 10, 10), 0u) << "sh paints no background";
    // An upright box bounds sh to whole pixels instead of testing each pixel.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // With the identity matrix, the device bounds equal the shading's BBox.
    ASSERT_TRUE(sh->Bounds(x1, y1, x2, y2));
    EXPECT_EQ(std::vector<double>({x1, y1, x2, y2}), std::vector<double>({0, 0, 100, 20}));

    // A mesh is not drawn: as a pattern it paints its background, by sh nothing.
    auto mesh = Load("<< /ShadingType 4 /ColorSpace /DeviceGray /Background [0.5] >>");
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(mesh->Drawable());
    auto flat = mesh->MakePaint(TPDFMatrix{}, true, 8192);
    ASSERT_NE(flat, nullptr);
    // A grey of 0.5 becomes 0x80 in each channel. With no BBox, even a point far off the page gets
    // the background.
    EXPECT_EQ(At(*flat, 500, -3), 0xff808080u);
    // For sh, an undrawable shading yields no paint at all.
    EXPECT_EQ(mesh->MakePaint(TPDFMatrix{}, false, 8192), nullptr);
}

TEST_F(ShadingTest, SamplesFollowTheDeviceLengthWithinTheLimit)
{
    auto shading = Load("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1000 0] " + RedToBlue + " >>");
    ASSERT_NE(shading, nullptr);
    const struct {
        double Scale;
        uint64_t Limit, Samples;
    } cases[] = {{1, 8192, 1002}, {0.001, 8192, 256}, {1, 100, 100}, {1e100, 8192, 8192}};
    for (const auto& c : cases) {
        shading->MakePaint(TPDFMatrix{c.Scale, 0, 0, c.Scale, 0, 0}, false, c.Limit);
        EXPECT_EQ(shading->SamplesMade(), c.Samples) << c.Scale << " " << c.Limit;
    }
    // A matrix that flattens the plane places nothing.
    EXPECT_EQ(shading->MakePaint(TPDFMatrix{1, 0, 2, 0, 0, 0}, false, 8192), nullptr);
}

TEST_F(ShadingTest, UnusableShadingsAreRefusedWithAWarning)
{
    const struct {
        std::string Shading;
        bool Loads;
        const char* Warning;
    } cases[] = {
        {"<< /ShadingType 9 /ColorSpace /DeviceRGB >>", false, "without a known /ShadingType"},
        {"[1 2]", false, "without a known /ShadingType"},
        {"<< /ShadingType 2 /ColorSpace /Pattern /Coords [0 0 1 0] " + RedToBlue + " >>", false,
         "without a usable colour space"},
        {"<< /ShadingType 2 /ColorSpace /Nonsense /Coords [0 0 1 0] " + RedToBlue + " >>", false,
         "without a usable colour space"},
        {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1] " + RedToBlue + " >>", true,
         "An axial shading without usable"},
        {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [0 0 -1 0 0 5] " + RedToBlue + " >>", true,
         "A radial shading without"},
        // Too few outputs for the space, or one function too few.
        {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] "
         "/C0 [0] /C1 [1] /N 1 >> >>",
         true, "An axial shading without usable"},
        {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function [<< /FunctionType 2 /Domain [0 1] "
         "/N 1 >> << /FunctionType 2 /Domain [0 1] /N 1 >>] >>",
         true, "An axial shading without usable"},
    };
    for (const auto& c : cases) {
        // Cleared per case so that each Warned check sees only that case's warnings.
        FContext.ClearWarnings();
        auto shading = Load(c.Shading);
        EXPECT_EQ(shading != nullptr, c.Loads) << c.Shading;
        if (shading) {
            EXPECT_FALSE(shading->Drawable()) << c.Shading;
        }
        EXPECT_TRUE(Warned(c.Warning)) << c.Shading;
    }
}

TEST_F(ShadingTest, ShPaintsTheClipWithTheFillOpacityUnlessHidden)
{
    TPDFDictionary* resources =
        Dictionary("<< /Shading << /Red << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Extend [true true] "
                   "/Background [0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 0 0] /N 1 >> >> "
                   "/Mesh << /ShadingType 6 /ColorSpace /DeviceGray /Background [1] >> >> "
                   "/ExtGState << /Half << /ca 0.5 >> >> "
                   "/Properties << /Off << /Type /OCG /Usage << /View << /ViewState /OFF >> >> >> >> >>");
    // Content paired with the expected painter calls. sh paints no background (no green). q and Q
    // become PushClip and PopClip. Hidden marked content draws nothing. An undrawable mesh and a
    // missing name draw nothing but warn.
    const std::vector<TCase> cases = {
        {"/Red sh", "PaintClip ffff0000"},
        {"q /Half gs /Red sh Q", "PushClip; FillAlpha 0.5; PaintClip ffff0000; PopClip"},
        {"/OC /Off BDC /Red sh EMC", ""},
        {"/Mesh sh /Missing sh", ""},
    };
    ExpectCalls(cases, [&](std::string_view content) { return Run(content, resources); });
    EXPECT_TRUE(Warned("Shadings of type 6 are not drawn"));
    EXPECT_TRUE(Warned("Shading /Missing not found"));
}

} // namespace
} // namespace pw::pdf
