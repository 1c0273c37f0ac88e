// The painter with paints: shapes, strokes, glyph masks and the clip
// painted in a paint's colours, and tiles repeated over the page.

#include "pdf/render/PDFPicasso.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace pw::pdf {
namespace {

// Red rising with x, blue with y, opaque.
class TRampPaint : public TPDFPaint {
protected:
    void PaintRow(int x, int y, int count, uint32_t* pixels) override
    {
        for (int i = 0; i < count; ++i)
            pixels[i] = qRgb(std::clamp(x + i, 0, 255), 0, std::clamp(y, 0, 255));
    }
};

class PaintsTest : public ::testing::Test {
protected:
    PaintsTest() : FImage(100, 100, QImage::Format_RGB32) { Restart(); }
    void Restart(const TGDIPlusSettings& settings = {})
    {
        FCanvas.End();
        FImage.fill(Qt::white);
        FCanvas.UseCanvas(FImage, settings);
    }
    void Rectangle(double x0, double y0, double x1, double y1)
    {
        FCanvas.BeginPath();
        FCanvas.MoveTo(x0, y0);
        FCanvas.LineTo(x1, y0);
        FCanvas.LineTo(x1, y1);
        FCanvas.LineTo(x0, y1);
        FCanvas.ClosePath();
    }
    QRgb At(int x, int y) const { return FImage.pixel(x, y) & 0xffffff; }
    QImage FImage;
    TPDFPicasso FCanvas;
};

TEST_F(PaintsTest, PaintClipFillsTheClipOnlyWithSmoothEdges)
{
    TRampPaint paint;
    Rectangle(20.5, 30, 60, 70);
    FCanvas.ClipPath(1);
    FCanvas.EndPath();
    FCanvas.PaintClip(paint);
    FCanvas.End();
    EXPECT_EQ(At(40, 50), qRgb(40, 0, 50) & 0xffffff);
    EXPECT_EQ(At(10, 50), 0xffffffu);
    EXPECT_EQ(At(40, 80), 0xffffffu);
    // Pixel 20 is half inside: half its ramp colour over white.
    EXPECT_NEAR(qRed(At(20, 50)), (20 + 255) / 2, 2);
    EXPECT_NEAR(qGreen(At(20, 50)), 128, 2);
    // Only the clip's box was asked for.
    EXPECT_LE(paint.Pixels(), uint64_t(41 * 40));

    // With half the opacity, and without a clip over the whole page.
    Restart();
    TRampPaint everywhere;
    FCanvas.SetFillAlpha(0.5);
    FCanvas.PaintClip(everywhere);
    FCanvas.End();
    EXPECT_NEAR(qGreen(At(90, 10)), 128, 1);
    EXPECT_NEAR(qRed(At(90, 10)), (90 + 255) / 2, 1);
    EXPECT_EQ(everywhere.Pixels(), uint64_t(100 * 100));
}

TEST_F(PaintsTest, FillsStrokesAndGlyphMasksTakeThePaint)
{
    // By coverage, and where the painter fills (drawing without smoothing).
    for (const uint8_t antiAlias : {1, 0}) {
        Restart(TGDIPlusSettings{antiAlias, 0});
        auto paint = std::make_shared<TRampPaint>();
        FCanvas.SetFillPaint(paint);
        Rectangle(10, 10, 40, 40);
        FCanvas.FillPath();
        FCanvas.SetStrokePaint(paint);
        FCanvas.SetLineWidth(6);
        FCanvas.BeginPath();
        FCanvas.MoveTo(60, 20);
        FCanvas.LineTo(90, 20);
        FCanvas.StrokePath();
        QImage mask(10, 10, QImage::Format_Alpha8);
        mask.fill(255);
        FCanvas.DrawGlyphMask(mask, 70, 70);
        // Back to the colour.
        FCanvas.SetFillPaint(nullptr);
        FCanvas.SetFillColor(0x00ff00);
        Rectangle(10, 60, 30, 80);
        FCanvas.FillPath();
        FCanvas.End();
        const std::string where = "anti-alias " + std::to_string(antiAlias);
        EXPECT_EQ(At(25, 30), qRgb(25, 0, 30) & 0xffffff) << where;
        EXPECT_EQ(At(75, 20), qRgb(75, 0, 20) & 0xffffff) << where;
        EXPECT_EQ(At(75, 75), qRgb(75, 0, 75) & 0xffffff) << where;
        EXPECT_EQ(At(20, 70), 0x00ff00u) << where;
        EXPECT_EQ(At(50, 50), 0xffffffu) << where;
    }
}

TEST_F(PaintsTest, TilesRepeatWithGapsAndAnUncolouredColour)
{
    // A picture of 4 x 4 pixels with a black square of 2 in its corner, every 6 pixels.
    std::unique_ptr<TPDFTile> tile = FCanvas.NewTile(4, 4);
    ASSERT_NE(tile, nullptr);
    TPDFGenericCanvas& cell = tile->Canvas();
    cell.SetFillColor(0);
    cell.BeginPath();
    cell.MoveTo(0, 0);
    cell.LineTo(2, 0);
    cell.LineTo(2, 2);
    cell.LineTo(0, 2);
    cell.FillPath();
    TPDFTiling tiling;
    tiling.PeriodX = tiling.PeriodY = 6;
    const auto at = [](TPDFPaint& paint, int x, int y) {
        uint32_t pixel = 0;
        paint.Row(x, y, 1, &pixel);
        return pixel;
    };
    auto coloured = tile->Repeat(tiling);
    EXPECT_EQ(at(*coloured, 1, 1), 0xff000000u);
    EXPECT_EQ(at(*coloured, 3, 3), 0u) << "beside the square";
    EXPECT_EQ(at(*coloured, 5, 5), 0u) << "in the gap between pictures";
    EXPECT_EQ(at(*coloured, -5, 13), 0xff000000u) << "another period, either way";
    tiling.Uncoloured = true;
    tiling.Color = 0x0000ff;
    EXPECT_EQ(at(*tile->Repeat(tiling), 7, 1), 0xffff0000u);
    // Turned against the pixels, an edge is sampled between pixels.
    tiling.Uncoloured = false;
    tiling.DeviceToTile = TPDFMatrix{0.8, 0.6, -0.6, 0.8, 0, 0};
    const uint32_t edge = at(*tile->Repeat(tiling), 2, 0);
    EXPECT_GT(edge >> 24, 0u);
    EXPECT_LT(edge >> 24, 255u);
    EXPECT_EQ(FCanvas.NewTile(0, 4), nullptr);
}

} // namespace
} // namespace pw::pdf
