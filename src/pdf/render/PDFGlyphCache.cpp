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
    FOrder.clear();
    FBytes = 0;
}

void TPDFGlyphCache::Drop(std::list<TEntry>::iterator entry)
{
    FMasks.erase(std::string_view(entry->Key));
    FBytes -= entry->Bytes;
    FOrder.erase(entry);
}

void TPDFGlyphCache::DropFont(const void* font)
{
    for (auto entry = FOrder.begin(); entry != FOrder.end();) {
        const auto next = std::next(entry);
        if (entry->Font == font)
            Drop(entry);
        entry = next;
    }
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
    if (auto found = FMasks.find(std::string_view(FKey)); found != FMasks.end()) {
        FOrder.splice(FOrder.begin(), FOrder, found->second);
        const TPDFGlyphMask& glyph = found->second->Glyph;
        return glyph.Mask.isNull() && glyph.Left == MaxMaskSide ? nullptr : &glyph;
    }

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
            Keep(font, std::move(glyph));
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
    return &Keep(font, std::move(glyph));
}

const TPDFGlyphMask& TPDFGlyphCache::Keep(const void* font, TPDFGlyphMask glyph)
{
    const std::size_t bytes = std::size_t(glyph.Mask.sizeInBytes()) + 2 * FKey.size() + sizeof(TEntry) + 64;
    FOrder.push_front(TEntry{FKey, font, bytes, std::move(glyph)});
    FMasks.emplace(std::string_view(FOrder.front().Key), FOrder.begin());
    FBytes += bytes;
    // The newest stays even when it alone is over the limit.
    while (FBytes > FByteLimit && FOrder.size() > 1)
        Drop(std::prev(FOrder.end()));
    return FOrder.front().Glyph;
}

} // namespace pw::pdf
