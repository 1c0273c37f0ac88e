// The renderer against pdftoppm and mutool draw on small pages: paths with
// every cap, join and dash, curves, both fill rules, nested clips, every
// colour space, hairlines and thick lines, rotated, cropped and inheriting
// pages; text in every rendering mode and every kind of font; forms,
// images with and without masks, inline images, rules drawn as masks
// thinner than a pixel, a fax page drawn at a third of its resolution,
// four-channel JPEG 2000, optional content and annotations. Each row is one
// page; the pages without embedded fonts also seed the page-render fuzz target.
// Then the thin rules, a gradient of stripes, the fax page and a form
// field's text as Ghostscript, tiff2pdf and qpdf write them.

#include "pdf/render/RenderComparison.h"

#include "pdf/render/EmbeddedTestFonts.h"
#include "pdf/render/RenderTestSupport.h"

#include "pdf/codecs/CodecTestTiff.h"
#include "pdf/document/PDFTestFiles.h"
#include "support/FuzzSeed.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace pw::test {
namespace {

// A page scanned at 300 dpi as a fax machine would send it: strokes of one to
// three samples, lines one sample thick every third row, a hatch and
// outlined shapes, as a 1-bit picture of width x height samples.
pw::test::TPicture FaxPage(int width, int height)
{
    QImage drawn(width, height, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int line = 0; line < 12; ++line) {
            const int y = 30 + line * 36;
            for (int word = 0; word < 9; ++word) {
                const int x = 25 + word * 65 + (line * 7) % 13;
                painter.setPen(QPen(Qt::black, 1 + (word + line) % 3));
                painter.drawEllipse(QRect(x, y, 14, 18));
                painter.drawLine(x + 18, y, x + 18, y + 18);
                painter.drawLine(x + 22, y + 18, x + 34, y);
                painter.drawRect(QRect(x + 38, y + 4, 10, 14));
            }
        }
        painter.setPen(QPen(Qt::black, 1));
        for (int y = height - 60; y < height - 20; y += 3)
            painter.drawLine(20, y, width / 2 - 10, y);
        for (int x = width / 2 + 10; x < width - 20; x += 7)
            painter.drawLine(x, height - 60, x + 30, height - 20);
    }
    pw::test::TPicture picture;
    picture.Width = width;
    picture.Height = height;
    picture.Bits.assign(picture.Stride() * std::size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (qGray(drawn.pixel(x, y)) < 128)
                picture.Set(x, y);
    return picture;
}

// A JPEG 2000 file of red, green, blue and opacity made by opj_compress from
// a PNG; empty without the tool.
std::string RGBAJPX(int width, int height, bool opaque)
{
    const QString tool = pw::test::FindTool("opj_compress");
    if (tool.isEmpty())
        return {};
    QImage picture(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y,
                             qRgba(x * 255 / width, 60 + y * 150 / height, 200 - x * 150 / width,
                                   opaque ? 255 : 255 - x * 230 / width));
    pw::test::TempFolder folder;
    if (!picture.save(folder.file("rgba.png")))
        return {};
    std::string error;
    if (!pw::test::RunTool(tool, {"-i", folder.file("rgba.png"), "-o", folder.file("rgba.jp2"), "-n", "3"}, &error))
        return {};
    const QByteArray bytes = pw::test::ReadFileBytes(folder.file("rgba.jp2"));
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Something to see the page's orientation by: a red block at the lower
// left, a blue triangle at the upper right, a black frame inside the box.
const char* const Marks = "1 0 0 rg 6 6 40 25 re f 0 0 1 rg 144 114 m 100 114 l 144 80 l f "
                          "0 G 2 w 3 3 144 114 re S";

// Bytes of an image of width x height samples of components each, from a
// function of the column, row and component.
std::string Samples(int width, int height, int components, int (*sample)(int x, int y, int c))
{
    std::string bytes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                bytes += char(sample(x, y, c) & 0xFF);
    return bytes;
}

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex + ">";
}

int Gradient(int x, int y, int c)
{
    return c == 0 ? x * 80 : c == 1 ? y * 80 : c == 2 ? 255 - (x + y) * 40 : (x * y * 30);
}

// One bit a sample, rows of 8: a ring.
std::string Ring()
{
    const unsigned char rows[8] = {0x3C, 0x7E, 0xE7, 0xC3, 0xC3, 0xE7, 0x7E, 0x3C};
    return std::string(reinterpret_cast<const char*>(rows), 8);
}

// A photo-like JPEG (smooth colours, a little texture) of 1, 3 or 4 components at quality 90.
std::string PhotoJPEG(int width, int height, int components)
{
    std::string samples(std::size_t(width) * std::size_t(height) * std::size_t(components), '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                const double wave = std::sin(x / (20.0 + 7 * c) + c) * std::cos(y / (15.0 + 5 * c));
                const int texture = int((unsigned(x * 7919 + y * 104729 + c * 31) >> 3) % 17) - 8;
                const int value = int(128 + (components == 4 ? 50 : 100) * wave) + texture - (c == 3 ? 60 : 0);
                samples[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(components) +
                        std::size_t(c)] = char(std::clamp(value, 0, 255));
            }
    return pw::pdf::test::EncodeTestJPEG(width, height, components, samples, 90);
}

std::string ImageEntries(int width, int height, const std::string& space, int bits = 8)
{
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
           " /ColorSpace " + space + " /BitsPerComponent " + std::to_string(bits);
}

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
            96,
            {},
            0};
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
             {{10, "/N 3", TestProfile(true)},
              {11, "/N 1", TestProfile(false)},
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

    // Forms: a /Matrix turns the form and its /BBox clips it; a form inside a
    // form scales it again and brings resources of its own.
    cases.push_back(Case("form-matrix-bbox",
                         "q 1 0 0 1 10 10 cm /F Do Q 0 0 1 RG 2 w 0 0 m 150 120 l S q 0.5 0 0 0.5 75 30 cm /F Do Q",
                         "/XObject << /F 10 0 R >>", "/MediaBox [0 0 150 120]", "",
                         {{10,
                           "/Type /XObject /Subtype /Form /BBox [0 0 60 50] "
                           "/Matrix [0.866 0.5 -0.5 0.866 40 0]",
                           std::string("0.8 0.2 0 rg -20 -20 120 100 re f 0 0.4 0.8 rg 10 10 20 20 re f "
                                       "0 G 3 w 0 0 m 80 60 l S")}}));
    cases.push_back(Case("form-nested", "/A Do 0.5 g 0 0 20 20 re f", "/XObject << /A 10 0 R >>",
                         "/MediaBox [0 0 150 120]", "",
                         {{10,
                           "/Type /XObject /Subtype /Form /BBox [0 0 150 120] /Resources << /XObject << /B 11 0 R >> "
                           ">>",
                           std::string("0 0 1 rg 5 5 60 60 re f q 2 0 0 2 40 10 cm /B Do Q /B Do")},
                          {11, "/Type /XObject /Subtype /Form /BBox [0 0 40 40] /Matrix [1 0 0 1 5 60]",
                           std::string("1 0 0 rg 0 0 30 30 re f 0 1 0 rg 30 30 m 50 30 l 30 50 l f")}}));

    // Images placed so that their samples fall on whole pixels at 96 dpi (6
    // points a sample); each row draws a few.
    cases.push_back(
        Case("images-colour-spaces",
             "q 24 0 0 24 6 90 cm /G Do Q q 24 0 0 24 36 90 cm /R Do Q q 24 0 0 24 66 90 cm /C Do Q "
             "q 24 0 0 24 96 90 cm /I Do Q q 24 0 0 24 6 54 cm /B Do Q q 24 0 0 24 36 54 cm /D Do Q "
             "q 24 0 0 24 66 54 cm /L Do Q q 48 0 0 48 96 6 cm /W Do Q q 0 24 -24 0 54 6 cm /R Do Q",
             "/XObject << /G 10 0 R /R 11 0 R /C 12 0 R /I 13 0 R /B 14 0 R /D 15 0 R /L 16 0 R /W 17 0 R >>",
             "/MediaBox [0 0 150 120]", "",
             {{10, ImageEntries(4, 4, "/DeviceGray"), Samples(4, 4, 1, Gradient)},
              {11, ImageEntries(4, 4, "/DeviceRGB"), Samples(4, 4, 3, Gradient)},
              {12, ImageEntries(4, 4, "/DeviceCMYK"), Samples(4, 4, 4, Gradient)},
              {13, ImageEntries(4, 4, "[/Indexed /DeviceRGB 3 <ff0000 00a000 0000ff 202020>]", 2),
               std::string("\x1b\xe4\x4e\x93", 4)},
              {14, ImageEntries(8, 8, "/DeviceGray", 1), Ring()},
              {15, ImageEntries(8, 8, "/DeviceGray", 1) + " /Decode [1 0]", Ring()},
              {16, ImageEntries(4, 4, "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]"),
               Samples(4, 4, 3, [](int x, int y, int c) { return c == 0   ? 60 + x * 40
                                                                 : c == 1 ? y * 60
                                                                          : 128; })},
              {17, ImageEntries(8, 8, "/DeviceRGB", 4),
               Samples(8, 4, 3, [](int x, int y, int c) { return (x * 37 + y * 91 + c * 53) & 0xFF; })}}));
    cases.push_back(Case(
        "images-masks",
        "0.9 0.9 0.6 rg 0 0 150 120 re f 0.7 0 0.3 rg q 48 0 0 48 6 66 cm /S Do Q "
        "q 48 0 0 48 60 66 cm /K Do Q q 48 0 0 48 6 6 cm /E Do Q q 48 0 0 48 60 6 cm /A Do Q "
        "0 0 1 rg q 24 0 0 48 114 66 cm /S Do Q",
        "/XObject << /S 10 0 R /K 11 0 R /E 12 0 R /A 13 0 R >>", "/MediaBox [0 0 150 120]", "",
        {{10, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1", Ring()},
         {11, ImageEntries(8, 8, "/DeviceRGB") + " /Mask [0 40 0 255 0 255]",
          Samples(8, 8, 3, [](int x, int y, int c) { return c == 0   ? (x + y) * 18
                                                            : c == 1 ? 200 - y * 20
                                                                     : 90; })},
         {12, ImageEntries(4, 4, "/DeviceRGB") + " /Mask 14 0 R", Samples(4, 4, 3, Gradient)},
         {13, ImageEntries(4, 4, "/DeviceRGB") + " /SMask 15 0 R", Samples(4, 4, 3, Gradient)},
         {14, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1", Ring()},
         {15, ImageEntries(4, 4, "/DeviceGray"),
          Samples(4, 4, 1, [](int x, int y, int) { return x * 85 + (y & 1) * 40; })}}));
    cases.push_back(
        Case("inline-images",
             "q 24 0 0 24 6 90 cm BI /W 4 /H 4 /CS /RGB /BPC 8 /F /AHx ID " + Hex(Samples(4, 4, 3, Gradient)) +
                 " EI Q q 48 0 0 48 36 66 cm 0 0.5 0 rg BI /IM true /W 8 /H 8 /F /AHx ID " + Hex(Ring()) +
                 " EI Q q 24 0 0 24 96 90 cm BI /W 2 /H 2 /CS [/I /RGB 1 <ff8000 0040ff>] /BPC 1 /F /AHx ID " +
                 Hex(std::string("\x40\x80", 2)) + " EI Q q 48 0 0 24 6 6 cm BI /W 4 /H 2 /CS /G /BPC 8 /D [1 0] ID " +
                 std::string("\x00\x40\x80\xc0\xff\xa0\x60\x20", 8) + " EI Q 0 0 1 RG 3 w 0 60 m 150 60 l S"));

    // Rules as TeX writes them through some drivers: a 1 x 1 image mask under
    // a matrix thinner than a pixel, turned upside down; a table's grid and
    // fraction bars at positions that fall between pixels.
    {
        std::string content = "0 g ";
        char text[160];
        for (int row = 0; row <= 6; ++row) {
            std::snprintf(text, sizeof text, "q 130.2 0 0 -.4 10.13 %.2f cm /R Do Q ", 110.17 - row * 15.3);
            content += text;
        }
        std::snprintf(text, sizeof text, "q 130.2 0 0 -.4 10.13 %.2f cm /R Do Q ", 110.17 - 1.2);
        content += text;
        for (int column = 0; column <= 5; ++column) {
            std::snprintf(text, sizeof text, "q .4 0 0 -91.8 %.2f 110.17 cm /S Do Q ", 10.13 + column * 26.04);
            content += text;
        }
        for (int bar = 0; bar < 5; ++bar) {
            std::snprintf(text, sizeof text, "q %.2f 0 0 -.48 %.2f %.2f cm /S Do Q ", 9.7 + bar * 1.3,
                          15.1 + bar * 26.04, 95.37 - bar * 15.3);
            content += text;
        }
        cases.push_back(Case("tex-rules-thin-masks", content, "/XObject << /R 10 0 R /S 11 0 R >>",
                             "/MediaBox [0 0 150 120]", "",
                             {{10,
                               "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true "
                               "/BitsPerComponent 1 /Decode [1 0]",
                               std::string("\xff", 1)},
                              {11,
                               "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true "
                               "/BitsPerComponent 1",
                               std::string("\x00", 1)}}));
    }

    // A fax page at 300 dpi drawn at 96: G4 data from libtiff's coder, one
    // page-sized image of 625 x 500 samples.
    if (!pw::test::FindTool("tiffcp").isEmpty()) {
        const std::vector<uint8_t> g4 = pw::test::EncodeWithTiffcp(FaxPage(625, 500), "g4");
        cases.push_back(Case("fax-300dpi", "q 150 0 0 120 0 0 cm /F Do Q", "/XObject << /F 10 0 R >>",
                             "/MediaBox [0 0 150 120]", "",
                             {{10,
                               ImageEntries(625, 500, "/DeviceGray", 1) +
                                   " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 625 /Rows 500 >>",
                               std::string(g4.begin(), g4.end())}}));
    }

    // Camera photos on a page: a 480 x 320 JPEG drawn at an eighth and then
    // larger (decoded again for the larger draw), a CMYK one and one with a
    // soft mask drawn smaller than their pixels, which the codec reduces.
    cases.push_back(
        Case("jpeg-photos-drawn-small",
             "0.9 g 0 0 150 120 re f q 30 0 0 20 6 94 cm /P Do Q q 84 0 0 56 60 58 cm /P Do Q "
             "q 48 0 0 32 6 6 cm /C Do Q q 48 0 0 32 80 6 cm /M Do Q",
             "/XObject << /P 10 0 R /C 11 0 R /M 12 0 R >>", "/MediaBox [0 0 150 120]", "",
             {{10, ImageEntries(480, 320, "/DeviceRGB") + " /Filter /DCTDecode", PhotoJPEG(480, 320, 3)},
              {11, ImageEntries(480, 320, "/DeviceCMYK") + " /Filter /DCTDecode", PhotoJPEG(480, 320, 4)},
              {12, ImageEntries(480, 320, "/DeviceGray") + " /Filter /DCTDecode /SMask 13 0 R", PhotoJPEG(480, 320, 1)},
              {13, ImageEntries(480, 320, "/DeviceGray"),
               Samples(480, 320, 1, [](int x, int y, int) { return (x * 255 / 479 + (y / 40) * 16) & 0xFF; })}}));

    // JPEG 2000 of four channels from opj_compress: colours and opacity. The
    // opacity is used where /SMaskInData asks for it and ignored under the
    // /DeviceRGB the dictionary gives. The readers differ on both: mutool
    // blends with the opacity whatever the dictionary says, pdftoppm ignores
    // it under /DeviceRGB and draws other colours under /SMaskInData.
    if (const std::string opaque = RGBAJPX(64, 48, true), translucent = RGBAJPX(64, 48, false);
        !opaque.empty() && !translucent.empty()) {
        const std::string entries = "/Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 8 "
                                    "/Filter /JPXDecode";
        const std::string background = "0 0.6 0 rg 0 0 150 120 re f 1 1 0.5 rg 75 0 75 120 re f ";
        cases.push_back(Case("jpx-rgba-opaque", background + "q 96 0 0 72 6 6 cm /J Do Q q 40 0 0 30 104 84 cm /J Do Q",
                             "/XObject << /J 10 0 R >>", "/MediaBox [0 0 150 120]", "",
                             {{10, entries + " /ColorSpace /DeviceRGB", opaque}}));
        cases.push_back(Case("jpx-rgba-devicergb", background + "q 96 0 0 72 6 6 cm /J Do Q",
                             "/XObject << /J 10 0 R >>", "/MediaBox [0 0 150 120]", "",
                             {{10, entries + " /ColorSpace /DeviceRGB", translucent}}));
        cases.push_back(Case("jpx-rgba-smaskindata", background + "q 96 0 0 72 6 6 cm /J Do Q",
                             "/XObject << /J 10 0 R >>", "/MediaBox [0 0 150 120]", "",
                             {{10, entries + " /SMaskInData 1", translucent}}));
    }

    // Optional content: what the default configuration turns off is hidden,
    // marked content, a form and an inline image alike.
    cases.push_back(Case(
        "optional-content",
        "/OC /On BDC 1 0 0 rg 6 60 40 50 re f EMC /OC /Off BDC 0 0 1 rg 50 60 40 50 re f "
        "q 24 0 0 24 96 60 cm BI /W 2 /H 2 /CS /G /BPC 8 ID " +
            std::string("\x00\x80\x80\x00", 4) +
            " EI Q EMC /Hid Do /Shown Do /OC /Off BDC /OC /On BDC 0 1 0 rg 6 6 40 40 re f EMC EMC "
            "/OC /Either BDC 0.5 g 100 6 40 40 re f EMC",
        "/Properties << /On 10 0 R /Off 11 0 R /Either 14 0 R >> /XObject << /Hid 12 0 R /Shown 13 0 R >>",
        "/MediaBox [0 0 150 120]", "",
        {{10, "<< /Type /OCG /Name (On) >>", std::nullopt},
         {11, "<< /Type /OCG /Name (Off) >>", std::nullopt},
         {12, "/Type /XObject /Subtype /Form /BBox [0 0 150 120] /OC 11 0 R", std::string("0 0 0 rg 0 0 150 20 re f")},
         {13, "/Type /XObject /Subtype /Form /BBox [0 0 150 120] /OC 10 0 R",
          std::string("0.6 0.3 0 rg 50 6 40 40 re f")},
         {14, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AnyOn >>", std::nullopt}}));
    cases.back().CatalogEntries = "/OCProperties << /OCGs [10 0 R 11 0 R] /D << /ON [10 0 R] /OFF [11 0 R] >> >>";

    // Annotations draw their normal appearance, with its /Matrix, fitted to
    // the rectangle; a hidden one draws nothing.
    cases.push_back(
        Case("annotations", "0.9 g 0 0 150 120 re f", "", "/MediaBox [0 0 150 120] /Annots [10 0 R 11 0 R 12 0 R]", "",
             {{10, "<< /Type /Annot /Subtype /Square /Rect [10 10 70 60] /F 4 /AP << /N 20 0 R >> >>", std::nullopt},
              {11, "<< /Type /Annot /Subtype /Stamp /Rect [80 20 140 110] /F 4 /AP << /N 21 0 R >> >>", std::nullopt},
              {12, "<< /Type /Annot /Subtype /Square /Rect [0 0 150 120] /F 2 /AP << /N 20 0 R >> >>", std::nullopt},
              {20, "/Type /XObject /Subtype /Form /BBox [0 0 60 50]",
               std::string("1 0 0 RG 4 w 2 2 56 46 re S 0 0 1 rg 15 15 30 20 re f")},
              {21, "/Type /XObject /Subtype /Form /BBox [0 0 90 60] /Matrix [0 1 -1 0 60 0]",
               std::string("0 0.5 0 rg 0 0 90 60 re f 1 g 10 10 m 80 10 l 45 50 l f")}}));

    // Text in every rendering mode in every kind of font, and on rotated and
    // cropped pages; the clip modes fill a band through the clip.
    const TEmbeddedTestFonts& fonts = EmbeddedTestFonts();
    if (fonts.Usable) {
        const std::string resources = "/Font << " + fonts.Resources + " >>";
        for (const std::string& font : fonts.Names) {
            std::string content = "0.6 w\n";
            for (int mode = 0; mode < 8; ++mode) {
                const int y = 112 - mode * 14;
                content += "q 0.1 0.1 0.4 rg 0.5 0 0 RG BT /" + font + " 12 Tf " + std::to_string(mode) + " Tr 6 " +
                           std::to_string(y) + " Td " + fonts.Shown(font, "Quick brown fox") + " Tj ET";
                if (mode >= 4)
                    content += " 0 0.6 0.3 rg 0 " + std::to_string(y - 4) + " 150 16 re f";
                content += " Q\n";
            }
            cases.push_back(
                Case("text-modes-" + font, content, resources, "/MediaBox [0 0 150 124]", "", fonts.Objects));
            // pdftoppm and mutool draw the missing /Arial as Helvetica, with
            // URW's Nimbus Sans, where the renderer draws the installed
            // Arial, Liberation Sans. Its capitals are 0.688 em high against
            // 0.729 and its bars sit lower, so at 12 points its ink lies 0.13
            // to 0.25 points below theirs, though on its own outline
            // (TextPixelTest). The other design keeps the row 2 dB short of
            // their bounds; with Nimbus Sans as the installed Arial the row
            // agrees as the embedded ones do.
            if (font == "Sub")
                cases.back().Shortfall = 3;
        }
        // A filled text field and a FreeText note: their appearances' text
        // is drawn with the fonts of their own resources.
        std::vector<TRenderObject> filled = fonts.Objects;
        filled.push_back({40,
                          "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled field) /F 4 "
                          "/Rect [12 66 141 96] /P 3 0 R /AP << /N 42 0 R >> >>",
                          std::nullopt});
        filled.push_back({41,
                          "<< /Type /Annot /Subtype /FreeText /Contents (A note) /F 4 /Rect [18 9 129 48] "
                          "/DA (0 g /TT 11 Tf) /AP << /N 43 0 R >> >>",
                          std::nullopt});
        filled.push_back(
            {42, "/Type /XObject /Subtype /Form /BBox [0 0 129 30] /Resources << /Font << /T1 11 0 R >> >>",
             std::string("1 1 0.85 rg 0 0 129 30 re f 0 0 0.5 rg 0 0 129 30 re 1.5 1.5 126 27 re f* "
                         "/Tx BMC q 2 2 126 26 re W n BT 0 g /T1 14 Tf 4 9 Td (Filled field) Tj ET Q EMC")});
        filled.push_back({43,
                          "/Type /XObject /Subtype /Form /BBox [0 0 111 39] /Resources << /Font << /TT 10 0 R >> >>",
                          std::string("1 0.9 0.6 rg 0 0 111 39 re f 0.6 0 0 RG 1.5 w 0.75 0.75 109.5 37.5 re S "
                                      "BT 0.2 0 0 rg /TT 11 Tf 6 24 Td (A note:) Tj 0 -14 Td (Quick fox) Tj ET")});
        cases.push_back(Case("annotation-text", "0.9 g 0 0 150 120 re f", "",
                             "/MediaBox [0 0 150 120] /Annots [40 0 R 41 0 R]", "", filled));
        cases.back().CatalogEntries = "/AcroForm << /Fields [40 0 R] /DA (/T1 0 Tf 0 g) >>";

        const std::string text = std::string(Marks) + " BT /TT 11 Tf 10 90 Td (Quick brown) Tj /CF 11 Tf 0 -20 Td " +
                                 "(fox jumps) Tj /CID 11 Tf 0 -20 Td " + fonts.Shown("CID", "over it") + " Tj ET";
        const std::pair<const char*, const char*> pages[] = {
            {"text-rotate-90", "/MediaBox [0 0 150 120] /Rotate 90"},
            {"text-rotate-270", "/MediaBox [0 0 150 120] /Rotate 270"},
            {"text-cropped", "/MediaBox [0 0 150 120] /CropBox [30 15 120 105]"},
            {"text-cropped-rotated", "/MediaBox [0 0 150 120] /CropBox [30 15 120 105] /Rotate 180"}};
        for (const auto& [name, page] : pages)
            cases.push_back(Case(name, text, resources, page, "", fonts.Objects));

        // Identity-H codes are two bytes even where the ToUnicode map's
        // code space is written with one-byte codes.
        std::vector<TRenderObject> objects = fonts.Objects;
        std::string toUnicode = "1 begincodespacerange <00> <FF> endcodespacerange\n95 beginbfchar\n";
        for (int code = 32; code < 127; ++code) {
            char line[32];
            std::snprintf(line, sizeof line, "<%04X> <%04X>\n", fonts.CIDGlyphs[std::size_t(code)], code);
            toUnicode += line;
        }
        objects.push_back({40,
                           "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                           "/DescendantFonts [23 0 R] /ToUnicode 41 0 R >>",
                           std::nullopt});
        objects.push_back({41, "", toUnicode + "endbfchar"});
        cases.push_back(Case("text-identity-h-one-byte-tounicode",
                             "0.1 0.1 0.4 rg BT /OB 14 Tf 6 90 Td " + fonts.Shown("CID", "ABCDE quick") +
                                 " Tj 0 -30 Td " + fonts.Shown("CID", "brown fox") + " Tj ET",
                             "/Font << /OB 40 0 R >>", "/MediaBox [0 0 150 120]", "", objects));
    }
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
        // The same page at another resolution seeds nothing new, and pages
        // that carry whole installed fonts are too large for a seed.
        if (renderCase.Resolution == 96 && pdf.size() <= 64 * 1024)
            WriteFuzzSeed("pdf/render", "fuzz_pdf_page_render", renderCase.Name + ".pdf", pdf);
        const TRenderComparison comparison =
            CompareRenders(pdf, renderCase.Name, FFolder.Path(), renderCase.Resolution);
        EXPECT_TRUE(comparison.Agrees(renderCase.Shortfall)) << renderCase.Name << ": " << comparison.Describe();
        if (std::getenv("PW_RENDER_COMPARE_KEEP"))
            std::printf("%-24s %s\n", renderCase.Name.c_str(), comparison.Describe().c_str());
    }
}

// Pages that other programs wrote in the shapes the rows above make by
// hand: Ghostscript's rules as 1 x 1 inline image masks under matrices
// thinner than a pixel, made from PostScript imagemask rules by ps2pdf, a
// cover page's gradient of thin stripes through ps2pdf, a 300-dpi G4 fax
// page through tiffcp and tiff2pdf, and filled form fields whose
// appearances qpdf generated.
TEST_F(RenderComparisonTest, OtherProducersPagesAgreeWithPopplerAndMuPDF)
{
    const std::filesystem::path folder = FFolder.Path();
    std::vector<TProducedPage> pages;

    const std::filesystem::path rules = folder / "rules.ps";
    WriteBytes(rules, "%!PS\n<< /PageSize [150 120] >> setpagedevice\n"
                      "/rule { gsave translate scale 1 1 true [1 0 0 -1 0 1] {<ff>} imagemask grestore } def\n"
                      "0 setgray\n"
                      "0 1 6 { /r exch def 130.2 0.4 10.13 110.17 r 15.3 mul sub rule } for\n"
                      "0 1 5 { /c exch def 0.4 91.8 10.13 c 26.04 mul add 18.37 rule } for\n"
                      "0 1 4 { /b exch def 9.7 b 1.3 mul add 0.48 15.1 b 26.04 mul add 95.37 b 15.3 mul sub rule } "
                      "for\nshowpage\n");
    pages.push_back({"ps2pdf-thin-mask-rules", Produced("SOURCE_DATE_EPOCH=1577836800 ps2pdf " + Quoted(rules) + " " +
                                                            Quoted(folder / "rules.pdf"),
                                                        folder / "rules.pdf")});

    // A cover page as dvips and ps2pdf make PSTricks' gradients: 205 stripes
    // 0.584 points high, edge to edge, from DeviceCMYK black to white, with a
    // title, its rule and two lines of text. The stripes and rules alone are
    // pdftoppm's to 94 dB; the glyphs' edges, white on grey, keep the page
    // 0.6 dB further from mutool than pdftoppm is.
    const std::filesystem::path cover = folder / "cover.ps";
    WriteBytes(cover, "%!PS\n<< /PageSize [150 120] >> setpagedevice\n"
                      "0 1 204 { /i exch def 0 0 0 1 i 204 div sub setcmykcolor 0 i 0.584 mul 150 0.584 rectfill } "
                      "for\n1 setgray /Helvetica-Bold findfont 15 scalefont setfont 12 30 moveto (Stripe Report) show\n"
                      "12 25 110 0.4 rectfill\n"
                      "/Times-Roman findfont 9 scalefont setfont 12 14 moveto (A gradient of 205 stripes) show\n"
                      "0 setgray /Times-Italic findfont 8 scalefont setfont 12 104 moveto (Vol. 3, made with dvips) "
                      "show\n12 100 110 0.1 rectfill\nshowpage\n");
    pages.push_back(
        {"ps2pdf-stripe-gradient-cover",
         Produced("SOURCE_DATE_EPOCH=1577836800 ps2pdf " + Quoted(cover) + " " + Quoted(folder / "cover.pdf"),
                  folder / "cover.pdf"),
         0.5});

    const std::filesystem::path plain = folder / "fax.tif", g4 = folder / "fax-g4.tif";
    const QByteArray tiff = WriteTiff(FaxPage(625, 500));
    WriteBytes(plain, std::string(tiff.constData(), std::size_t(tiff.size())));
    pages.push_back({"tiff2pdf-fax-300dpi",
                     Produced("tiffcp -c g4 -r 500 " + Quoted(plain) + " " + Quoted(g4) + " && tiff2pdf -x 300 -y 300 -o " +
                                  Quoted(folder / "fax.pdf") + " " + Quoted(g4),
                              folder / "fax.pdf")});

    TRenderCase form;
    form.Name = "form";
    form.Content = "0.9 g 0 0 150 120 re f";
    form.PageEntries = "/MediaBox [0 0 150 120] /Annots [40 0 R 41 0 R]";
    form.CatalogEntries = "/AcroForm << /Fields [40 0 R 41 0 R] /NeedAppearances true "
                          "/DR << /Font << /Helv 42 0 R >> >> /DA (/Helv 0 Tf 0 g) >>";
    form.Objects = {{40,
                     "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled field) /F 4 "
                     "/Rect [12 70 141 96] /P 3 0 R /DA (/Helv 14 Tf 0 0 0.5 rg) /MK << /BG [1 1 0.85] >> >>",
                     std::nullopt},
                    {41,
                     "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /V (Quick brown fox) /F 4 "
                     "/Rect [12 20 141 50] /P 3 0 R /DA (/Helv 12 Tf 0 g) >>",
                     std::nullopt},
                    {42, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                     std::nullopt}};
    WriteBytes(folder / "form.pdf", RenderCaseFile(form));
    pages.push_back({"qpdf-field-appearances",
                     Produced("qpdf --generate-appearances " + Quoted(folder / "form.pdf") + " " +
                                  Quoted(folder / "form-qpdf.pdf"),
                              folder / "form-qpdf.pdf")});

    for (const TProducedPage& page : pages) {
        ASSERT_FALSE(page.Pdf.empty()) << page.Name << ": the other program made no file";
        const TRenderComparison comparison = CompareRenders(page.Pdf, page.Name, folder);
        EXPECT_TRUE(comparison.Agrees(page.Shortfall)) << page.Name << ": " << comparison.Describe();
        if (std::getenv("PW_RENDER_COMPARE_KEEP"))
            std::printf("%-24s %s\n", page.Name.c_str(), comparison.Describe().c_str());
    }
}

// Japanese text in HeiseiKakuGo-W5, not embedded, as older Acrobat and
// Japanese TeX set-ups leave it: full-width kanji and kana, proportional and
// half-width Latin, half-width katakana. The renderer draws it with the
// Gothic font that fontconfig finds for Japanese, as pdftoppm does; mutool
// draws a serif face of its own, so only pdftoppm is held to.
TEST_F(RenderComparisonTest, TheJapaneseStandInAgreesWithPoppler)
{
    auto cids = [](std::initializer_list<int> list) {
        std::string hex = "<";
        for (const int cid : list) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%04X", cid);
            hex += digits;
        }
        return hex + ">";
    };
    TRenderCase page;
    page.Name = "japanese-stand-in";
    page.PageEntries = "/MediaBox [0 0 200 120]";
    page.Resources = "/Font << /F1 10 0 R >>";
    // 日本語のテキスト; ABC abc Wi; ＡＢＣ in half width, ｶﾀｶﾅ, 漢字、。
    page.Content = "BT /F1 20 Tf 10 95 Td " + cids({3284, 3722, 1952, 887, 962, 937, 949, 964}) + " Tj 0 -30 Td " +
                   cids({34, 35, 36, 1, 66, 67, 68, 1, 56, 74}) + " Tj 0 -30 Td " +
                   cids({264, 265, 266, 348, 358, 348, 363, 1533, 2248, 634, 635}) + " Tj ET";
    page.Objects = {
        {10,
         "<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiKakuGo-W5-Identity-H /Encoding /Identity-H "
         "/DescendantFonts [11 0 R] >>",
         std::nullopt},
        {11,
         "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiKakuGo-W5 /CIDSystemInfo << /Registry (Adobe) "
         "/Ordering (Japan1) /Supplement 2 >> /FontDescriptor 12 0 R /DW 1000 "
         "/W [1 [270] 34 [637 659 660] 56 [900] 66 [550 580 520] 74 [270] 231 632 500] >>",
         std::nullopt},
        {12,
         "<< /Type /FontDescriptor /FontName /HeiseiKakuGo-W5 /Flags 4 /FontBBox [-92 -250 1010 922] "
         "/ItalicAngle 0 /Ascent 752 /Descent -221 /CapHeight 737 /StemV 114 >>",
         std::nullopt}};
    const TRenderComparison comparison = CompareRenders(RenderCaseFile(page), page.Name, FFolder.Path());
    ASSERT_TRUE(comparison.Rendered) << comparison.Failure;
    EXPECT_GE(comparison.OursPoppler, TRenderComparison::Threshold) << comparison.Describe();
}

} // namespace
} // namespace pw::test
