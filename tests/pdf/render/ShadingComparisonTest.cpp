// Gradients and patterns against pdftoppm and mutool draw: axial and radial
// shadings by sh and as shading patterns, through every function type and
// several colour spaces, with and without Extend, Background and BBox;
// coloured and uncoloured tiling patterns under a matrix, with steps apart
// from and inside their cells, nested and in forms. Then pages that other
// producers made: Ghostscript's ps2pdf from PostScript shfill, and cairo's
// linear, radial and surface patterns. Every page also seeds the
// page-render fuzz target.

#include "pdf/render/RenderComparison.h"

#include "pdf/render/EmbeddedTestFonts.h"

#include "pdf/document/PDFTestFiles.h"
#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pw::test {
namespace {

TRenderCase Page(std::string name, std::string content, std::string resources, std::vector<TRenderObject> objects = {})
{
    TRenderCase page;
    page.Name = std::move(name);
    page.Content = std::move(content);
    page.Resources = std::move(resources);
    page.Objects = std::move(objects);
    return page;
}

// Red to blue over the unit interval.
const std::string RedToBlue = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";

std::string Axial(const std::string& space, const std::string& coords, const std::string& function,
                  const std::string& extra = "")
{
    return "<< /ShadingType 2 /ColorSpace " + space + " /Coords [" + coords + "] /Function " + function + " " + extra +
           " >>";
}

std::vector<TRenderCase> CraftedPages()
{
    std::vector<TRenderCase> pages;
    // Extended both ways in a band; unextended across a diagonal.
    pages.push_back(Page(
        "shading-axial", "q 10 64 130 46 re W n /A sh Q q 10 10 130 46 re W n /B sh Q",
        "/Shading << /A " + Axial("/DeviceRGB", "40 0 110 0", RedToBlue, "/Extend [true true]") + " /B " +
            Axial("/DeviceRGB", "30 15 120 50", "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 2 >>") +
            " >>"));
    // Circles inside circles, a focus off the centre, and a cone of two
    // circles apart, extended either way.
    pages.push_back(Page(
        "shading-radial", "q 0 40 75 80 re W n /R1 sh Q q 75 40 75 80 re W n /R2 sh Q q 0 0 150 40 re W n /R3 sh Q",
        "/Shading << /R1 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [37 80 5 37 80 30] /Extend [false true] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.5 0 0.5] /N 1 >> >> "
        "/R2 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 90 0 112 80 35] /Extend [true false] /Function " +
            RedToBlue +
            " >> /R3 << /ShadingType 3 /ColorSpace /DeviceGray /Coords [30 20 4 110 20 14] /Extend [true true] "
            "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [0.9] /N 1 >> >> >>"));
    // Stitched, sampled (five colours, interpolated between), calculator,
    // and one function a component.
    pages.push_back(Page(
        "shading-functions",
        "q 0 90 150 30 re W n /S sh Q q 0 60 150 30 re W n /T sh Q q 0 30 150 30 re W n /C sh Q "
        "q 0 0 150 30 re W n /F sh Q",
        "/Shading << /S " +
            Axial("/DeviceRGB", "10 0 140 0",
                  "<< /FunctionType 3 /Domain [0 1] /Bounds [0.3 0.6] /Encode [0 1 1 0 0 1] /Functions [" + RedToBlue +
                      " << /FunctionType 2 /Domain [0 1] /C0 [0 1 0] /C1 [1 1 0] /N 1 >> " + RedToBlue + "] >>") +
            " /T " + Axial("/DeviceRGB", "10 0 140 0", "10 0 R") + " /C " +
            Axial("/DeviceRGB", "10 0 140 0", "11 0 R") + " /F " +
            Axial("/DeviceRGB", "10 0 140 0",
                  "[<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [1] "
                  "/C1 [0] /N 1 >> << /FunctionType 2 /Domain [0 1] /C0 [0.5] /C1 [0.5] /N 1 >>]") +
            " >>",
        {{10, "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [5] /BitsPerSample 8",
          std::string("\xff\x00\x00\xff\xff\x00\x00\xc0\x00\x00\xff\xff\x00\x00\xff", 15)},
         {11, "/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
          std::string("{ dup 1 exch sub exch 0.5 mul 0.8 }")}}));
    // The same ramp in CMYK, grey, an ICC profile and a spot colour.
    pages.push_back(Page(
        "shading-spaces",
        "q 0 90 150 30 re W n /K sh Q q 0 60 150 30 re W n /G sh Q q 0 30 150 30 re W n /I sh Q "
        "q 0 0 150 30 re W n /S sh Q",
        "/Shading << /K " +
            Axial("/DeviceCMYK", "10 0 140 0",
                  "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 0.8 1 0.1] /N 1 >>") +
            " /G " + Axial("/DeviceGray", "10 0 140 0", "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1.5 >>") +
            " /I " + Axial("[/ICCBased 10 0 R]", "10 0 140 0", RedToBlue) + " /S " +
            Axial("[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                  "/C1 [0 0.3 1 0.1] /N 1 >>]",
                  "10 0 140 0", "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>") +
            " >>",
        {{10, "/N 3", TestProfile(true)}}));
    // A box clips sh; a shading pattern paints its background where the
    // shading does not reach, inside the box.
    pages.push_back(Page(
        "shading-bbox-background", "/S sh /Pattern cs /P scn 10 8 130 45 re f",
        "/Shading << /S " + Axial("/DeviceRGB", "20 0 130 0", RedToBlue, "/BBox [20 65 130 112] /Extend [true true]") +
            " >> /Pattern << /P << /PatternType 2 /Shading " +
            Axial("/DeviceRGB", "50 0 100 0", "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.6 0] /N 1 >>",
                  "/Background [0.8 0.8 1] /BBox [0 12 140 50]") +
            " >> >>"));
    // Shading patterns under a turning matrix fill a curved shape and stroke a thick line.
    pages.push_back(
        Page("shading-pattern-fill-stroke",
             "q 1 0 0 1 0 0 cm /Pattern cs /P1 scn 75 110 m 130 110 140 60 75 50 c 10 60 20 110 75 110 c f Q "
             "/Pattern CS /P2 SCN 9 w 1 j 10 10 m 40 40 l 70 10 l 100 40 l 140 10 l S",
             "/Pattern << /P1 << /PatternType 2 /Matrix [0.8 0.5 -0.5 0.8 60 30] /Shading << /ShadingType 3 "
             "/ColorSpace /DeviceRGB /Coords [20 20 0 20 20 50] /Extend [false true] /Function << /FunctionType 2 "
             "/Domain [0 1] /C0 [1 0.9 0.2] /C1 [0.6 0 0.4] /N 1 >> >> >> /P2 << /PatternType 2 /Shading " +
                 Axial("/DeviceRGB", "10 0 140 0", RedToBlue, "/Extend [true true]") + " >> >>"));
    // Coloured cells apart from each other under a moving matrix, and turned
    // cells that reach into each other.
    pages.push_back(Page("tiling-coloured", "/Pattern cs /P scn 10 60 130 50 re f /Q scn 10 10 130 45 re f",
                         "/Pattern << /P 10 0 R /Q 11 0 R >>",
                         {
                             {10,
                              "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 14 /YStep 12 "
                              "/Resources << >> /Matrix [1 0 0 1 3 2]",
                              std::string("1 0 0 rg 0 0 6 6 re f 0 0 1 rg 5 5 m 10 5 l 7.5 10 l f")},
                             {11,
                              "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 16 16] /XStep 10 /YStep 10 "
                              "/Resources << >> /Matrix [0.866 0.5 -0.5 0.866 0 0]",
                              std::string("0 0.6 0 RG 1.5 w 0 0 m 16 16 l S 0.9 0.5 0 rg 2 8 3 3 re f")},
                         }));
    // One uncoloured cell in three colours, filled and stroked.
    pages.push_back(Page("tiling-uncoloured",
                         "/U cs 1 0 0 /T scn 10 60 60 50 re f 0 0.5 1 /T scn 80 60 60 50 re f "
                         "/U CS 0.2 0.2 0.2 /T SCN 14 w 10 30 m 140 30 l S",
                         "/ColorSpace << /U [/Pattern /DeviceRGB] >> /Pattern << /T 10 0 R >>",
                         {{10,
                           "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 9 9] /XStep 9 /YStep 9 "
                           "/Resources << >>",
                           std::string("0 0 4.5 4.5 re f 4.5 4.5 4.5 4.5 re f 1.5 w 0 9 m 9 0 l S")}}));
    // A tiling cell that fills with another tiling and a shading pattern of its own.
    pages.push_back(
        Page("pattern-nested", "/Pattern cs /N scn 0 0 150 120 re f", "/Pattern << /N 10 0 R >>",
             {{10,
               "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 30 30] /XStep 30 /YStep 30 "
               "/Resources << /Pattern << /Inner 11 0 R /Sh 12 0 R >> >>",
               std::string("/Pattern cs /Inner scn 0 0 30 30 re f /Sh scn 5 5 20 20 re f")},
              {11,
               "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 6 6] /XStep 6 /YStep 6 "
               "/Resources << >>",
               std::string("0 0 0.8 rg 0 0 3 3 re f")},
              {12,
               "<< /PatternType 2 /Shading " +
                   Axial("/DeviceRGB", "5 0 25 0", "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [1 1 0] /N 1 >>") +
                   " >>",
               std::nullopt}}));
    // A form's patterns are placed in the form's space.
    pages.push_back(Page("pattern-in-form", "q 0.5 0 0 0.5 10 10 cm /F Do Q /Pattern cs /P scn 90 10 50 100 re f",
                         "/XObject << /F 10 0 R >> /Pattern << /P 11 0 R >>",
                         {{10,
                           "/Type /XObject /Subtype /Form /BBox [0 0 150 200] /Matrix [1 0 0 1 10 0] "
                           "/Resources << /Pattern << /P 11 0 R >> >>",
                           std::string("/Pattern cs /P scn 0 0 140 200 re f")},
                          {11,
                           "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12 "
                           "/Resources << >>",
                           std::string("0.2 0.4 0.9 rg 0 0 12 6 re f 0.9 0.9 0.2 rg 6 0 m 12 12 l 0 12 l f")}}));
    // Text filled with a gradient, drawn from glyph masks.
    const TEmbeddedTestFonts& fonts = EmbeddedTestFonts();
    if (fonts.Usable) {
        std::vector<TRenderObject> objects = fonts.Objects;
        objects.push_back(
            {40, "<< /PatternType 2 /Shading " + Axial("/DeviceRGB", "10 0 140 0", RedToBlue) + " >>", std::nullopt});
        pages.push_back(Page("shading-pattern-text",
                             "/Pattern cs /P scn BT /TT 30 Tf 8 70 Td " + fonts.Shown("TT", "Gradient") +
                                 " Tj /CF 30 Tf 0 -50 Td (Shaded) Tj ET",
                             "/Font << " + fonts.Resources + " >> /Pattern << /P 40 0 R >>", objects));
    }
    return pages;
}

// Gradients as Ghostscript turns PostScript's shfill into PDF: shading
// patterns filling the clip, in CMYK and RGB, axial and radial, with a
// stitched function, at its 0.1 scale of the page.
std::vector<TProducedPage> GhostscriptPages(const std::filesystem::path& folder)
{
    const std::string program =
        "%!PS\n<< /PageSize [200 150] >> setpagedevice\n"
        "gsave newpath 10 80 moveto 190 80 lineto 190 140 lineto 10 140 lineto closepath clip\n"
        "<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [10 0 190 0] /Extend [true true]\n"
        "   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0 0] /C1 [0 0.8 1 0] /N 1 >> >> shfill grestore\n"
        "gsave newpath 60 40 35 0 360 arc clip\n"
        "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 2 60 40 35] /Extend [false true]\n"
        "   /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0.8] /C1 [0.6 0 0.3] /N 1.5 >> >> shfill grestore\n"
        "gsave newpath 110 10 moveto 190 10 lineto 190 70 lineto 110 70 lineto closepath clip\n"
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [110 10 190 70] /Extend [false false]\n"
        "   /Function << /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [\n"
        "     << /FunctionType 2 /Domain [0 1] /C0 [0 0.3 0.9] /C1 [1 1 1] /N 1 >>\n"
        "     << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [0.9 0.5 0] /N 1 >> ] >> >> shfill grestore\n"
        "showpage\n";
    const std::filesystem::path script = folder / "shfill.ps", output = folder / "shfill.pdf";
    WriteBytes(script, program);
    const std::string pdf =
        Produced("SOURCE_DATE_EPOCH=1577836800 ps2pdf " + Quoted(script) + " " + Quoted(output), output);
    if (pdf.empty())
        return {};
    return {{"ps2pdf-shfill", pdf}};
}

// Gradients as cairo writes them: linear and radial ones (sh in a clip,
// stitched functions, its own extension of repeated and reflected ramps)
// and a small picture repeated as a tiling pattern.
std::vector<TProducedPage> CairoPages(const std::filesystem::path& folder)
{
    const std::string program = R"(import sys, cairo
s = cairo.PDFSurface(sys.argv[1], 200, 150)
s.set_metadata(cairo.PDFMetadata.CREATE_DATE, "2020-01-01T00:00:00Z")
c = cairo.Context(s)
g = cairo.LinearGradient(10, 0, 190, 0)
g.add_color_stop_rgb(0, 1, 0, 0); g.add_color_stop_rgb(0.5, 1, 1, 0); g.add_color_stop_rgb(1, 0, 0, 1)
c.rectangle(10, 10, 180, 40); c.set_source(g); c.fill()
r = cairo.RadialGradient(60, 100, 5, 70, 95, 40)
r.add_color_stop_rgb(0, 1, 1, 1); r.add_color_stop_rgb(1, 0, 0.5, 0)
c.arc(60, 100, 38, 0, 6.2832); c.set_source(r); c.fill()
p = cairo.LinearGradient(120, 0, 140, 0)
p.add_color_stop_rgb(0, 0.2, 0.2, 0.8); p.add_color_stop_rgb(1, 0.9, 0.9, 1)
p.set_extend(cairo.EXTEND_REFLECT)
c.rectangle(110, 60, 80, 30); c.set_source(p); c.fill()
tile = cairo.ImageSurface(cairo.FORMAT_RGB24, 8, 8)
t = cairo.Context(tile)
t.set_source_rgb(1, 1, 1); t.paint(); t.set_source_rgb(0.8, 0.1, 0.1); t.rectangle(0, 0, 4, 4); t.fill()
t.rectangle(4, 4, 4, 4); t.fill()
q = cairo.SurfacePattern(tile); q.set_extend(cairo.EXTEND_REPEAT); q.set_filter(cairo.FILTER_NEAREST)
c.rectangle(110, 100, 80, 40); c.set_source(q); c.fill()
s.finish()
)";
    const std::filesystem::path script = folder / "gradients.py", output = folder / "cairo.pdf";
    WriteBytes(script, program);
    const std::string pdf = Produced("/usr/bin/python3 " + Quoted(script) + " " + Quoted(output), output);
    if (pdf.empty())
        return {};
    return {{"cairo-gradients", pdf}};
}

class ShadingComparisonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RenderOraclesPresent())
            GTEST_SKIP() << "pdftoppm or mutool is not installed";
    }
    void Expect(const std::string& name, const std::string& pdf, double shortfall = 0)
    {
        if (pdf.size() <= 64 * 1024)
            WriteFuzzSeed("pdf/render", "fuzz_pdf_page_render", name + ".pdf", pdf);
        const TRenderComparison comparison = CompareRenders(pdf, name, FFolder.Path());
        EXPECT_TRUE(comparison.Agrees(shortfall)) << name << ": " << comparison.Describe();
        if (std::getenv("PW_RENDER_COMPARE_KEEP"))
            std::printf("%-28s %s\n", name.c_str(), comparison.Describe().c_str());
    }
    TScratchFolder FFolder;
};

TEST_F(ShadingComparisonTest, CraftedPagesAgreeWithPopplerAndMuPDF)
{
    for (const TRenderCase& page : CraftedPages())
        Expect(page.Name, RenderCaseFile(page), page.Shortfall);
}

TEST_F(ShadingComparisonTest, OtherProducersPagesAgreeWithPopplerAndMuPDF)
{
    std::vector<TProducedPage> pages = GhostscriptPages(FFolder.Path());
    EXPECT_FALSE(pages.empty()) << "ps2pdf (Debian's ghostscript) made no page";
    std::vector<TProducedPage> cairo = CairoPages(FFolder.Path());
    EXPECT_FALSE(cairo.empty()) << "Debian's python3-cairo made no page";
    pages.insert(pages.end(), cairo.begin(), cairo.end());
    for (const TProducedPage& page : pages)
        Expect(page.Name, page.Pdf);
}

} // namespace
} // namespace pw::test
