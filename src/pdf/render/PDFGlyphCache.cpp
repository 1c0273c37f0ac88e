/*
 * Keeps glyph coverage masks within a byte limit, least recently used first to go. Find builds a
 * key in FKey from the font pointer, the matrix's linear part, the subpixel offset and the glyph
 * key; a hit moves the entry to the front of FOrder, a miss draws the outline into a
 * TOutlineCanvas, sizes a mask from its box, fills it through the shared TPDFCoverageRasterizer
 * and hands it to Keep, which reads FKey and evicts from the back. FMasks maps views of the keys
 * held in FOrder's entries to those entries.
 */
#include "pdf/render/PDFGlyphCache.h"

#include "pdf/document/PDFGenericShape.h"
#include "pdf/fonts/LeafPDFFontRasterizer.h"
#include "pdf/render/PDFCoverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pw::pdf {

namespace {

// Largest mask side; a glyph reaching further than this is drawn as an outline.
constexpr int MaxMaskSide = 512;

// The flatness of curves in a mask, as the painter fills outlines.
constexpr double CurveTolerance = 0.1;

// Collects a glyph's outline and the box of its points, control points included.
class TOutlineCanvas : public TPDFOutlineCanvas {
public:
    void MoveTo(double x, double y) override
    {
        Take(x, y);
        Shape.MoveTo(x, y);
    }
    void LineTo(double x, double y) override
    {
        Take(x, y);
        Shape.LineTo(x, y);
    }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        Take(x1, y1);
        Take(x2, y2);
        Take(x3, y3);
        Shape.CurveTo(x1, y1, x2, y2, x3, y3);
    }
    void QuadTo(double cx, double cy, double x, double y) override
    {
        Take(cx, cy);
        Take(x, y);
        Shape.QuadTo(cx, cy, x, y);
    }
    void ClosePath() override { Shape.ClosePath(); }

    bool Usable() const
    {
        // A non-finite point sets Left to NaN, and a shape with no points leaves it infinite, so
        // both fail here.
        return Shape.Count() > 0 && std::isfinite(Left) && std::isfinite(Right) && std::isfinite(Top) &&
               std::isfinite(Bottom);
    }
    // Every figure filled closed, moved by (dx, dy).
    void Fill(TPDFCoverageRasterizer& coverage, double dx, double dy) const
    {
        // Each MoveTo first closes the previous figure back to its start; at the first one that
        // line runs from (0, 0) to (0, 0) and, being level, adds nothing, as does closing a figure
        // already closed.
        double startX = 0, startY = 0, x = 0, y = 0;
        for (const TPDFGenericShape::TCommand& command : Shape.Commands()) {
            const double* v = command.Values;
            switch (command.Kind) {
            case TPDFGenericShape::MoveToKind:
                coverage.AddLine(x, y, startX, startY);
                startX = x = v[0] + dx;
                startY = y = v[1] + dy;
                break;
            case TPDFGenericShape::LineToKind:
                coverage.AddLine(x, y, v[0] + dx, v[1] + dy);
                x = v[0] + dx;
                y = v[1] + dy;
                break;
            case TPDFGenericShape::CurveToKind:
                coverage.AddCubic(x, y, v[0] + dx, v[1] + dy, v[2] + dx, v[3] + dy, v[4] + dx, v[5] + dy,
                                  CurveTolerance);
                x = v[4] + dx;
                y = v[5] + dy;
                break;
            case TPDFGenericShape::QuadToKind: {
                // Raised to the cubic whose control points lie two thirds of the way to the quadratic's.
                const double cx = v[0] + dx, cy = v[1] + dy, ex = v[2] + dx, ey = v[3] + dy;
                // With x = 0, cx = 3 and ex = 6 the cubic's inner points are 2 and 4.
                coverage.AddCubic(x, y, x + 2 * (cx - x) / 3, y + 2 * (cy - y) / 3, ex + 2 * (cx - ex) / 3,
                                  ey + 2 * (cy - ey) / 3, ex, ey, CurveTolerance);
                x = ex;
                y = ey;
                break;
            }
            case TPDFGenericShape::ClosePathKind:
                coverage.AddLine(x, y, startX, startY);
                x = startX;
                y = startY;
                break;
            default:
                break;
            }
        }
        coverage.AddLine(x, y, startX, startY);
    }

    TPDFGenericShape Shape;
    double Left = std::numeric_limits<double>::infinity(), Top = Left, Right = -Left, Bottom = -Left;

private:
    void Take(double x, double y)
    {
        Left = std::min(Left, x);
        Right = std::max(Right, x);
        Top = std::min(Top, y);
        Bottom = std::max(Bottom, y);
        // std::min and std::max keep the old value against NaN, so a bad point is marked here
        // instead.
        if (!std::isfinite(x) || !std::isfinite(y))
            Left = std::numeric_limits<double>::quiet_NaN();
    }
};

template <class T> void Append(std::string& key, const T& value)
{
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

bool TPDFGlyphCache::Suits(const TPDFMatrix& m)
{
    // 1000 glyph units through the largest coefficient stand for the em: a = 0.012 gives 12
    // pixels. A NaN fails both tests below.
    const double em = 1000 * std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d)});
    if (!(em <= MaxMaskEm) || !(em > 0))
        return false;
    // Coefficients within a billionth of the largest count as zero.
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
    // The map entry goes before the list entry, whose key its view reads.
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
    // FKey is reused across calls; Keep reads it after a miss, so nothing may change it in
    // between.
    FKey.clear();
    Append(FKey, font);
    for (double v : {m.a, m.b, m.c, m.d})
        Append(FKey, v);
    Append(FKey, int16_t(subX));
    Append(FKey, int16_t(subY));
    FKey += glyphKey;
    if (auto found = FMasks.find(std::string_view(FKey)); found != FMasks.end()) {
        // splice moves the entry to the front without invalidating the iterators FMasks holds.
        FOrder.splice(FOrder.begin(), FOrder, found->second);
        const TPDFGlyphMask& glyph = found->second->Glyph;
        // A null mask with Left at MaxMaskSide marks a glyph too large; a glyph that draws nothing
        // keeps Left 0, and its empty mask is returned.
        return glyph.Mask.isNull() && glyph.Left == MaxMaskSide ? nullptr : &glyph;
    }

    TOutlineCanvas canvas;
    // The offset becomes the translation, so the outline sits at its quarter-pixel position in the
    // mask.
    const TPDFMatrix placed{m.a, m.b, m.c, m.d, double(subX) / SubpixelSteps, double(subY) / SubpixelSteps};
    rasterizer.DrawGlyph(&canvas, placed, glyphKey, 0, 0);
    TPDFGlyphMask glyph;
    if (canvas.Usable()) {
        // One pixel of room on each side for the anti-aliased edge.
        const double left = std::floor(canvas.Left) - 1, top = std::floor(canvas.Top) - 1;
        const double width = std::ceil(canvas.Right) + 1 - left, height = std::ceil(canvas.Bottom) + 1 - top;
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
            // The coverage the painter's fill of the outline would give, without a painter for every glyph.
            glyph.Mask.fill(0);
            FCoverage.Begin(int(width), int(height));
            // Moved by (-left, -top), the outline lands in the grid's pixels 0 to width - 1.
            canvas.Fill(FCoverage, -left, -top);
            // Nonzero winding; only each row's covered run is copied, and the rest stays 0 from
            // the fill.
            FCoverage.Sweep(false, [&](int y, const uint8_t* coverage, int first, int last) {
                std::memcpy(glyph.Mask.scanLine(y) + first, coverage + first, std::size_t(last - first));
            });
        }
    }
    ++FMade;
    return &Keep(font, std::move(glyph));
}

const TPDFGlyphMask& TPDFGlyphCache::Keep(const void* font, TPDFGlyphMask glyph)
{
    // An estimate: the mask's bytes, twice the key, the entry and 64 more.
    const std::size_t bytes = std::size_t(glyph.Mask.sizeInBytes()) + 2 * FKey.size() + sizeof(TEntry) + 64;
    FOrder.push_front(TEntry{FKey, font, bytes, std::move(glyph)});
    // The map's key views the list's copy of the key, which stays put while the entry lives, not
    // FKey.
    FMasks.emplace(std::string_view(FOrder.front().Key), FOrder.begin());
    FBytes += bytes;
    // The newest stays even when it alone is over the limit.
    while (FBytes > FByteLimit && FOrder.size() > 1)
        Drop(std::prev(FOrder.end()));
    return FOrder.front().Glyph;
}

} // namespace pw::pdf
