#include "pdf/render/PDFGlyphCache.h"

#include "pdf/fonts/LeafPDFFontRasterizer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pw::pdf {

namespace {

// Largest mask side; a glyph reaching further than this is drawn as an outline.
constexpr int MaxMaskSide = 512;

// Collects a glyph's outline as a painter path.
class TPathCanvas : public TPDFOutlineCanvas {
public:
    void MoveTo(double x, double y) override { Path.moveTo(x, y); }
    void LineTo(double x, double y) override { Path.lineTo(x, y); }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        Path.cubicTo(x1, y1, x2, y2, x3, y3);
    }
    void QuadTo(double cx, double cy, double x, double y) override { Path.quadTo(cx, cy, x, y); }
    void ClosePath() override { Path.closeSubpath(); }
    QPainterPath Path;
};

template <class T> void Append(std::string& key, const T& value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

bool TPDFGlyphCache::Suits(const TPDFMatrix& m)
{
    const double em = 1000 * std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d)});
    if (!(em <= MaxMaskEm) || !(em > 0))
        return false;
    const double tiny = 1e-9 * em / 1000;
    const bool upright = std::abs(m.b) <= tiny && std::abs(m.c) <= tiny;
    const bool turned = std::abs(m.a) <= tiny && std::abs(m.d) <= tiny;
    return upright || turned;
}

void TPDFGlyphCache::Clear()
{
    FMasks.clear();
    FBytes = 0;
}

const TPDFGlyphMask* TPDFGlyphCache::Find(const void* font, TPDFFontRasterizer& rasterizer, const std::string& glyphKey,
                                          const TPDFMatrix& m, int subX, int subY)
{
    FKey.clear();
    Append(FKey, font);
    for (double v : {m.a, m.b, m.c, m.d})
        Append(FKey, v);
    Append(FKey, int16_t(subX));
    Append(FKey, int16_t(subY));
    FKey += glyphKey;
    if (auto found = FMasks.find(FKey); found != FMasks.end())
        return found->second.Mask.isNull() && found->second.Left == MaxMaskSide ? nullptr : &found->second;

    TPathCanvas canvas;
    const TPDFMatrix placed{m.a, m.b, m.c, m.d, double(subX) / SubpixelSteps, double(subY) / SubpixelSteps};
    rasterizer.DrawGlyph(&canvas, placed, glyphKey, 0, 0);
    TPDFGlyphMask glyph;
    const QRectF bounds = canvas.Path.controlPointRect();
    if (!canvas.Path.isEmpty() && bounds.isValid() && std::isfinite(bounds.left()) && std::isfinite(bounds.right()) &&
        std::isfinite(bounds.top()) && std::isfinite(bounds.bottom())) {
        // One pixel of room on each side for the anti-aliased edge.
        const double left = std::floor(bounds.left()) - 1, top = std::floor(bounds.top()) - 1;
        const double width = std::ceil(bounds.right()) + 1 - left, height = std::ceil(bounds.bottom()) + 1 - top;
        if (width > MaxMaskSide || height > MaxMaskSide) {
            // Remembered as too large, so the outline is not measured again.
            glyph.Left = MaxMaskSide;
            FMasks.emplace(FKey, std::move(glyph));
            return nullptr;
        }
        glyph.Left = int(left);
        glyph.Top = int(top);
        glyph.Mask = QImage(int(width), int(height), QImage::Format_Alpha8);
        if (!glyph.Mask.isNull()) {
            glyph.Mask.fill(0);
            QPainter painter(&glyph.Mask);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.translate(-left, -top);
            canvas.Path.setFillRule(Qt::WindingFill);
            painter.fillPath(canvas.Path, Qt::black);
        }
    }
    ++FMade;
    const std::size_t bytes = std::size_t(glyph.Mask.sizeInBytes()) + FKey.size() + sizeof(TPDFGlyphMask);
    if (FBytes + bytes > ByteLimit)
        Clear();
    FBytes += bytes;
    return &FMasks.emplace(FKey, std::move(glyph)).first->second;
}

} // namespace pw::pdf
