// Pages of text in embedded TrueType, Type 1, CFF, composite (Identity-H)
// and Type 3 fonts and a substituted one, rendered in the fill, stroke,
// fill-and-stroke and clip modes; compared with pdftoppm where it is
// installed, between glyph masks and outlines, and between threads.

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFTestFiles.h"
#include "pdf/fonts/LeafPDFTrueTypeParser.h"
#include "pdf/render/PDFGlyphCache.h"
#include "pdf/render/PDFRenderer.h"
#include "support/FuzzSeed.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pw::pdf {
namespace {

using namespace pw::test;

const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string LiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const std::string UrwType1 = "/usr/share/fonts/type1/urw-base35/";
const std::string UrwOpenType = "/usr/share/fonts/opentype/urw-base35/";

const std::string Sample = "Quick brown fox jumps";
// Page of 360 x 360 points: 480 x 480 pixels at 96 dpi.
constexpr int PageSide = 360;
constexpr int LineHeight = 14;

std::string Hex4(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// Widths of the letters and the space by glyph name, in thousandths of the em.
using TWidthsByName = std::map<std::string, double>;

TWidthsByName AfmWidths(const std::string& path)
{
    TWidthsByName widths;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) != 0)
            continue;
        std::istringstream fields(line);
        std::string token, name;
        double width = 0;
        while (fields >> token) {
            if (token == "WX")
                fields >> width;
            else if (token == "N")
                fields >> name;
        }
        widths[name] = width;
    }
    return widths;
}

std::string GlyphName(char c)
{
    return c == ' ' ? "space" : std::string(1, c);
}

// /FirstChar 32 to /LastChar 122 for WinAnsi letters and the space.
std::string SimpleWidths(const std::function<double(const std::string&)>& width)
{
    std::string text = "/FirstChar 32 /LastChar 122 /Widths [";
    for (int code = 32; code <= 122; ++code) {
        const bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || code == ' ';
        text += " " + std::to_string(letter ? int(std::lround(width(GlyphName(char(code))))) : 0);
    }
    return text + " ]";
}

std::string Zeros(int count)
{
    std::string zeros;
    for (int i = 0; i < count; ++i)
        zeros += " 0";
    return zeros;
}

struct TTextFile {
    std::string Bytes;
    bool Usable = false;
};

// The fonts are installed files, embedded as a producer would embed them.
TTextFile BuildTextFile()
{
    TTextFile result;
    const std::string trueType = ReadBytes(DejaVuSans);
    const std::string type1 = ReadBytes(UrwType1 + "NimbusSans-Regular.t1");
    const std::string openType = ReadBytes(UrwOpenType + "NimbusRoman-Regular.otf");
    const std::string liberation = ReadBytes(LiberationSans);
    if (trueType.empty() || type1.empty() || openType.empty() || liberation.empty())
        return result;
    TPDFTrueTypeParser dejaVu;
    dejaVu.LoadFromString(trueType);
    TPDFTrueTypeParser substitute;
    substitute.LoadFromString(liberation);
    const TWidthsByName sans = AfmWidths(UrwType1 + "NimbusSans-Regular.afm");
    const TWidthsByName roman = AfmWidths(UrwType1 + "NimbusRoman-Regular.afm");
    const auto byName = [](const TWidthsByName& table) {
        return [&table](const std::string& name) {
            auto found = table.find(name);
            return found == table.end() ? 0.0 : found->second;
        };
    };
    const auto advance = [](const TPDFTrueTypeParser& parser) {
        return [&parser](const std::string& name) { return double(parser.GetAdvance(parser.GlyphIndexOfName(name))); };
    };

    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 360 360] /Contents 4 0 R /Resources << /Font << "
                   "/TT 10 0 R /T1 11 0 R /CF 12 0 R /CID 13 0 R /T3 14 0 R /Sub 15 0 R >> >> >>");

    // The lines: every font in modes 0, 1, 2 and 7 (the clip filled in grey).
    const std::vector<std::string> fonts = {"TT", "T1", "CF", "CID", "T3", "Sub"};
    std::string content = "1 w\n";
    int line = 0;
    for (const std::string& font : fonts) {
        std::string shown = "(" + Sample + ")";
        if (font == "CID") {
            shown = "<";
            for (char c : Sample)
                shown += Hex4(dejaVu.GlyphIndexOfName(GlyphName(c)));
            shown += ">";
        } else if (font == "T3") {
            shown = "(ab ba abba)";
        }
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

    file.Object(10, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans " + SimpleWidths(advance(dejaVu)) +
                        " /Encoding /WinAnsiEncoding /FontDescriptor 20 0 R >>");
    file.Object(20, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                    "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 30 0 R >>");
    file.Stream(30, trueType, "/Length1 " + std::to_string(trueType.size()));

    const std::size_t eexec = type1.find("eexec") + 6;
    std::size_t end = type1.rfind("cleartomark");
    while (end > eexec && (type1[end - 1] == '0' || type1[end - 1] == '\r' || type1[end - 1] == '\n'))
        --end;
    file.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular " + SimpleWidths(byName(sans)) +
                        " /Encoding /WinAnsiEncoding /FontDescriptor 21 0 R >>");
    file.Object(21, "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-200 -300 1200 1000] "
                    "/ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 /StemV 80 /FontFile 31 0 R >>");
    file.Stream(31, type1,
                "/Length1 " + std::to_string(eexec) + " /Length2 " + std::to_string(end - eexec) + " /Length3 " +
                    std::to_string(type1.size() - end));

    file.Object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular " + SimpleWidths(byName(roman)) +
                        " /Encoding /WinAnsiEncoding /FontDescriptor 22 0 R >>");
    file.Object(22, "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags 34 /FontBBox [-200 -300 1200 1000] "
                    "/ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 662 /StemV 80 /FontFile3 32 0 R >>");
    file.Stream(32, openType, "/Subtype /OpenType");

    std::string cidWidths = "[";
    for (char c : std::string("abcdefghijklmnopqrstuvwxyzQ ")) {
        const int glyph = dejaVu.GlyphIndexOfName(GlyphName(c));
        cidWidths += " " + std::to_string(glyph) + " [" + std::to_string(dejaVu.GetAdvance(glyph)) + "]";
    }
    file.Object(13, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                    "/DescendantFonts [23 0 R] >>");
    file.Object(23, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 20 0 R /CIDToGIDMap /Identity /DW 1000 "
                    "/W " +
                        cidWidths + " ] >>");

    // A box (filled with the show operator's colour, d1) and a triangle in a colour of its own (d0).
    file.Object(14, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 600 700] "
                    "/FirstChar 32 /LastChar 98 /Widths [300" +
                        Zeros(64) +
                        " 600 650] /Encoding << /Differences [97 /a /b] >> "
                        "/CharProcs << /a 24 0 R /b 25 0 R >> /Resources << >> >>");
    file.Stream(24, "600 0 50 0 550 700 d1 50 0 500 700 re f");
    file.Stream(25, "650 0 d0 0.5 g 50 0 m 600 0 l 325 700 l h f");

    file.Object(15, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial " + SimpleWidths(advance(substitute)) +
                        " /Encoding /WinAnsiEncoding /FontDescriptor 26 0 R >>");
    file.Object(26, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 1040] "
                    "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>");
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
