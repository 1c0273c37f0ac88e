// The renderer against pdftoppm and mutool draw on small pages: paths with
// every cap, join and dash, curves, both fill rules, nested clips, every
// colour space, hairlines and thick lines, rotated, cropped and inheriting
// pages. Each row is one page; the pages also seed the page-render fuzz target.

#include "pdf/render/RenderComparison.h"

#include "pdf/document/PDFTestFiles.h"
#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <lcms2.h>

namespace pw::test {
namespace {

// A profile LittleCMS writes: sRGB, or a grey one with gamma 2.2.
std::string Profile(bool rgb)
{
    cmsHPROFILE profile = nullptr;
    if (rgb) {
        profile = cmsCreate_sRGBProfile();
    } else {
        cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
        profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
        cmsFreeToneCurve(curve);
    }
    cmsUInt32Number size = 0;
    std::string bytes;
    if (profile && cmsSaveProfileToMem(profile, nullptr, &size)) {
        bytes.resize(size);
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    if (profile)
        cmsCloseProfile(profile);
    // A fixed creation date (2020-01-01), so the page is the same on every run.
    if (bytes.size() >= 36)
        bytes.replace(24, 12, std::string("\x07\xe4\x00\x01\x00\x01\x00\x00\x00\x00\x00\x00", 12));
    return bytes;
}

// Something to see the page's orientation by: a red block at the lower
// left, a blue triangle at the upper right, a black frame inside the box.
const char* const Marks = "1 0 0 rg 6 6 40 25 re f 0 0 1 rg 144 114 m 100 114 l 144 80 l f "
                          "0 G 2 w 3 3 144 114 re S";

TRenderCase Case(std::string name, std::string content, std::string resources = {},
                 std::string page = "/MediaBox [0 0 150 120]", std::string parent = {},
                 std::vector<TRenderObject> objects = {})
{
    return {std::move(name),
            std::move(content),
            std::move(resources),
            std::move(page),
            std::move(parent),
            std::move(objects),
            96};
}

std::vector<TRenderCase> Cases()
{
    std::vector<TRenderCase> cases = {
        Case("caps", "12 w 0 0 0.5 RG 0 J 20 100 m 130 100 l S 1 J 20 60 m 130 60 l S 2 J 20 20 m 130 20 l S "
                     "1 0 0 RG 0.5 w 20 10 m 20 110 l S 130 10 m 130 110 l S"),
        Case("joins", "10 w 0 0 0.6 RG 0 j 10 M 10 20 m 30 100 l 50 20 l S 1 j 55 20 m 75 100 l 95 20 l S "
                      "2 j 100 20 m 120 100 l 140 20 l S 0 j 1.5 M 0.6 0 0 RG 10 110 m 140 105 l 10 100 l S"),
        Case("dashes", "0 0 0 RG 4 w [12 6] 0 d 10 110 m 140 110 l S [6] 3 d 10 95 m 140 95 l S "
                       "[8 3 2 3] 5 d 1 J 10 80 m 140 80 l S [1 8] 0 d 2 J 10 65 m 140 65 l S "
                       "[] 0 d 0 J 1 w [4 2] 0 d 20 10 m 75 50 l 130 10 l h S"),
        Case("curves", "0 0.5 0 rg 0 0 0 RG 2 w 10 20 m 30 110 60 110 70 20 c 75 60 100 110 v 140 110 140 20 y h B "
                       "1 0 1 RG 0.5 w 10 60 m 50 0 100 120 140 60 c S"),
        Case("fill-rules", "0 0 0.7 rg 40 110 m 58 55 l 11 89 l 69 89 l 22 55 l h f "
                           "110 110 m 128 55 l 81 89 l 139 89 l 92 55 l h f* "
                           "0.7 0 0 rg 10 10 60 35 re 20 18 40 19 re f 80 10 60 35 re 90 18 40 19 re f*"),
        Case("fill-stroke", "1 0.8 0 rg 0 0 1 RG 5 w 20 20 m 60 20 l 60 60 l 20 60 l b* 80 20 50 40 re B "
                            "0 0.6 0 RG 2 w 20 100 m 130 100 l 75 70 l s"),
        Case("clips-nested", "q 10 10 130 100 re W n q 75 60 m 75 104 115 110 130 60 c 115 10 75 16 75 60 c "
                             "75 60 m 75 16 35 10 20 60 c 35 110 75 104 75 60 c W* n 0 0.5 1 rg 0 0 150 120 re f Q "
                             "1 0 0 rg 60 0 30 120 re f Q 0 0 0 rg 0 55 150 10 re f"),
        Case("clip-then-transform", "q 40 30 70 60 re W n 0.9 0 0 rg q 2 0 0 2 0 0 cm 0 0 50 50 re f Q "
                                    "0 0.8 0 rg 0 0 20 120 re f Q 0 0 1 RG 3 w 0 0 m 150 120 l S"),
        Case("device-colours", "0.25 g 10 10 40 100 re f 0.2 0.6 0.9 rg 55 10 40 100 re f "
                               "0.1 0.7 0.2 0.05 k 100 10 40 50 re f 0 0 0 1 k 100 60 40 50 re f "
                               "0.8 G 0 1 0 0 K 6 w 10 60 m 140 60 l S"),
        Case("cal-spaces",
             "/CG cs 0.3 sc 10 10 40 100 re f /CR cs 0.9 0.2 0.1 sc 55 10 40 100 re f "
             "/CR CS 0.1 0.3 0.8 SC 6 w 100 20 m 140 100 l S",
             "/ColorSpace << /CG [/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2.2 >>] "
             "/CR [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] "
             "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>] >>"),
        Case("lab",
             "/L cs 60 50 20 sc 10 10 40 100 re f 90 -60 60 sc 55 10 40 100 re f 30 10 -50 sc 100 10 40 100 re f",
             "/ColorSpace << /L [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>] >>"),
        Case("iccbased",
             "/I3 cs 0.9 0.4 0.1 sc 10 10 30 100 re f /I1 cs 0.35 sc 45 10 30 100 re f "
             "/B4 cs 0.6 0.1 0 0.1 sc 80 10 30 100 re f /B3 cs 0.1 0.5 0.4 scn 115 10 30 100 re f",
             "/ColorSpace << /I3 [/ICCBased 10 0 R] /I1 [/ICCBased 11 0 R] /B4 [/ICCBased 12 0 R] "
             "/B3 [/ICCBased 13 0 R] >>",
             "/MediaBox [0 0 150 120]", "",
             {{10, "/N 3", Profile(true)},
              {11, "/N 1", Profile(false)},
              {12, "/N 4", std::string("not a profile")},
              {13, "/N 3", std::string("not a profile either")}}),
        Case("indexed",
             "/X cs 0 sc 10 10 30 100 re f 1 sc 45 10 30 100 re f 2 sc 80 10 30 100 re f "
             "/X CS 3 SC 8 w 10 60 m 140 60 l S",
             "/ColorSpace << /X [/Indexed /DeviceRGB 3 <FF000000A0FF2040608080C0>] >>"),
        Case("indexed-cmyk", "/X cs 0 sc 10 10 60 100 re f 1 sc 80 10 60 100 re f",
             "/ColorSpace << /X [/Indexed /DeviceCMYK 1 10 0 R] >>", "/MediaBox [0 0 150 120]", "",
             {{10, "", std::string("\x00\xff\xff\x00\x80\x20\x00\x10", 8)}}),
        Case("separation", "/S cs 1 sc 10 10 40 100 re f 0.5 sc 55 10 40 100 re f 0.15 sc 100 10 40 100 re f",
             "/ColorSpace << /S [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
             "/C0 [0 0 0 0] /C1 [0.1 0.9 0.3 0] /N 1 >>] >>"),
        Case("separation-rgb-sampled", "/S cs 0 sc 10 10 60 100 re f 1 sc 80 10 60 100 re f",
             "/ColorSpace << /S [/Separation /Gold /DeviceRGB 10 0 R] >>", "/MediaBox [0 0 150 120]", "",
             {{10, "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8",
               std::string("\xff\xff\xff\xc0\x90\x10", 6)}}),
        Case("separation-all-and-none",
             "/A cs 0.7 sc 10 10 60 100 re f /N cs 1 sc 80 10 60 100 re f 0 0 1 RG /N CS 1 SC 5 w 0 60 m 150 60 l S",
             "/ColorSpace << /A [/Separation /All /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
             "/C1 [1 1 1 1] /N 1 >>] /N [/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] "
             "/C0 [1] /C1 [0] /N 1 >>] >>"),
        Case("devicen", "/N cs 1 0 sc 10 10 40 100 re f 0 1 sc 55 10 40 100 re f 0.6 0.6 sc 100 10 40 100 re f",
             "/ColorSpace << /N [/DeviceN [/Cyan /Spot] /DeviceCMYK 10 0 R] >>", "/MediaBox [0 0 150 120]", "",
             {{10, "/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]",
               std::string("{ exch dup 0.5 mul 3 -1 roll 0 exch }")}}),
        Case("line-widths", "0 w 10 10 m 140 110 l S 10 110 m 140 10 l S 40 30 70 60 re S "
                            "0.2 0 0.5 RG 24 w 0 J 30 20 m 120 20 l S 0.1 w 10 60 m 140 60 l S"),
        Case("hairline-scaled", "q 10 0 0 10 0 0 cm 0 w 1 1 m 14 11 l S 0.1 w 1 11 m 14 1 l S Q"),
        Case("transform", "q 0.866 0.5 -0.5 0.866 75 20 cm 0 0.5 0.5 rg -30 0 60 40 re f 0 0 0 RG 4 w 2 J "
                          "-30 60 m 30 60 l S Q q 1 0 0 -1 0 120 cm 1 0 0 rg 10 10 20 10 re f Q"),
        Case("stroke-scaled-unevenly", "q 6 0 0 1 0 0 cm 2 w 0 0 0.6 RG 2 10 m 2 110 l 22 110 l 22 10 l S "
                                       "[4 2] 0 d 5 60 m 20 60 l S Q"),
        Case("stroke-sheared", "q 1 0 1 1 0 0 cm 8 w 1 j 0.6 0 0 RG 10 20 m 60 100 l 90 20 l S Q"),
        Case("graphics-states",
             "0 0 1 rg 10 10 130 100 re f /A gs 1 0 0 rg 20 20 60 60 re f /B gs 0 0 0 RG "
             "30 30 m 120 90 l S q 0 1 0 rg 5 w 0.5 0 0.5 RG 60 20 m 120 20 l S Q 60 100 m 130 100 l S",
             "/ExtGState << /A << /Type /ExtGState /ca 0.5 /CA 0.5 >> /B << /LW 6 /LC 1 /LJ 1 /CA 0.8 >> >>"),
        Case("miter-limit", "0 0 0 RG 8 w 0 j 2 M 10 20 m 40 100 l 70 20 l S 20 M 80 20 m 110 100 l 140 20 l S"),
        Case("clip-and-paint", "0 0.5 0 rg 20 20 80 60 re W f 1 0 0 rg 0 0 150 120 re f"),
        Case("negative-rectangle", "0 0 1 rg 130 100 -100 -70 re f 1 0 0 RG 3 w 120 30 -90 60 re s"),
        Case("rotate-90", Marks, "", "/MediaBox [0 0 150 120] /Rotate 90"),
        Case("rotate-180", Marks, "", "/MediaBox [0 0 150 120] /Rotate 180"),
        Case("rotate-270", Marks, "", "/MediaBox [0 0 150 120] /Rotate 270"),
        Case("rotate-minus-90", Marks, "", "/MediaBox [0 0 150 120] /Rotate -90"),
        Case("cropbox-offset", Marks, "", "/MediaBox [0 0 150 120] /CropBox [30 15 120 105]"),
        Case("cropbox-rotated", Marks, "", "/MediaBox [0 0 150 120] /CropBox [30 15 120 105] /Rotate 90"),
        Case("cropbox-beyond-media", Marks, "", "/MediaBox [0 0 150 120] /CropBox [-30 -30 120 150]"),
        Case("mediabox-offset", "q 1 0 0 1 300 600 cm " + std::string(Marks) + " Q 0 g 300 600 30 30 re f", "",
             "/MediaBox [300 600 450 720]"),
        Case("mediabox-inherited", Marks, "", "", "/MediaBox [0 0 150 120] /Rotate 90"),
    };
    // Pages whose size in pixels is rounded up: 150 points at 150 dpi are 312.5 pixels.
    for (const char* name : {"caps", "rotate-90", "rotate-270", "cropbox-rotated"})
        for (const TRenderCase& renderCase : std::vector<TRenderCase>(cases))
            if (renderCase.Name == name) {
                cases.push_back(renderCase);
                cases.back().Name += "-150dpi";
                cases.back().Resolution = 150;
            }
    return cases;
}

class RenderComparisonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RenderOraclesPresent())
            GTEST_SKIP() << "pdftoppm or mutool is not installed";
    }
    TScratchFolder FFolder;
};

TEST_F(RenderComparisonTest, PagesAgreeWithPopplerAndMuPDF)
{
    for (const TRenderCase& renderCase : Cases()) {
        const std::string pdf = RenderCaseFile(renderCase);
        if (renderCase.Resolution == 96) // the same page at another resolution seeds nothing new
            WriteFuzzSeed("pdf/render", "fuzz_pdf_page_render", renderCase.Name + ".pdf", pdf);
        const TRenderComparison comparison =
            CompareRenders(pdf, renderCase.Name, FFolder.Path(), renderCase.Resolution);
        EXPECT_TRUE(comparison.Agrees()) << renderCase.Name << ": " << comparison.Describe();
        if (std::getenv("PW_RENDER_COMPARE_KEEP"))
            std::printf("%-24s %s\n", renderCase.Name.c_str(), comparison.Describe().c_str());
    }
}

} // namespace
} // namespace pw::test
