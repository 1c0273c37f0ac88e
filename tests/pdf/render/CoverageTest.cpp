/*
 * Checks the coverage rasterizer, the dash cutter and the canvas against exact areas and against
 * Qt's anti-aliased painter. Rasterize feeds closed figures edge by edge into
 * TPDFCoverageRasterizer through Begin, AddLine and Sweep, and collects one coverage value from 0
 * to 255 per pixel. QtCoverage fills the same figures into a one-byte image so the two grids can
 * be compared level by level. Pieces splits a dashed QPainterPath back into its dashes at each
 * move, summing their lengths and counting their segments, and the dash tests compare that with
 * positions worked out by hand. The last test paints a star through TPDFPicasso, with and without
 * a curved clip, and compares each colour channel with QPainter's result.
 */
#include "pdf/render/PDFCoverage.h"
#include "pdf/render/PDFDashPath.h"
#include "pdf/render/PDFPicasso.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace pw::pdf {
namespace {

// Coverage of every pixel of a width x height grid, row after row.
std::vector<int> Rasterize(const std::vector<std::vector<QPointF>>& figures, bool evenOdd, int width, int height)
{
    TPDFCoverageRasterizer rasterizer;
    std::vector<int> pixels(std::size_t(width * height), 0);
    for (int pass = 0; pass < 2; ++pass) { // the second pass shows the grid was left empty
        // The grid is cleared at the start of each pass, so the returned coverage comes from the
        // second pass alone; if Begin kept edges or rows from the first pass, they would show up
        // here as extra coverage.
        std::fill(pixels.begin(), pixels.end(), 0);
        rasterizer.Begin(width, height);
        for (const auto& figure : figures)
            for (std::size_t i = 0; i < figure.size(); ++i) {
                // The index wraps at the end, so each figure is closed from its last point back to
                // its first: four points give four edges.
                const QPointF a = figure[i], b = figure[(i + 1) % figure.size()];
                rasterizer.AddLine(a.x(), a.y(), b.x(), b.y());
            }
        int lastRow = -1;
        // Sweep reports one row at a time with a span [first, last) of its coverage array, and
        // rows must arrive in increasing order. Pixels outside every reported span stay 0.
        rasterizer.Sweep(evenOdd, [&](int y, const uint8_t* coverage, int first, int last) {
            EXPECT_GT(y, lastRow);
            lastRow = y;
            for (int x = first; x < last; ++x)
                pixels[std::size_t(y * width + x)] = coverage[x];
        });
    }
    return pixels;
}

// The same figures filled by Qt's anti-aliasing rasterizer, which also
// measures exact areas (to 1/256 of a pixel).
std::vector<int> QtCoverage(const std::vector<std::vector<QPointF>>& figures, bool evenOdd, int width, int height)
{
    // One byte per pixel, and the fill is opaque, so each byte is the covered area times 255, the
    // same scale Rasterize uses.
    QImage image(width, height, QImage::Format_Alpha8);
    image.fill(0);
    QPainterPath path;
    path.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const auto& figure : figures) {
        path.moveTo(figure[0]);
        for (std::size_t i = 1; i < figure.size(); ++i)
            path.lineTo(figure[i]);
        // Closing each subpath matches the wrapped edge that Rasterize adds.
        path.closeSubpath();
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, QColor(0, 0, 0, 255));
    painter.end();
    std::vector<int> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(image.constScanLine(y)[x]);
    return pixels;
}

TEST(CoverageRasterizer, ARectangleCoversEachPixelByItsOverlap)
{
    // The rectangle spans x from 1.25 to 3.75 and y from 1.5 to 3.5, so it cuts through the pixels
    // on every side.
    const auto pixels = Rasterize({{{1.25, 1.5}, {3.75, 1.5}, {3.75, 3.5}, {1.25, 3.5}}}, false, 5, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // Overlap of the pixel and the rectangle: pixel (1,1) gives w = 2 − 1.25 = 0.75 and h
            // = 2 − 1.5 = 0.5, so 0.375 × 255 ≈ 96; pixel (2,2) is fully inside and gives 255.
            const double w = std::max(0.0, std::min(x + 1.0, 3.75) - std::max(double(x), 1.25));
            const double h = std::max(0.0, std::min(y + 1.0, 3.5) - std::max(double(y), 1.5));
            EXPECT_NEAR(pixels[std::size_t(y * 5 + x)], w * h * 255, 1) << x << "," << y;
        }
}

TEST(CoverageRasterizer, ShapesAgreeWithQtsExactAreaRasterizer)
{
    struct TCase {
        std::string Name;
        std::vector<std::vector<QPointF>> Figures;
    };
    std::vector<TCase> cases = {
        {"triangle", {{{2.3, 1.1}, {27.6, 9.4}, {6.2, 18.7}}}},
        {"near-horizontal edge", {{{0.5, 5.2}, {29.5, 6.1}, {29.5, 12}, {0.5, 12}}}},
        {"star, overlapping itself", {{{15, 1}, {21, 19}, {5, 7}, {25, 7}, {9, 19}}}},
        {"ring of two opposite figures", {{{2, 2}, {28, 2}, {28, 18}, {2, 18}}, {{8, 6}, {8, 14}, {22, 14}, {22, 6}}}},
        {"two figures the same way", {{{2, 2}, {20, 2}, {20, 15}, {2, 15}}, {{10, 6}, {28, 6}, {28, 18}, {10, 18}}}},
        {"reaching out on every side", {{{-40, -7}, {75, 3.3}, {20.5, 45}, {-3.2, 12}}}},
        {"thin sliver", {{{1, 10}, {29, 10.2}, {29, 10.4}}}},
    };
    // A fixed seed gives the same random figures on every run. The y values are scaled by 0.7 to
    // fit the 20-row grid, so some points fall outside it.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-5, 35);
    for (int i = 0; i < 6; ++i) {
        std::vector<QPointF> figure;
        for (int k = 0; k < 9; ++k)
            figure.emplace_back(coordinate(random), coordinate(random) * 0.7);
        cases.push_back({"random nine-point figure " + std::to_string(i), {figure}});
    }
    // Each case is filled under both rules. The self-overlapping star and the two figures drawn
    // the same way come out differently under nonzero and even-odd.
    for (const TCase& c : cases)
        for (bool evenOdd : {false, true}) {
            const auto ours = Rasterize(c.Figures, evenOdd, 30, 20);
            const auto qt = QtCoverage(c.Figures, evenOdd, 30, 20);
            int worst = 0;
            long total = 0;
            for (std::size_t i = 0; i < ours.size(); ++i) {
                worst = std::max(worst, std::abs(ours[i] - qt[i]));
                total += ours[i];
            }
            // Up to 3 levels out of 255 may differ. The total shows that the shape is not empty in
            // both results.
            EXPECT_LE(worst, 3) << c.Name << (evenOdd ? " even-odd" : " nonzero");
            EXPECT_GT(total, 0) << c.Name;
        }
}

TEST(CoverageRasterizer, NonFiniteAndFlatEdgesAreIgnored)
{
    TPDFCoverageRasterizer rasterizer;
    rasterizer.Begin(4, 4);
    // A horizontal edge crosses no row, and the next two edges have a non-finite end; with all
    // three dropped, Sweep reports no row.
    rasterizer.AddLine(0, 1, 4, 1);
    rasterizer.AddLine(NAN, 0, 2, 3);
    rasterizer.AddLine(1, 0, INFINITY, 3);
    int rows = 0;
    rasterizer.Sweep(false, [&](int, const uint8_t*, int, int) { ++rows; });
    EXPECT_EQ(rows, 0);
}

// ---------------------------------------------------------------- dashes

struct TPiece {
    // Start is the move point, End the last point reached, Length the sum of the segment lengths
    // and Segments their count.
    QPointF Start, End;
    double Length = 0;
    int Segments = 0;
};

std::vector<TPiece> Pieces(const QPainterPath& dashes)
{
    std::vector<TPiece> pieces;
    QPointF current;
    // Qt stores a cubic as a CurveToElement followed by two data elements; the curve's end is two
    // elements on, and its second control point is at i − 1.
    for (int i = 0; i < dashes.elementCount(); ++i) {
        const QPainterPath::Element e = dashes.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            pieces.push_back({QPointF(e.x, e.y), QPointF(e.x, e.y), 0, 0});
            current = QPointF(e.x, e.y);
            continue;
        }
        QPointF end(e.x, e.y);
        if (e.type == QPainterPath::CurveToElement)
            end = dashes.elementAt(i += 2);
        // Each segment is measured on its own, starting from the current point.
        QPainterPath segment(current);
        if (e.type == QPainterPath::CurveToElement)
            segment.cubicTo(QPointF(e.x, e.y), dashes.elementAt(i - 1), end);
        else
            segment.lineTo(end);
        pieces.back().Length += segment.length();
        pieces.back().End = end;
        ++pieces.back().Segments;
        current = end;
    }
    return pieces;
}

TEST(DashPath, LinesAreCutWhereThePatternSays)
{
    struct TCase {
        std::string Name;
        std::vector<qreal> Lengths;
        qreal Phase;
        std::vector<std::pair<double, double>> Expected; // from, to along the line
    };
    // Period 3 on a 10-long line. With phase 0 the dashes are 0–2, 3–5, 6–8 and 9–10, the last cut
    // at the end of the line. Phase 1 starts one unit into the first dash, so it runs 0–1. Phase
    // 2.5 starts half a unit before the gap ends, so the first dash begins at 0.5. Phase −1 starts
    // in the gap, so the last dash ends at 9.
    const std::vector<TCase> cases = {
        {"plain", {2, 1}, 0, {{0, 2}, {3, 5}, {6, 8}, {9, 10}}},
        {"phase inside a dash", {2, 1}, 1, {{0, 1}, {2, 4}, {5, 7}, {8, 10}}},
        {"phase inside a gap", {2, 1}, 2.5, {{0.5, 2.5}, {3.5, 5.5}, {6.5, 8.5}, {9.5, 10}}},
        {"negative phase", {2, 1}, -1, {{1, 3}, {4, 6}, {7, 9}}},
        {"longer than the line", {20, 5}, 0, {{0, 10}}},
    };
    QPainterPath line(QPointF(0, 0));
    line.lineTo(10, 0);
    for (const TCase& c : cases) {
        TPDFDashOptions options;
        options.Lengths = c.Lengths;
        options.Phase = c.Phase;
        QPainterPath dashes;
        ASSERT_TRUE(DashPath(line, options, dashes)) << c.Name;
        const auto pieces = Pieces(dashes);
        ASSERT_EQ(pieces.size(), c.Expected.size()) << c.Name;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_NEAR(pieces[i].Start.x(), c.Expected[i].first, 1e-9) << c.Name << " " << i;
            EXPECT_NEAR(pieces[i].End.x(), c.Expected[i].second, 1e-9) << c.Name << " " << i;
        }
    }
}

TEST(DashPath, AClosedFigureJoinsTheDashOverItsStartAndEachFigureRestarts)
{
    // A 10 x 10 square: 40 long; dashes of 8 and gaps of 4 are on at both ends.
    QPainterPath square(QPointF(0, 0));
    square.lineTo(10, 0);
    square.lineTo(10, 10);
    square.lineTo(0, 10);
    square.closeSubpath();
    TPDFDashOptions options;
    options.Lengths = {8, 4};
    QPainterPath dashes;
    ASSERT_TRUE(DashPath(square, options, dashes));
    auto pieces = Pieces(dashes);
    // Dashes fall at 0–8, 12–20, 24–32 and 36–40. On a closed figure the last one joins the first,
    // which leaves three pieces of 12, 8 and 8. 36 along the square is (0, 4) on its left side,
    // and the corner at (0, 0) makes two segments.
    ASSERT_EQ(pieces.size(), 3u);
    // The first dash runs from 36 along the figure round the corner at its start to 8.
    EXPECT_NEAR(pieces[0].Length, 12, 1e-9);
    EXPECT_EQ(pieces[0].Start, QPointF(0, 4));
    EXPECT_EQ(pieces[0].End, QPointF(8, 0));
    EXPECT_EQ(pieces[0].Segments, 2);

    // An open figure of the same points keeps both ends as caps; a second
    // figure starts the pattern again.
    QPainterPath open(QPointF(0, 0));
    open.lineTo(10, 0);
    open.lineTo(10, 10);
    open.lineTo(0, 10);
    open.lineTo(0, 3);
    open.moveTo(20, 0);
    open.lineTo(30, 0);
    ASSERT_TRUE(DashPath(open, options, dashes));
    pieces = Pieces(dashes);
    // The open figure is 37 long: dashes 0–8, 12–20, 24–32 and 36–37, the last ending at (0, 3).
    // The 10-long second figure starts again at 0 and gives 20 to 28.
    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_EQ(pieces[3].End, QPointF(0, 3));
    EXPECT_EQ(pieces[4].Start, QPointF(20, 0));
    EXPECT_EQ(pieces[4].End, QPointF(28, 0));
}

TEST(DashPath, CurvesAreCutIntoPiecesOfTheirOwnCurve)
{
    QPainterPath curve(QPointF(0, 0));
    curve.cubicTo(40, 80, 120, -60, 160, 20);
    TPDFDashOptions options;
    options.Lengths = {15, 7};
    options.Phase = 3;
    options.Tolerance = 0.01;
    QPainterPath dashes;
    ASSERT_TRUE(DashPath(curve, options, dashes));
    const auto pieces = Pieces(dashes);
    ASSERT_GT(pieces.size(), 5u);
    double sum = 0;
    // The last piece is left out because the end of the curve may cut it short.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        // Whole dashes keep their length (the first is shortened by the phase).
        EXPECT_NEAR(pieces[i].Length, i == 0 ? 12 : 15, 0.05) << i;
        EXPECT_EQ(pieces[i].Segments, 1) << "a dash inside one curve is one curve";
        sum += pieces[i].Length;
    }
    // Every piece lies on the original curve.
    for (const TPiece& piece : pieces) {
        double nearest = 1e9;
        // Only each piece's end is checked, against 4001 sampled points of the curve.
        for (int k = 0; k <= 4000; ++k)
            nearest = std::min(nearest, QLineF(curve.pointAtPercent(k / 4000.0), piece.End).length());
        EXPECT_LT(nearest, 0.1);
    }
    // The dashes plus one gap of 7 between each pair of neighbours should add up to the curve's
    // length; the phase of 3 only shortens the first dash.
    EXPECT_NEAR(sum + pieces.back().Length + 7 * (pieces.size() - 1), curve.length(), 0.3);
}

TEST(DashPath, DotsLimitsAndUnusablePatterns)
{
    QPainterPath line(QPointF(0, 0));
    line.lineTo(10, 0);
    TPDFDashOptions options;
    // Zero-length dashes fall at 0, 5 and 10: three dots when they are kept, nothing otherwise.
    options.Lengths = {0, 5};
    QPainterPath dashes;
    ASSERT_TRUE(DashPath(line, options, dashes));
    EXPECT_TRUE(Pieces(dashes).empty()) << "zero-length dashes with butt caps leave nothing";
    options.KeepDots = true;
    ASSERT_TRUE(DashPath(line, options, dashes));
    const auto dots = Pieces(dashes);
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[1].Start, QPointF(5, 0));
    EXPECT_GT(dots[1].End.x(), 5) << "a dot follows the path's direction";

    // A period of 0.02 on a 10-long line needs 1000 boundaries, more than the limit of 100, so
    // DashPath fails.
    options.BoundaryLimit = 100;
    options.Lengths = {0.01, 0.01};
    EXPECT_FALSE(DashPath(line, options, dashes));
    options.BoundaryLimit = 1000000;
    // An empty pattern, all zeros, a single length, a negative length and NaN are each refused.
    for (const std::vector<qreal>& bad : std::vector<std::vector<qreal>>{{}, {0, 0}, {1}, {-1, 2}, {NAN, 1}}) {
        options.Lengths = bad;
        EXPECT_FALSE(DashPath(line, options, dashes));
    }
}

// The canvas fills by coverage where nothing clips and where a path clips;
// both give Qt's own pixels.
TEST(CoverageRasterizer, TheCanvasFillsAsThePainterDoesUnderAClip)
{
    const std::vector<QPointF> points = {{40, 3}, {62, 70}, {5, 25}, {75, 25}, {18, 70}};
    QPainterPath star(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i)
        star.lineTo(points[i]);
    star.closeSubpath();
    for (bool clipped : {false, true}) {
        QImage ours(80, 80, QImage::Format_RGB32), qt(80, 80, QImage::Format_RGB32);
        ours.fill(Qt::white);
        qt.fill(Qt::white);
        TPDFPicasso canvas;
        canvas.UseCanvas(ours);
        if (clipped) {
            canvas.BeginPath();
            canvas.MoveTo(10.5, 10.5);
            canvas.CurveTo(60, 0, 80, 40, 40, 75);
            canvas.ClosePath();
            // The clip is made from its own path, closed with EndPath, before the star is filled;
            // the Qt side sets the same curve with setClipPath.
            canvas.ClipPath(1);
            canvas.EndPath();
        }
        // The canvas is compared with QColor(0xC0, 0x40, 0x20), so red is the low byte of this
        // value. An alpha of 0.75 matches 191 on the Qt side, and the Qt star uses even-odd
        // filling.
        canvas.SetFillColor(0x2040C0);
        canvas.SetFillAlpha(0.75);
        canvas.SetFillMode(2);
        canvas.BeginPath();
        canvas.MoveTo(points[0].x(), points[0].y());
        for (std::size_t i = 1; i < points.size(); ++i)
            canvas.LineTo(points[i].x(), points[i].y());
        canvas.ClosePath();
        canvas.FillPath();
        canvas.End();

        QPainter painter(&qt);
        painter.setRenderHint(QPainter::Antialiasing);
        if (clipped) {
            QPainterPath clip(QPointF(10.5, 10.5));
            clip.cubicTo(60, 0, 80, 40, 40, 75);
            clip.closeSubpath();
            painter.setClipPath(clip);
        }
        star.setFillRule(Qt::OddEvenFill);
        painter.fillPath(star, QColor(0xC0, 0x40, 0x20, 191));
        painter.end();
        int worst = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                for (int shift : {0, 8, 16})
                    worst = std::max(
                        worst, std::abs(int((ours.pixel(x, y) >> shift) & 255) - int((qt.pixel(x, y) >> shift) & 255)));
        EXPECT_LE(worst, 3) << (clipped ? "clipped" : "unclipped");
    }
}

} // namespace
} // namespace pw::pdf
