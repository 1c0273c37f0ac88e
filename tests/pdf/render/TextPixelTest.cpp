// Pages of text in embedded TrueType, Type 1, CFF, composite (Identity-H)
// and Type 3 fonts and a substituted one, rendered in the fill, stroke,
// fill-and-stroke and clip modes; compared with pdftoppm where it is
// installed, between glyph masks and outlines, and between threads; and
// single glyphs' ink held to where their outlines put it.

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFTestFiles.h"
#include "pdf/fonts/InstalledFonts.h"
#include "pdf/fonts/LeafPDFTrueTypeParser.h"
#include "pdf/render/EmbeddedTestFonts.h"
#include "pdf/render/PDFGlyphCache.h"
#include "pdf/render/PDFRenderer.h"
#include "support/FuzzSeed.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pw::pdf {
namespace {

using namespace pw::test;

const std::string Sample = "Quick brown fox jumps";
// Page of 360 x 360 points: 480 x 480 pixels at 96 dpi.
constexpr int PageSide = 360;
constexpr int LineHeight = 14;

struct TTextFile {
    std::string Bytes;
    bool Usable = false;
};

// The fonts are installed files, embedded as a producer would embed them.
TTextFile BuildTextFile()
{
    TTextFile result;
    const TEmbeddedTestFonts& fonts = EmbeddedTestFonts();
    if (!fonts.Usable)
        return result;

    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 360 360] /Contents 4 0 R /Resources << /Font << " +
                       fonts.Resources + " >> >> >>");

    // The lines: every font in modes 0, 1, 2 and 7 (the clip filled in grey).
    std::string content = "1 w\n";
    int line = 0;
    for (const std::string& font : fonts.Names) {
        const std::string shown = fonts.Shown(font, Sample);
        for (int mode : {0, 1, 2, 7}) {
            const int y = PageSide - 20 - line * LineHeight;
            content += "q 0.2 g 0.45 G BT /" + font + " 12 Tf " + std::to_string(mode) + " Tr 12 " + std::to_string(y) +
                       " Td " + shown + " Tj ET";
            if (mode == 7)
                content += " 0.35 g 0 " + std::to_string(y - 4) + " 360 16 re f";
            content += " Q\n";
            ++line;
        }
    }
    // Filled text under a clip: its masks go through the painter's clip.
    content += "q 0 0 260 30 re W n 0.2 g BT /TT 12 Tf 200 12 Td (" + Sample + ") Tj ET Q\n";
    file.Stream(4, content);

    WriteRenderObjects(file, fonts.Objects);
    file.Finish("/Root 1 0 R");
    result.Bytes = std::move(file.Bytes);
    result.Usable = true;
    return result;
}

const TTextFile& TextFile()
{
    static const TTextFile file = BuildTextFile();
    return file;
}

// Renders page 1 of the file with a document, context and renderer of its own.
QImage RenderPage(const std::string& bytes, bool masks = true, std::size_t* cached = nullptr)
{
    TPDFDocument document;
    if (!document.LoadFromString(bytes))
        return {};
    TPDFRenderer renderer(document.Context());
    renderer.SetResolution(96);
    renderer.SetGlyphMasks(masks);
    renderer.SetPage(document.PageTree().GetPageDictionary(1));
    renderer.RenderPage();
    EXPECT_EQ(renderer.ErrorText(), "");
    if (cached)
        *cached = renderer.Glyphs().Count();
    return renderer.Bitmap().convertToFormat(QImage::Format_Grayscale8);
}

QImage Blurred(const QImage& gray)
{
    QImage out(gray.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < gray.height(); ++y)
        for (int x = 0; x < gray.width(); ++x) {
            int sum = 0, count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= gray.width() || sy >= gray.height())
                        continue;
                    sum += gray.constScanLine(sy)[sx];
                    ++count;
                }
            out.scanLine(y)[x] = uchar((sum + count / 2) / count);
        }
    return out;
}

double Psnr(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 0;
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const double d = double(a.constScanLine(y)[x]) - double(b.constScanLine(y)[x]);
            squares += d * d;
        }
    const double mse = squares / (double(a.width()) * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Dark pixels of a text line's band.
int InkInLine(const QImage& gray, int line)
{
    const double scale = 96.0 / 72;
    const int baseline = int((20 + line * LineHeight) * scale);
    int ink = 0;
    for (int y = std::max(0, baseline - 14); y < std::min(gray.height(), baseline + 4); ++y)
        for (int x = 0; x < gray.width(); ++x)
            ink += gray.constScanLine(y)[x] < 160;
    return ink;
}

TEST(TextPixelTest, EveryFontKindDrawsInEveryMode)
{
    const TTextFile& file = TextFile();
    if (!file.Usable)
        GTEST_SKIP() << "the installed DejaVu, URW and Liberation fonts are needed";
    std::size_t cached = 0;
    const QImage page = RenderPage(file.Bytes, true, &cached);
    ASSERT_EQ(page.size(), QSize(480, 480));
    const char* fonts[] = {"TrueType", "Type 1", "CFF", "Identity-H", "Type 3", "substitute"};
    const char* modes[] = {"fill", "stroke", "fill and stroke", "clip"};
    for (int line = 0; line < 24; ++line)
        EXPECT_GT(InkInLine(page, line), 60) << fonts[line / 4] << " in " << modes[line % 4];
    EXPECT_GT(cached, 20u) << "filled text comes from glyph masks";
    // The clipped line, from 200 points on, ends at the clip's edge at 260.
    int inside = 0, outside = 0;
    for (int y = 448; y < 468; ++y)
        for (int x = 266; x < 480; ++x)
            (x < 345 ? inside : outside) += x >= 345 && x < 349 ? 0 : page.constScanLine(y)[x] < 160;
    EXPECT_GT(inside, 60);
    EXPECT_EQ(outside, 0);
}

// A small page of every text operator and mode in a standard font and a
// Type 3 font whose glyph shows itself; it also seeds the page fuzz target.
TEST(TextPixelTest, EveryOperatorAndModeOnASmallPage)
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 120] /Contents 4 0 R /Resources << /Font << "
                   "/H 5 0 R /T 6 0 R >> /ExtGState << /G << /Font [5 0 R 9] >> >> >> >>");
    std::string content = "BT /H 10 Tf 12 TL 2 Tc 3 Tw 120 Tz 2 Ts 10 100 Td (Text in) Tj [(ke) -200 (rn) 50 (ing)] TJ "
                          "T* 1 Tr (stroked) ' 2 0 1 rg 4 2 (both ways) \" ET\n";
    for (int mode = 3; mode < 8; ++mode)
        content += "q BT /H 9 Tf " + std::to_string(mode) + " Tr " + std::to_string(10 + (mode - 3) * 38) +
                   " 60 Td (Mode) Tj ET 0.5 g 0 50 200 20 re f Q\n";
    content += "BT /G gs 1 0 0.2 1 10 30 Tm (Skewed) Tj /T 12 Tf 0 -16 Td (aca) Tj ET";
    file.Stream(4, content);
    file.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file.Object(6, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 600 600] "
                   "/FirstChar 97 /LastChar 99 /Widths [600 0 600] /Encoding << /Differences [97 /a /b /c] >> "
                   "/CharProcs << /a 7 0 R /c 8 0 R >> >>");
    file.Stream(7, "600 0 0 0 500 500 d1 0 0 500 500 re f");
    file.Stream(8, "600 0 d0 0 0 m 500 0 l 250 500 l f BT /T 1000 Tf (c) Tj ET");
    file.Finish("/Root 1 0 R");
    WriteFuzzSeed("pdf/render", "fuzz_pdf_page_render", "text.pdf", file.Bytes);

    TPDFDocument document;
    ASSERT_TRUE(document.LoadFromString(file.Bytes));
    TPDFRenderer renderer(document.Context());
    renderer.SetResolution(72);
    renderer.SetPage(document.PageTree().GetPageDictionary(1));
    renderer.RenderPage();
    EXPECT_EQ(renderer.ErrorText(), "");
    EXPECT_TRUE(HasWarning(document.Context(), "inside itself"));
    const QImage page = renderer.Bitmap().convertToFormat(QImage::Format_Grayscale8);
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            ink += page.constScanLine(y)[x] < 128;
    EXPECT_GT(ink, 300);
}

TEST(TextPixelTest, MatchesPdftoppm)
{
    const TTextFile& file = TextFile();
    if (!file.Usable)
        GTEST_SKIP() << "the installed DejaVu, URW and Liberation fonts are needed";
    if (RunCommand("pdftoppm -v") != 0)
        GTEST_SKIP() << "pdftoppm is not installed";
    TScratchFolder folder;
    WriteBytes(folder / "text.pdf", file.Bytes);
    ASSERT_EQ(
        RunCommand("pdftoppm -r 96 -gray -f 1 -l 1 " + Quoted(folder / "text.pdf") + " " + Quoted(folder / "oracle")),
        0);
    QImage oracle;
    for (const char* name : {"oracle-1.pgm", "oracle-01.pgm"})
        if (oracle.isNull())
            oracle.load(QString::fromStdString((folder / name).string()));
    ASSERT_FALSE(oracle.isNull());
    oracle = oracle.convertToFormat(QImage::Format_Grayscale8);
    const QImage page = RenderPage(file.Bytes);
    ASSERT_EQ(page.size(), oracle.size());
    const double psnr = Psnr(Blurred(page), Blurred(oracle));
    EXPECT_GE(psnr, 31.0);
    // Line by line, so that one font gone wrong shows (hinted TrueType
    // stems of pdftoppm keep its lines apart by a few dB).
    const QImage ours = Blurred(page), theirs = Blurred(oracle);
    for (int line = 0; line < 24; ++line) {
        const int top = int((20 + line * LineHeight) * 96.0 / 72) - 16;
        const QRect band(0, std::max(0, top), 480, 22);
        EXPECT_GE(Psnr(ours.copy(band), theirs.copy(band)), 26.0) << "line " << line;
    }
    std::printf("text page against pdftoppm: %.1f dB\n", psnr);
}

TEST(TextPixelTest, MasksAndOutlinesGiveNearlyTheSamePixels)
{
    const TTextFile& file = TextFile();
    if (!file.Usable)
        GTEST_SKIP() << "the installed DejaVu, URW and Liberation fonts are needed";
    const QImage masks = RenderPage(file.Bytes, true);
    const QImage outlines = RenderPage(file.Bytes, false);
    const double psnr = Psnr(masks, outlines);
    EXPECT_GE(psnr, 32.0);
    EXPECT_LT(psnr, 99) << "the two ways differ at least somewhere";
    std::printf("masks against outlines: %.1f dB\n", psnr);
}

// Where a glyph's ink should lie, in font units: the area centroid of its
// outline when that is made of straight edges only; none otherwise.
std::optional<QPointF> OutlineCentroid(const TPDFTrueTypeParser& font, const std::string& glyphName)
{
    const TTrueTypeGlyph glyph = font.GetGlyph(font.GlyphIndexOfName(glyphName));
    if (glyph.NumberOfContours <= 0)
        return std::nullopt;
    double area = 0, sumX = 0, sumY = 0;
    std::size_t first = 0;
    for (const uint16_t end : glyph.EndPoints) {
        for (std::size_t i = first; i <= end; ++i) {
            if (!(glyph.Flags[i] & 1))
                return std::nullopt;
            const std::size_t j = i == end ? first : i + 1;
            const double cross = double(glyph.X[i]) * glyph.Y[j] - double(glyph.X[j]) * glyph.Y[i];
            area += cross / 2;
            sumX += (glyph.X[i] + glyph.X[j]) * cross / 6;
            sumY += (glyph.Y[i] + glyph.Y[j]) * cross / 6;
        }
        first = std::size_t(end) + 1;
    }
    if (area == 0)
        return std::nullopt;
    return QPointF(sumX / area, sumY / area);
}

// The centroid of the ink in an area of a grey picture, in pixels from the picture's top-left corner.
QPointF InkCentroid(const QImage& gray, const QRect& area)
{
    double ink = 0, sumX = 0, sumY = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const double cover = 255 - gray.constScanLine(y)[x];
            ink += cover;
            sumX += cover * (x + 0.5);
            sumY += cover * (y + 0.5);
        }
    return ink > 0 ? QPointF(sumX / ink, sumY / ink) : QPointF(-1, -1);
}

// A glyph's ink lies where its outline does, from a mask at every
// sub-pixel position and from the outline itself, for an embedded TrueType
// font and for the installed font that stands in for /Arial: a baseline
// rounded, a mask placed a row off or an outline flipped about the wrong
// line moves it by a quarter pixel or more.
TEST(TextPixelTest, GlyphInkLiesWhereTheOutlineSays)
{
    const TEmbeddedTestFonts& fonts = EmbeddedTestFonts();
    if (!fonts.Usable)
        GTEST_SKIP() << "the installed DejaVu, URW and Liberation fonts are needed";
    TFontconfigFontSource installed;
    const std::pair<std::string, std::string> programs[] = {{"TT", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
                                                            {"Sub", installed.FindFontFile("Arial", false, false)}};
    // Rows of the page: a bar, a bar below the baseline, a capital.
    const std::pair<char, const char*> glyphs[] = {{'-', "hyphen"}, {'_', "underscore"}, {'H', "H"}};
    // Columns: origins a whole pixel, a quarter, 0.3, 0.55 and 0.9 of a pixel past the grid.
    const double fractions[] = {0, 0.25, 0.3, 0.55, 0.9};
    constexpr double Scale = 96.0 / 72;
    int measured = 0;
    for (const auto& [font, path] : programs) {
        TPDFTrueTypeParser program;
        program.LoadFromString(ReadBytes(path));
        const double em = program.UnitsPerEm();
        // 12 and 40 points come from masks unless they are turned off; 90
        // points (an em of 120 pixels) always from the outline.
        for (const double size : {12.0, 40.0, 90.0})
            for (const bool masks : {true, false}) {
                const bool fromMasks = masks && size * Scale <= TPDFGlyphCache::MaxMaskEm;
                // A mask's origin is rounded to the nearest step of a pixel.
                const auto placed = [fromMasks](double pixels) {
                    constexpr double Steps = TPDFGlyphCache::SubpixelSteps;
                    return fromMasks ? std::nearbyint(pixels * Steps) / Steps : pixels;
                };
                const int cellWidth = int(std::ceil(size * Scale)) + 8,
                          cellHeight = int(std::ceil(1.2 * size * Scale)) + 8;
                const int width = cellWidth * 5, height = cellHeight * 3;
                // A glyph's origin in pixels from the page's top-left corner.
                const auto origin = [&](int row, int column) {
                    return QPointF(column * cellWidth + 4 + fractions[column],
                                   row * cellHeight + std::round(0.9 * size * Scale) + fractions[column]);
                };
                std::string content = "0 g";
                for (int row = 0; row < 3; ++row)
                    for (int column = 0; column < 5; ++column) {
                        const double x = origin(row, column).x(), y = origin(row, column).y();
                        content += " BT /" + font + " " + std::to_string(size) + " Tf " + std::to_string(x / Scale) +
                                   " " + std::to_string((height - y) / Scale) + " Td (" + glyphs[row].first + ") Tj ET";
                    }
                TPDFFileBuilder file;
                file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
                file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
                file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width / Scale) + " " +
                                   std::to_string(height / Scale) + "] /Contents 4 0 R /Resources << /Font << " +
                                   fonts.Resources + " >> >> >>");
                file.Stream(4, content);
                WriteRenderObjects(file, fonts.Objects);
                file.Finish("/Root 1 0 R");
                const QImage page = RenderPage(file.Bytes, masks);
                ASSERT_EQ(page.size(), QSize(width, height));
                for (int row = 0; row < 3; ++row) {
                    const std::optional<QPointF> centroid = OutlineCentroid(program, glyphs[row].second);
                    if (!centroid)
                        continue;
                    for (int column = 0; column < 5; ++column) {
                        const QPointF ink =
                            InkCentroid(page, QRect(column * cellWidth, row * cellHeight, cellWidth, cellHeight));
                        const QPointF expected(placed(origin(row, column).x()) + centroid->x() / em * size * Scale,
                                               placed(origin(row, column).y()) - centroid->y() / em * size * Scale);
                        // The painter's anti-aliased edges move the ink of a bar
                        // little more than a pixel high by up to 0.08 pixels.
                        const std::string where = font + " '" + glyphs[row].first + "' at " +
                                                  std::to_string(int(size)) + " pt from " +
                                                  (fromMasks ? "masks" : "outlines") + ", " +
                                                  std::to_string(fractions[column]) + " px past the grid";
                        EXPECT_NEAR(ink.x(), expected.x(), 0.12) << where;
                        EXPECT_NEAR(ink.y(), expected.y(), 0.12) << where;
                        ++measured;
                    }
                }
            }
    }
    EXPECT_EQ(measured, 180) << "both fonts' bars and H have straight edges only";
}

TEST(TextPixelTest, TwoPagesAtOnceMatchOneAfterTheOther)
{
    const TTextFile& file = TextFile();
    if (!file.Usable)
        GTEST_SKIP() << "the installed DejaVu, URW and Liberation fonts are needed";
    const QImage alone = RenderPage(file.Bytes);
    QImage first, second;
    std::thread one([&] { first = RenderPage(file.Bytes); });
    std::thread two([&] { second = RenderPage(file.Bytes); });
    one.join();
    two.join();
    ASSERT_FALSE(alone.isNull());
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}

} // namespace
} // namespace pw::pdf
