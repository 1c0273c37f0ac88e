/*
 * Tests the simple colour manager's CMYK, RGB and Lab conversions, the Lab, Separation and DeviceN
 * colour spaces loaded from parsed PDF arrays, and creating an ICC transform from a profile held
 * in memory. Split unpacks a TColor into red, green and blue so results compare as one value, and
 * operator<< prints them in failure messages. The colour space fixture parses arrays into a
 * TPDFStructure and converts through a shared TPDFSimpleColorManager. The Separation and DeviceN
 * tests check both the resulting colour and the PostScript text that a space reports.
 */
#include "pdf/render/LeafPDFColorManagement.h"
#include "pdf/render/PDFICCTransform.h"

#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <string>

namespace pw::pdf {
namespace {

struct TRGB {
    int R, G, B;
    bool operator==(const TRGB&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRGB& c)
{
    return out << c.R << "," << c.G << "," << c.B;
}

TRGB Split(TColor color)
{
    return {ColorRed(color), ColorGreen(color), ColorBlue(color)};
}

// With the default method the corners come out non-linear: pure black ink gives 35,31,32 rather
// than 0,0,0, and pure cyan gives 0,173,239.
TEST(ColorManagerTest, CMYKCornersAndRGBClamping)
{
    TPDFSimpleColorManager manager;
    struct TCase {
        double C, M, Y, K;
        TRGB Expected;
    };
    for (const TCase& c : {TCase{0, 0, 0, 0, {255, 255, 255}}, TCase{0, 0, 0, 1, {35, 31, 32}},
                           TCase{1, 1, 1, 1, {0, 0, 0}}, TCase{1, 0, 0, 0, {0, 173, 239}}}) {
        double r, g, b;
        manager.CMYKToRGB(c.C, c.M, c.Y, c.K, r, g, b);
        EXPECT_EQ(Split(manager.RGBToColor(r, g, b)), c.Expected) << c.C << c.M << c.Y << c.K;
    }
    // Components are clamped to 0 to 1 before scaling, and 0.5 × 255 = 127.5 rounds to 128.
    EXPECT_EQ(Split(manager.RGBToColor(1.2, -0.1, 0.5)), (TRGB{255, 0, 128}));
    manager.SetCMYKMethod(TPDFSimpleColorManager::CMYKPlain);
    double r, g, b;
    // The plain method multiplies out the inks: r = (1 − 0.5)(1 − 0.5) = 0.25 and g = (1 − 0)(1 −
    // 0.5) = 0.5.
    manager.CMYKToRGB(0.5, 0, 0, 0.5, r, g, b);
    EXPECT_DOUBLE_EQ(r, 0.25);
    EXPECT_DOUBLE_EQ(g, 0.5);
}

TEST(ColorManagerTest, LabEndsRangesAndWhitePoints)
{
    TPDFSimpleColorManager manager;
    double r, g, b;
    manager.LabToRGB(100, 0, 0, r, g, b);
    EXPECT_EQ(Split(manager.RGBToColor(r, g, b)), (TRGB{255, 255, 255}));
    manager.LabToRGB(0, 0, 0, r, g, b);
    EXPECT_EQ(Split(manager.RGBToColor(r, g, b)), (TRGB{0, 0, 0}));
    double x1, y1, z1, x2, y2, z2;
    manager.LabToXYZ(50, 200, 0, x1, y1, z1);
    manager.LabToXYZ(50, 127, 0, x2, y2, z2);
    // An a of 200 converts exactly as an a of 127.
    EXPECT_DOUBLE_EQ(x1, x2);
    EXPECT_TRUE(manager.SetWhitePoint(0.9642, 1, 0.8249));
    manager.LabToXYZ(100, 0, 0, x1, y1, z1);
    EXPECT_DOUBLE_EQ(z1, 0.8249);
    // A white point whose Y is not 1 is refused, and the Z at L = 100 becomes 1.089, not the
    // 0.8249 that was set before.
    EXPECT_FALSE(manager.SetWhitePoint(0.9642, 0.9, 0.8249));
    manager.LabToXYZ(100, 0, 0, x1, y1, z1);
    EXPECT_DOUBLE_EQ(z1, 1.089);
}

class ColorSpaceTest : public ::testing::Test {
protected:
    TPDFArray* Array(std::string_view text) { return PDFCast<TPDFArray>(FStore.ParseObject(text)); }
    TPDFStructure FStore;
    TPDFSimpleColorManager FManager;
};

TEST_F(ColorSpaceTest, LabSpaceWithoutDictionaryConvertsWithZeroRange)
{
    // A bare Lab space has zero a and b ranges, so a strongly coloured value converts the same as
    // a neutral one.
    TPDFLabColorSpace bare;
    bare.Load(Array("[/Lab]"));
    const double lab[3] = {50, 80, -80};
    const double neutral[3] = {50, 0, 0};
    EXPECT_EQ(bare.ConvertLab(lab, FManager), bare.ConvertLab(neutral, FManager));

    TPDFLabColorSpace space;
    space.Load(Array("[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-50 50 -20 20] >>]"));
    // The coded maximum 255 decodes to the top of the a range, 50, and coded 0 to the bottom of
    // the b range, −20.
    EXPECT_DOUBLE_EQ(space.DecodeA(255, 255), 50);
    EXPECT_DOUBLE_EQ(space.DecodeB(0, 255), -20);
    EXPECT_NE(space.ConvertLab(lab, FManager), space.ConvertLab(neutral, FManager));
    const double white[3] = {100, 0, 0};
    EXPECT_EQ(Split(space.ConvertLab(white, FManager)), (TRGB{255, 255, 255}));
}

// The Gold case checks only the PostScript text, which names the tint transform's C1 inks and
// passes the tint 0.25; the Red case checks only the colour, where C1 [1.5 0 −1] clamps to
// 255,0,0.
TEST_F(ColorSpaceTest, SeparationThroughEachAlternate)
{
    struct TCase {
        const char* Space;
        double Tint;
        TRGB Expected;
        const char* PSText;
    };
    const TCase cases[] = {
        {"[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.5 1 0] >>]",
         0.25,
         {},
         "0 0.5 1 0 (Gold) findcmykcustomcolor 0.25 setcustomcolor"},
        {"[/Separation /Red /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1.5 0 -1] >>]",
         1,
         {255, 0, 0},
         nullptr},
        {"[/Separation /Grey /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] >>]",
         1,
         {0, 0, 0},
         "0 0 0 setrgbcolor"},
        {"[/Separation /Grey [/ICCBased << /N 3 >>] << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 0 1] >>]",
         1,
         {0, 0, 255},
         "0 0 1 setrgbcolor"},
        // No tint transform, or an alternate that is not handled: black.
        {"[/Separation /None /DeviceCMYK]", 1, {0, 0, 0}, "0.5 setgray"},
        {"[/Separation /Odd /Pattern << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] >>]",
         1,
         {0, 0, 0},
         "0.5 setgray"},
        // A division by zero in the transform draws black rather than stopping.
        {"[/Separation /Bad /DeviceGray << /FunctionType 4 /Domain [0 1] /Range [0 1] >>]",
         1,
         {0, 0, 0},
         "0.5 setgray"},
    };
    for (const TCase& c : cases) {
        TPDFSeparationColorSpace space(FManager);
        TPDFArray* array = Array(c.Space);
        // The parsed /Bad array has a dictionary as its tint transform; it is replaced by a type 4
        // stream whose program divides by zero.
        if (std::string_view(c.Space).find("/Bad") != std::string_view::npos)
            array->SetItem(3, FStore.NewStreamWithDictionary(PDFCast<TPDFDictionary>(FStore.ParseObject(
                                                                 "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>")),
                                                             "{ 0 div }"));
        space.Load(array, "CS0");
        space.ConvertTint(c.Tint);
        if (c.PSText) {
            EXPECT_EQ(space.CurrentPSText(), c.PSText) << c.Space;
        }
        if (std::string_view(c.Space).find("Gold") == std::string_view::npos) {
            EXPECT_EQ(Split(space.CurrentColor()), c.Expected) << c.Space;
        }
    }
}

// 2501 different tints would each be a new cache entry, but the cache must not grow past its
// limit, and conversion must stay right afterwards: tint 0.5 runs from C0 1 to C1 0 to give grey
// 0.5, which is 128.
TEST_F(ColorSpaceTest, SeparationCacheStaysBounded)
{
    TPDFSeparationColorSpace space(FManager);
    space.Load(Array("[/Separation /Grey /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] >>]"), "CS0");
    for (int i = 0; i <= 2500; ++i)
        space.ConvertTint(i / 2500.0);
    EXPECT_LE(space.CachedCount(), TPDFTintColorSpace::CacheLimit);
    space.ConvertTint(0.5);
    EXPECT_EQ(Split(space.CurrentColor()), (TRGB{128, 128, 128}));
}

TEST_F(ColorSpaceTest, DeviceNNeedsAsManyInputsAsTints)
{
    TPDFDeviceNColorSpace space(FManager);
    space.Load(Array("[/DeviceN [/Cyan /Spot] /DeviceCMYK << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 "
                     "1] >>]"),
               "CS1");
    EXPECT_EQ(space.ColorantName(), "[Cyan,Spot]");
    EXPECT_EQ(space.ColorantCount(), 2);
    // The dictionary above has no program stream: a calculator over two inputs.
    TPDFArray* array = Array("[/DeviceN [/Cyan /Spot] /DeviceCMYK]");
    array->Add(FStore.NewStreamWithDictionary(
        PDFCast<TPDFDictionary>(FStore.ParseObject("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>")),
        "{ 0 0 }"));
    space.Load(array, "CS1");
    space.ConvertTints({1, 0});
    EXPECT_EQ(Split(space.CurrentColor()), (TRGB{0, 255, 255}));
    EXPECT_EQ(space.CurrentPSText(), "1 0 0 0 ([Cyan,Spot]) findcmykcustomcolor 1 0 setcustomcolor");
    // One tint for a space with two colorants converts to black, with the fallback text "0.5
    // setgray".
    space.ConvertTints({1});
    EXPECT_EQ(Split(space.CurrentColor()), (TRGB{0, 0, 0}));
    EXPECT_EQ(space.CurrentPSText(), "0.5 setgray");
}

TEST(ICCTransformTest, SRGBProfileKeepsColoursAndWrongChannelCountsAreRefused)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // The first call, with a null buffer, only reports the size; the second fills the buffer.
    ASSERT_TRUE(cmsSaveProfileToMem(profile, nullptr, &size));
    std::string bytes(size, '\0');
    ASSERT_TRUE(cmsSaveProfileToMem(profile, bytes.data(), &size));
    cmsCloseProfile(profile);

    auto transform = TPDFICCTransform::Create(bytes, 3);
    ASSERT_NE(transform, nullptr);
    const double orange[3] = {1.0, 0.5, 0.0};
    const TRGB result = Split(transform->ConvertColor(orange));
    EXPECT_NEAR(result.R, 255, 1);
    EXPECT_NEAR(result.G, 128, 2);
    EXPECT_NEAR(result.B, 0, 1);
    // The profile has three channels, so asking for four is refused, as are bytes that are not a
    // profile and a profile cut short after 100 bytes.
    EXPECT_EQ(TPDFICCTransform::Create(bytes, 4), nullptr);
    EXPECT_EQ(TPDFICCTransform::Create("not a profile", 3), nullptr);
    EXPECT_EQ(TPDFICCTransform::Create(bytes.substr(0, 100), 3), nullptr);
}

} // namespace
} // namespace pw::pdf
