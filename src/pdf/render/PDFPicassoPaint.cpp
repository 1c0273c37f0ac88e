// What the painter does with paints: shapes, strokes and glyph masks filled
// with a paint's colours instead of one colour, the clip painted over (sh),
// and tiles for patterns.

#include "pdf/render/PDFPicasso.h"
#include "pdf/render/PDFTilePaint.h"

#include <QBrush>

#include <algorithm>
#include <cmath>

namespace pw::pdf {

namespace {

// Rows of a paint made into a picture at once, where the painter draws them.
constexpr int PaintBandRows = 64;
// Elements of a shape and of the clip beyond which the shape is not cut to the clip.
constexpr int ClipCutElementLimit = 4096;

// Device coordinates far beyond any bitmap, which a rectangle can still hold.
double Held(double v)
{
    return std::isnan(v) ? 0 : std::clamp(v, -1e9, 1e9);
}

} // namespace

QRect TPDFPicasso::PaintArea(const TPDFPaint& paint, QRect area)
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!paint.Bounds(x1, y1, x2, y2))
        return area;
    const QPointF from(Held(std::min(x1, x2)), Held(std::min(y1, y2))),
        to(Held(std::max(x1, x2)), Held(std::max(y1, y2)));
    return area & QRectF(from, to).toAlignedRect();
}

void TPDFPicasso::FillPainted(const QPainterPath& path, Qt::FillRule rule, TPDFPaint& paint, int alpha)
{
    if (!FPainter.isActive() || !FCanvas || alpha <= 0 || path.isEmpty())
        return;
    QPainterPath filled = path;
    filled.setFillRule(rule);
    // The painter's clip takes a pixel on its edge in or out whole, or its
    // smooth edge takes its coverage twice where the shape's edge lies on
    // it, as where a shading fills its own clip: the shape cut to the clip
    // is filled instead, the clip set aside. Only a clip of one path is
    // asked for: for more the painter makes one from pixel regions, and
    // Qt 6.4 leaks those.
    if (FPainter.hasClipping() && FClipEntries == 1 && FSettings.AntiAlias &&
        path.elementCount() <= ClipCutElementLimit) {
        const QPainterPath clip = FPainter.clipPath();
        if (clip.elementCount() <= ClipCutElementLimit && FillUnclipped(filled.intersected(clip), paint, alpha))
            return;
    }
    if (FillCoverage(filled, rule, QColor(0, 0, 0, alpha), &paint))
        return;
    QRect area = filled.controlPointRect().toAlignedRect() & FCanvas->rect();
    if (FPainter.hasClipping())
        area &= FPainter.clipBoundingRect().toAlignedRect();
    DrawPaintBands(paint, alpha, PaintArea(paint, area), &filled);
}

bool TPDFPicasso::FillUnclipped(const QPainterPath& path, TPDFPaint& paint, int alpha)
{
    FPainter.save();
    FPainter.setClipping(false);
    const bool drawn = FillCoverage(path, path.fillRule(), QColor(0, 0, 0, alpha), &paint);
    FPainter.restore();
    return drawn;
}

void TPDFPicasso::DrawPaintBands(TPDFPaint& paint, int alpha, QRect area, const QPainterPath* path)
{
    if (area.isEmpty())
        return;
    QImage band(area.width(), std::min(PaintBandRows, area.height()), QImage::Format_ARGB32_Premultiplied);
    if (band.isNull())
        return;
    for (int top = area.top(); top <= area.bottom(); top += PaintBandRows) {
        const int rows = std::min(PaintBandRows, area.bottom() + 1 - top);
        for (int row = 0; row < rows; ++row) {
            auto* line = reinterpret_cast<uint32_t*>(band.scanLine(row));
            paint.Row(area.left(), top + row, area.width(), line);
            if (alpha < 255)
                for (int x = 0; x < area.width(); ++x)
                    line[x] = ScalePixel(line[x], alpha);
        }
        const QRect rect(area.left(), top, area.width(), rows);
        if (!path) {
            FPainter.drawImage(rect.topLeft(), band, QRect(0, 0, area.width(), rows));
            continue;
        }
        // The painter fills the path with the band as its brush, only within the band's rows.
        QBrush brush(band);
        brush.setTransform(QTransform::fromTranslate(rect.left(), rect.top()));
        FPainter.save();
        FPainter.setClipRect(rect, FPainter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        FPainter.fillPath(*path, brush);
        FPainter.restore();
    }
}

void TPDFPicasso::PaintClip(TPDFPaint& paint)
{
    if (!FPainter.isActive() || !FCanvas)
        return;
    const int alpha = AlphaByte(FFillAlpha);
    if (alpha == 0)
        return;
    // The clip's own outline is filled by coverage, so that its edges are
    // as smooth as a filled shape's (see FillPainted).
    if (FPainter.hasClipping() && FClipEntries == 1 && FSettings.AntiAlias &&
        FillUnclipped(FPainter.clipPath(), paint, alpha))
        return;
    QRect area = FCanvas->rect();
    if (FPainter.hasClipping())
        area &= FPainter.clipBoundingRect().toAlignedRect();
    DrawPaintBands(paint, alpha, PaintArea(paint, area), nullptr);
}

void TPDFPicasso::DrawPaintedMask(const QImage& mask, int x, int y, int alpha)
{
    const QRect area = QRect(x, y, mask.width(), mask.height()).intersected(FCanvas->rect());
    if (area.isEmpty())
        return;
    QImage colored(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (colored.isNull())
        return;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const uchar* cover = mask.constScanLine(row - y) + (area.left() - x);
        auto* line = reinterpret_cast<uint32_t*>(colored.scanLine(row - area.top()));
        FFillPaint->Row(area.left(), row, area.width(), line);
        for (int i = 0; i < area.width(); ++i)
            line[i] = ScalePixel(line[i], (cover[i] * alpha + 127) / 255);
    }
    FPainter.drawImage(area.topLeft(), colored);
}

std::unique_ptr<TPDFTile> TPDFPicasso::NewTile(int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto tile = std::make_unique<TPDFPicassoTile>(width, height, FSettings);
    if (!tile->Ready())
        return nullptr;
    return tile;
}

} // namespace pw::pdf
