/*
 * Tests the matrix helpers, shape replay, and the TPDFPicasso painter drawing into a QImage that
 * is read back pixel by pixel. The path tests set state such as width, caps, joins, dashes, fill
 * mode or alpha, build a path with BeginPath, MoveTo, LineTo and ClosePath, and then call a
 * painting or clipping operator and End. Clip state is handled through shared handles from
 * SaveClip, which RestoreClip brings back. The image tests draw pictures through DrawGraphic,
 * which takes the corners that a picture's upper left, upper right and lower left land on. They
 * cover rules thinner than a pixel, averaging when a picture is drawn smaller, blending with and
 * without a clip, and unreadable streams.
 */
#include "pdf/document/PDFGenericShape.h"
#include "pdf/document/PDFMatrix.h"
#include "pdf/render/PDFPicasso.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace pw::pdf {
namespace {

// Multiplying into one of the inputs must give the same result as multiplying into a separate
// matrix.
TEST(MatrixTest, MultiplyInPlaceAndTransform)
{
    TPDFMatrix a{2, 0, 0, 3, 10, 20};
    const TPDFMatrix b{0, 1, -1, 0, 5, 7};
    TPDFMatrix expected;
    MatrixMultiply(expected, a, b);
    MatrixMultiply(a, a, b);
    EXPECT_DOUBLE_EQ(a.a, expected.a);
    EXPECT_DOUBLE_EQ(a.c, expected.c);
    EXPECT_DOUBLE_EQ(a.e, expected.e);
    // (1, 1) scaled, moved, then turned a quarter: (12, 23) -> (-23 + 5, 12 + 7).
    const TPDFPoint p = TransformPoint(a, {1, 1});
    EXPECT_DOUBLE_EQ(p.x, -18);
    EXPECT_DOUBLE_EQ(p.y, 19);
}

// Records what reaches it, passing everything on to the painter.
class TRecordingPicasso : public TPDFPicasso {
public:
    // Each override logs the call and then passes it to the base painter, so calls that the base
    // makes on itself are logged too.
    void MoveTo(double x, double y) override
    {
        Calls.push_back("M " + Text(x) + " " + Text(y));
        TPDFPicasso::MoveTo(x, y);
    }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        Calls.push_back("C " + Text(x1) + " " + Text(y1) + " " + Text(x2) + " " + Text(y2) + " " + Text(x3) + " " +
                        Text(y3));
        TPDFPicasso::CurveTo(x1, y1, x2, y2, x3, y3);
    }
    void QuadTo(double cx, double cy, double x, double y) override
    {
        Calls.push_back("Q " + Text(cx) + " " + Text(cy) + " " + Text(x) + " " + Text(y));
        TPDFPicasso::QuadTo(cx, cy, x, y);
    }
    // Rounds to thousandths and keeps the first five characters of std::to_string, so 2.0 becomes
    // "2.000"; a value with two digits before the point keeps only two decimals, such as "12.50".
    static std::string Text(double v) { return std::to_string(std::lround(v * 1000) / 1000.0).substr(0, 5); }
    std::vector<std::string> Calls;
};

// The quadratic from (0,0) through (3,3) to (6,0) becomes a cubic with controls (0,0) + 2/3·(3,3)
// = (2,2) and (6,0) + 2/3·(-3,3) = (4,2).
TEST(CanvasTest, QuadraticBecomesTheCubicAndShapesReplayUnchanged)
{
    TRecordingPicasso canvas;
    TPDFGenericShape shape;
    shape.MoveTo(0, 0);
    shape.QuadTo(3, 3, 6, 0);
    DrawShapeOnCanvas(canvas, shape, TPDFMatrix{});
    // The order shows that QuadTo reaches the override first, and the base then issues CurveTo.
    EXPECT_EQ(canvas.Calls, (std::vector<std::string>{"M 0.000 0.000", "Q 3.000 3.000 6.000 0.000",
                                                      "C 2.000 2.000 4.000 2.000 6.000 0.000"}));
    canvas.Calls.clear();
    // Scaling by 2 and moving by (1,0) sends the start point (0,0) to (1,0).
    DrawShapeOnCanvas(canvas, shape, TPDFMatrix{2, 0, 0, 2, 1, 0});
    EXPECT_EQ(canvas.Calls.front(), "M 1.000 0.000");
}

// Each test starts from a white 100 x 100 image; Dark and Light test grey levels below 64 and
// above 192.
class PaintTest : public ::testing::Test {
protected:
    PaintTest() : FImage(100, 100, QImage::Format_RGB32)
    {
        FImage.fill(Qt::white);
        FCanvas.UseCanvas(FImage);
    }
    bool Dark(int x, int y) { return qGray(FImage.pixel(x, y)) < 64; }
    bool Light(int x, int y) { return qGray(FImage.pixel(x, y)) > 192; }
    void Rectangle(double x0, double y0, double x1, double y1)
    {
        FCanvas.MoveTo(x0, y0);
        FCanvas.LineTo(x1, y0);
        FCanvas.LineTo(x1, y1);
        FCanvas.LineTo(x0, y1);
        FCanvas.ClosePath();
    }
    QImage FImage;
    TPDFPicasso FCanvas;
};

// 0.5 × 255 = 127.5 rounds to 128, and negative opacity clamps to 0.
TEST_F(PaintTest, FillAlphaHalfGivesByte128)
{
    EXPECT_EQ(TPDFPicasso::AlphaByte(0.5), 128);
    EXPECT_EQ(TPDFPicasso::AlphaByte(1.0), 255);
    EXPECT_EQ(TPDFPicasso::AlphaByte(-3), 0);
    FCanvas.SetFillAlpha(0.5);
    FCanvas.BeginPath();
    Rectangle(10, 10, 90, 90);
    FCanvas.FillPath();
    FCanvas.End();
    // White under black at 128/255.
    EXPECT_NEAR(qRed(FImage.pixel(50, 50)), 127, 1);
}

// The stroke runs right from (20,50) to (50,50) and then down to (50,80), so at width 10 it covers
// y 45 to 55. (17,50) lies 3 before the start and is reached by round and square caps; (16,46) is
// 5.66 from the start point, outside a round cap of radius 5 but inside a square one. The outer
// corner is (55,45): a miter reaches (54,46), but a round join does not, being 5.66 from (50,50).
// (53,47) is inside the round join at 4.24, but beyond the bevel line x − y = 5.
TEST_F(PaintTest, CapsAndJoins)
{
    struct TCase {
        int Cap, Join;
        double MiterLimit;
        bool CapSquareCorner, CapEnd, OuterMiterCorner, NearCorner;
    };
    // Lines 10 wide: cap points just before the start, join points at the outer corner.
    const TCase cases[] = {
        {0, 0, 10, false, false, true, true},    // butt, miter
        {1, 1, 10, false, true, false, true},    // round, round
        {2, 2, 10, true, true, false, false},    // square, bevel
        {0, 0, 1.3, false, false, false, false}, // a right angle needs 1.414: bevelled
        {0, 0, 1.5, false, false, true, true},
    };
    for (const TCase& c : cases) {
        FImage.fill(Qt::white);
        FCanvas.UseCanvas(FImage);
        FCanvas.SetLineWidth(10);
        FCanvas.SetLineCap(c.Cap);
        FCanvas.SetLineJoin(c.Join);
        FCanvas.SetMiterLimit(c.MiterLimit);
        FCanvas.BeginPath();
        FCanvas.MoveTo(20, 50);
        FCanvas.LineTo(50, 50);
        FCanvas.LineTo(50, 80);
        FCanvas.StrokePath();
        FCanvas.End();
        const std::string where = "cap " + std::to_string(c.Cap) + " join " + std::to_string(c.Join) + " limit " +
                                  std::to_string(c.MiterLimit);
        // The middle of the first segment, (35,50), must be dark in every case.
        EXPECT_EQ(Dark(16, 46), c.CapSquareCorner) << where;
        EXPECT_EQ(Dark(17, 50), c.CapEnd) << where;
        EXPECT_EQ(Dark(54, 46), c.OuterMiterCorner) << where;
        EXPECT_EQ(Dark(53, 47), c.NearCorner) << where;
        EXPECT_TRUE(Dark(35, 50)) << where;
    }
}

// With width 4, the dash array {2, 2} gives 8 pixels on and 8 off from x = 10: dark 10 to 18,
// light 18 to 26, dark 26 to 34, which the probes at 14, 22 and 30 check.
TEST_F(PaintTest, DashesAreInLineWidthsAndAnEmptyArrayIsSolid)
{
    FCanvas.SetLineWidth(4);
    // An empty dash array draws a solid line whatever its phase.
    FCanvas.SetDash({}, 3);
    FCanvas.BeginPath();
    FCanvas.MoveTo(10, 20);
    FCanvas.LineTo(90, 20);
    FCanvas.StrokePath();
    FCanvas.SetDash({2, 2}, 0);
    FCanvas.BeginPath();
    FCanvas.MoveTo(10, 60);
    FCanvas.LineTo(90, 60);
    FCanvas.StrokePath();
    FCanvas.End();
    for (int x = 11; x < 90; ++x)
        EXPECT_TRUE(Dark(x, 20)) << x;
    // 8 pixels on, 8 off.
    EXPECT_TRUE(Dark(14, 60));
    EXPECT_TRUE(Light(22, 60));
    EXPECT_TRUE(Dark(30, 60));
}

// Both rectangles wind the same way, so the inner square is counted twice: mode 1 fills it, while
// mode 2 leaves it as a hole.
TEST_F(PaintTest, EvenOddAgainstNonZero)
{
    for (int rule : {1, 2}) {
        FImage.fill(Qt::white);
        FCanvas.UseCanvas(FImage);
        FCanvas.SetFillMode(rule);
        FCanvas.BeginPath();
        Rectangle(10, 10, 90, 90);
        Rectangle(30, 30, 70, 70);
        FCanvas.FillPath();
        FCanvas.End();
        EXPECT_TRUE(Dark(20, 20));
        EXPECT_EQ(Dark(50, 50), rule == 1) << rule;
    }
}

// The clip set by ClipPath is applied only after the painting operator that follows it, so this
// stroke is drawn unclipped.
TEST_F(PaintTest, ClipTakesEffectAfterThePaintingOperator)
{
    FCanvas.SetLineWidth(10);
    const TPDFClipHandle unclipped = FCanvas.SaveClip();
    FCanvas.BeginPath();
    Rectangle(30, 30, 70, 70);
    FCanvas.ClipPath(1);
    FCanvas.StrokePath();
    // The stroke's outer half lies outside the clip it made.
    EXPECT_TRUE(Dark(27, 50));
    // 0x0000ff paints qRgb(255, 0, 0): the lowest byte of the colour holds red.
    FCanvas.SetFillColor(0x0000ff);
    FCanvas.BeginPath();
    Rectangle(0, 0, 100, 100);
    FCanvas.FillPath();
    EXPECT_EQ(FImage.pixel(50, 50), qRgb(255, 0, 0));
    // (10,10) lies outside the clip to the rectangle from 30 to 70, so it stays white.
    EXPECT_EQ(FImage.pixel(10, 10), qRgb(255, 255, 255));

    // W n clips without painting; restoring brings the whole page back.
    FCanvas.RestoreClip(unclipped);
    FCanvas.BeginPath();
    Rectangle(0, 0, 20, 20);
    FCanvas.ClipPath(2);
    FCanvas.EndPath();
    // EndPath paints nothing; it only applies the clip.
    EXPECT_EQ(FImage.pixel(10, 10), qRgb(255, 255, 255));
    FCanvas.SetFillColor(0x00ff00);
    FCanvas.BeginPath();
    Rectangle(0, 0, 100, 100);
    FCanvas.FillPath();
    EXPECT_EQ(FImage.pixel(10, 10), qRgb(0, 255, 0));
    // (50,50) is outside the new clip from 0 to 20, so the red painted earlier remains.
    EXPECT_EQ(FImage.pixel(50, 50), qRgb(255, 0, 0));
    FCanvas.RestoreClip(unclipped);
    FCanvas.BeginPath();
    Rectangle(0, 0, 100, 100);
    FCanvas.FillPath();
    EXPECT_EQ(FImage.pixel(50, 50), qRgb(0, 255, 0));
}

// SaveClip hands out shared nodes; a node lives only while some handle, held by the canvas or by a
// caller, still points at it.
TEST_F(PaintTest, SavedClipsLiveAsLongAsAStateHoldsThem)
{
    std::weak_ptr<const TPDFClipNode> watch;
    {
        const TPDFClipHandle first = FCanvas.SaveClip();
        // Nothing changed: the same node again.
        EXPECT_EQ(FCanvas.SaveClip(), first);
        FCanvas.BeginPath();
        Rectangle(0, 0, 50, 50);
        FCanvas.ClipPath(1);
        FCanvas.EndPath();
        const TPDFClipHandle second = FCanvas.SaveClip();
        EXPECT_NE(second, first);
        EXPECT_TRUE(second->HasClip);
        watch = second;
        // Restoring the first node drops the canvas's hold on the second, so once the local
        // handles go out of scope nothing keeps it alive.
        FCanvas.RestoreClip(first);
    }
    EXPECT_TRUE(watch.expired());
}

// A zero-length segment with round caps still paints a dot of radius 3.
TEST_F(PaintTest, SingleSegmentsAndImagesWithoutSmoothing)
{
    FCanvas.SetLineWidth(6);
    FCanvas.SetLineCap(1);
    FCanvas.BeginPath();
    FCanvas.MoveTo(50, 10);
    FCanvas.LineTo(50, 10);
    FCanvas.StrokePath();
    EXPECT_TRUE(Dark(50, 10));

    QImage pair(2, 1, QImage::Format_RGB32);
    pair.setPixel(0, 0, qRgb(0, 0, 0));
    pair.setPixel(1, 0, qRgb(255, 255, 255));
    // Red marks whatever the picture leaves untouched.
    FImage.fill(Qt::red);
    // The 2 x 1 picture spans x 20 to 40, so each sample is 10 pixels wide; the edge between
    // pixels 29 and 30 must be sharp, with no smoothing.
    FCanvas.DrawGraphic(pair, 20, 40, 40, 40, 20, 50);
    FCanvas.End();
    EXPECT_EQ(FImage.pixel(29, 45), qRgb(0, 0, 0));
    EXPECT_EQ(FImage.pixel(30, 45), qRgb(255, 255, 255));
    EXPECT_EQ(FImage.pixel(19, 45), qRgb(255, 0, 0));
}

// A picture of one black sample, or of two colours in rows, as a 1-bit page scan holds them.
QImage BlackSample()
{
    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

// The colour table makes index 0 black and index 1 white, so rows where y % period is 0 are
// written as 0x00 bytes and come out black, and all other rows come out white.
QImage StripedScan(int width, int height, int period)
{
    QImage picture(width, height, QImage::Format_Mono);
    picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < height; ++y)
        std::memset(picture.scanLine(y), y % period == 0 ? 0x00 : 0xff, std::size_t(picture.bytesPerLine()));
    return picture;
}

// Clips with fill mode 1 and ends the path, so the clip is applied and nothing is painted.
void ClipToRectangle(TPDFPicasso& canvas, double x0, double y0, double x1, double y1)
{
    canvas.BeginPath();
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y0);
    canvas.LineTo(x1, y1);
    canvas.LineTo(x0, y1);
    canvas.ClosePath();
    canvas.ClipPath(1);
    canvas.EndPath();
}

// Rows (or columns) of a 20 x 20 page that a picture painted, as text: "#"
// black, "+" part, "." untouched.
std::string Painted(const QImage& page, bool columns, int at)
{
    std::string marks;
    for (int i = 0; i < page.height(); ++i) {
        const int grey = qGray(columns ? page.pixel(i, at) : page.pixel(at, i));
        marks += grey < 8 ? '#' : grey > 247 ? '.' : '+';
    }
    return marks;
}

// A rule thinner than a pixel paints, at full strength, each pixel that it
// reaches into by more than a hair, as pdftoppm and mutool do; mirrored and
// turned by a quarter alike.
TEST(PicassoImageTest, PicturesThinnerThanAPixelPaintThePixelsTheyTouch)
{
    struct TRule {
        const char* Name;
        double X1, Y1, X2, Y2, X3, Y3; // upper left, upper right, lower left
        bool Columns;
        const char* Painted;
    };
    // "within a row" spans y 3.3 to 3.78, inside pixel row 3 only; "across two rows" spans 3.8 to
    // 4.28 and touches rows 3 and 4; "turned a quarter" spans x 9.6 to 10.1 and covers columns 9
    // and 10.
    const TRule rules[] = {
        {"within a row", 2, 3.3, 18, 3.3, 2, 3.78, false, "...#................"},
        {"across two rows", 2, 3.8, 18, 3.8, 2, 4.28, false, "...##..............."},
        {"mirrored", 2, 4.28, 18, 4.28, 2, 3.8, false, "...##..............."},
        {"a hair past a boundary", 2, 4.995, 18, 4.995, 2, 5.005, false, ".....#.............."},
        {"a column", 7.2, 2, 7.2, 18, 7.5, 2, true, ".......#............"},
        {"turned a quarter", 9.6, 2, 9.6, 18, 10.1, 2, true, ".........##........."},
    };
    for (const TRule& rule : rules) {
        SCOPED_TRACE(rule.Name);
        QImage page(20, 20, QImage::Format_RGB32);
        page.fill(Qt::white);
        TPDFPicasso canvas;
        canvas.UseCanvas(page);
        canvas.DrawGraphic(BlackSample(), rule.X1, rule.Y1, rule.X2, rule.Y2, rule.X3, rule.Y3);
        canvas.End();
        EXPECT_EQ(Painted(page, rule.Columns, 10), rule.Painted);
    }

    // Turned by 30 degrees, 0.3 pixels thick and 16 long: a line of pixels without gaps.
    QImage page(20, 20, QImage::Format_RGB32);
    page.fill(Qt::white);
    TPDFPicasso canvas;
    canvas.UseCanvas(page);
    // The second corner lies 16 units along the 30 degree direction and the third lies 0.3 units
    // across it, which makes a thin rotated bar.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    canvas.DrawGraphic(BlackSample(), 2, 2, 2 + 16 * c, 2 + 16 * s, 2 - 0.3 * s, 2 + 0.3 * c);
    canvas.End();
    for (int x = 3; x < 15; ++x) {
        int dark = 0;
        for (int y = 0; y < 20; ++y)
            dark += qGray(page.pixel(x, y)) < 128;
        // Each column from 3 to 14 must hold one or two dark pixels: no gaps and no smearing.
        EXPECT_GE(dark, 1) << x;
        EXPECT_LE(dark, 2) << x;
    }
}

// A 300-dpi scan whose every third row is black, drawn at 96 dpi: each pixel
// averages the rows it covers, where keeping the row under each pixel centre
// made whole rows black or white. Drawn larger, samples repeat as they are.
TEST(PicassoImageTest, PicturesDrawnSmallerAverageTheirSamples)
{
    QImage page(20, 20, QImage::Format_RGB32);
    page.fill(Qt::white);
    TPDFPicasso canvas;
    canvas.UseCanvas(page);
    // 30 scan rows over 10 pixels gives 3 rows a pixel, one of them black, so each pixel should be
    // grey 255 × 2/3 = 170.
    canvas.DrawGraphic(StripedScan(30, 30, 3), 0, 0, 10, 0, 0, 10);
    // 3.125 rows a pixel, clipped to the lower half; the edge pixels are averaged over what they cover.
    canvas.PushClip();
    ClipToRectangle(canvas, 10, 15, 20, 20);
    // 30 rows drawn over 9.6 pixels gives 3.125 rows a pixel.
    canvas.DrawGraphic(StripedScan(30, 30, 3), 10.4, 10, 20.0, 10, 10.4, 19.6);
    canvas.PopClip();
    canvas.End();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_NEAR(qGray(page.pixel(x, y)), 170, 1) << x << "," << y;
    // The last row covers only white samples.
    for (int x = 10; x < 20; ++x) {
        EXPECT_EQ(page.pixel(x, 12), qRgb(255, 255, 255)) << "outside the clip";
        for (int y = 15; y < 19; ++y)
            EXPECT_NEAR(qGray(page.pixel(x, y)), 170, 16) << x << "," << y;
        EXPECT_EQ(page.pixel(x, 19), qRgb(255, 255, 255));
    }

    // The 3 x 2 samples are drawn over 12 x 8 pixels, so each sample must fill a 4 x 4 block
    // exactly, which (x − 2)/4 and (y − 2)/4 select.
    QImage samples(3, 2, QImage::Format_RGB32);
    for (int i = 0; i < 6; ++i)
        samples.setPixel(i % 3, i / 3, qRgb(40 * i, 255 - 40 * i, 100));
    page.fill(Qt::white);
    canvas.UseCanvas(page);
    canvas.DrawGraphic(samples, 2, 2, 14, 2, 2, 10);
    canvas.End();
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 14; ++x)
            ASSERT_EQ(page.pixel(x, y), samples.pixel((x - 2) / 4, (y - 2) / 4)) << x << "," << y;
    // Just right of the picture the page stays white.
    EXPECT_EQ(page.pixel(14, 5), qRgb(255, 255, 255));
}

// A picture is blended alike with the fill opacity whether the canvas
// blends it itself (nothing clips) or through its painter (a clip).
TEST(PicassoImageTest, PicturesBlendAlikeWithAndWithoutAClip)
{
    // Column 0 is fully transparent; the other columns grow less opaque row by row, at alpha 255 −
    // 40y, stored premultiplied.
    QImage picture(6, 4, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            picture.setPixel(x, y, qPremultiply(qRgba(40 * x, 255 - 60 * y, 90, x == 0 ? 0 : 255 - 40 * y)));
    // pages[0] is drawn without a clip and pages[1] under a clip covering the whole page, so the
    // two must match.
    QImage pages[2];
    for (int clipped = 0; clipped < 2; ++clipped) {
        QImage& page = pages[clipped];
        page = QImage(20, 20, QImage::Format_RGB32);
        page.fill(qRgb(30, 200, 120));
        TPDFPicasso canvas;
        canvas.UseCanvas(page);
        if (clipped)
            ClipToRectangle(canvas, 0, 0, 20, 20);
        canvas.DrawGraphic(picture, 2, 2, 14, 2, 2, 10);
        // The second picture is drawn at opacity 0.6 and overlaps the first.
        canvas.SetFillAlpha(0.6);
        canvas.DrawGraphic(picture, 8, 9, 20, 9, 8, 17);
        canvas.End();
    }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const QRgb a = pages[0].pixel(x, y), b = pages[1].pixel(x, y);
            // The summed channel difference may be at most 3 to allow for rounding.
            ASSERT_LE(std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)), 3)
                << x << "," << y;
        }
    // Where the picture is transparent the page shows; where opaque, the picture.
    EXPECT_EQ(pages[0].pixel(2, 5), qRgb(30, 200, 120));
    EXPECT_EQ(pages[0].pixel(13, 2), qRgb(200, 255, 90));
}

// Input that cannot be decoded leaves the page untouched, and conversion reports failure.
TEST(PicassoImageTest, StreamsThatCannotBeReadDrawNothing)
{
    QImage page(10, 10, QImage::Format_RGB32);
    page.fill(Qt::white);
    TPDFPicasso canvas;
    canvas.UseCanvas(page);
    canvas.DrawImageStream("not a picture", 0, 0, 10, 0, 0, 10);
    canvas.DrawImageStreamRect(std::string(), true, 0, 0, 10, 10);
    canvas.End();
    EXPECT_EQ(page.pixel(5, 5), qRgb(255, 255, 255));
    std::string converted;
    EXPECT_FALSE(TPDFPicasso::ConvertImageStream("junk", converted, "PNG"));
}

} // namespace
} // namespace pw::pdf
