// Rectangles along the pixel grid: a gradient drawn as hundreds of thin
// stripes laid edge to edge, as PostScript-era TeX, PSTricks and MetaPost
// draw one, keeps its grey instead of letting the page show at every
// shared edge; rules thinner than a pixel still draw.

#include "pdf/render/RenderComparison.h"

#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/render/PDFRenderer.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace pw::pdf {
namespace {

QImage RenderPage(const std::string& pageEntries, const std::string& content)
{
    pw::test::TRenderCase page;
    page.PageEntries = pageEntries;
    page.Content = content;
    TPDFContext context;
    TPDFDocument document(context);
    EXPECT_TRUE(document.LoadFromString(pw::test::RenderCaseFile(page)));
    TPDFRenderer renderer(context);
    renderer.SetResolution(96);
    renderer.SetPage(document.PageTree().GetPageDictionary(1));
    renderer.RenderPage();
    EXPECT_EQ(renderer.ErrorText(), "");
    return renderer.Bitmap().convertToFormat(QImage::Format_RGB32);
}

double MeanGrey(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (double(image.width()) * image.height());
}

// 300 stripes 0.584 points thick from black at the bottom (or the left) to
// white, each filled in the colour operator's own space; 0.778 pixels each
// at 96 dpi, so that nearly every stripe shares a pixel with the next.
std::string Stripes(const char* space, bool columns)
{
    std::string content;
    char text[96];
    for (int i = 0; i < 300; ++i) {
        const double light = i / 299.0, at = i * 0.584;
        if (std::string(space) == "k")
            std::snprintf(text, sizeof text, "0 0 0 %.4f k ", 1 - light);
        else if (std::string(space) == "rg")
            std::snprintf(text, sizeof text, "%.4f %.4f %.4f rg ", light, light, light);
        else
            std::snprintf(text, sizeof text, "%.4f g ", light);
        content += text;
        std::snprintf(text, sizeof text, columns ? "%.3f 0 0.584 150 re f\n" : "0 %.3f 150 0.584 re f\n", at);
        content += text;
    }
    return content;
}

// Mean greys (qGray) of the same pages from pdftoppm 22.12 and mutool 1.21
// at 96 dpi, measured once. pdftoppm moves a rectangle's edges to pixel
// boundaries and draws DeviceCMYK black as (35, 31, 32); mutool, without
// colour management, blends each stripe's edge pixels over the page and
// comes out lighter. A page is held to be no lighter than the lighter
// reader and no more than 6 levels darker than the darker one. Turned
// stripes keep their smooth edges, and with them some of the page between
// them, as both readers do: that page is held to within 1.5 levels of mutool.
TEST(RectangleFillTest, StripeGradientsKeepTheirGreyWithinTheReaders)
{
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    char turn[96];
    std::snprintf(turn, sizeof turn, "q %.5f %.5f %.5f %.5f 75 87.6 cm 1 0 0 1 -75 -87.6 cm ", c, s, -s, c);
    struct TStripePage {
        const char* Name;
        std::string PageEntries, Content;
        double Poppler, MuPDF, Lightest;
    };
    const TStripePage pages[] = {
        {"cmyk rows", "/MediaBox [0 0 150 175.2]", Stripes("k", false), 143.4, 148.2, 148.2},
        {"grey rows", "/MediaBox [0 0 150 175.2]", Stripes("g", false), 127.5, 148.2, 148.2},
        {"rgb rows", "/MediaBox [0 0 150 175.2]", Stripes("rg", false), 127.5, 148.2, 148.2},
        {"grey columns", "/MediaBox [0 0 175.2 150]", Stripes("g", true), 127.7, 148.6, 148.6},
        {"grey rows turned 30 degrees", "/MediaBox [0 0 150 175.2]", turn + Stripes("g", false) + "Q", 158.0, 168.6,
         170.1},
    };
    for (const TStripePage& page : pages) {
        SCOPED_TRACE(page.Name);
        const double mean = MeanGrey(RenderPage(page.PageEntries, page.Content));
        EXPECT_LE(mean, page.Lightest);
        EXPECT_GE(mean, std::min(page.Poppler, page.MuPDF) - 6);
    }
}

// Rules thinner than a pixel, at every place within a pixel row: each draws
// one row of pixels at full strength where edges on whole pixels would round
// it away, the row after the boundary its top rounds to, as pdftoppm places
// it (a row off, a table's rules in a Word file fall outside the render
// rule). A rule of whole pixels keeps its width.
TEST(RectangleFillTest, ThinRulesDrawOneFullRowWherePdftoppmDoes)
{
    struct TRule {
        double Thickness; // points; 0.75 point is one pixel at 96 dpi
        double Ink;       // pixels of black across the rule
    };
    for (const TRule& rule : {TRule{0.1, 1}, TRule{0.4, 1}, TRule{0.7, 1}, TRule{1.5, 2}}) {
        std::string content = "0 g ";
        char text[64];
        // Rule i's top lies i tenths of a pixel below the top of row 10 + 10 i.
        const auto top = [](int i) { return 10 + 10 * i + 0.1 * i; };
        for (int i = 0; i < 10; ++i) {
            std::snprintf(text, sizeof text, "10 %.4f 100 %.4f re f ", 120 - top(i) * 0.75 - rule.Thickness,
                          rule.Thickness);
            content += text;
        }
        const QImage page = RenderPage("/MediaBox [0 0 120 120]", content);
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(std::to_string(rule.Thickness) + " pt, rule " + std::to_string(i));
            double ink = 0;
            int darkest = 255, first = -1;
            for (int y = 10 * i + 5; y < 10 * i + 15; ++y) {
                const int grey = qGray(page.pixel(80, y));
                ink += (255 - grey) / 255.0;
                darkest = std::min(darkest, grey);
                if (first < 0 && grey < 128)
                    first = y;
            }
            EXPECT_NEAR(ink, rule.Ink, 0.01);
            EXPECT_EQ(darkest, 0);
            EXPECT_EQ(first, int(std::floor(top(i) + 0.5)));
        }
    }
}

} // namespace
} // namespace pw::pdf
