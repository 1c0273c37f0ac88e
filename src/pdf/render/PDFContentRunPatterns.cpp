// Shadings and patterns of a content run: the sh operator, and the paints
// that shading and tiling patterns give to fills, strokes and text. A
// tiling pattern's cell is run as a content of its own on a tile that the
// canvas makes, and the canvas repeats that tile.

#include "pdf/render/PDFContentRun.h"

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFShading.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

namespace {

// Whether the matrix keeps the axes on the device's axes, turned or not.
bool AxisAligned(const TPDFMatrix& m)
{
    const double tiny = 1e-9 * std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d)});
    return (std::abs(m.b) <= tiny && std::abs(m.c) <= tiny) || (std::abs(m.a) <= tiny && std::abs(m.d) <= tiny);
}

// The cache's key of a pattern object placed by a matrix.
std::string PatternKey(int64_t objectNumber, const TPDFMatrix& m)
{
    const double values[7] = {double(objectNumber), m.a, m.b, m.c, m.d, m.e, m.f};
    return std::string(reinterpret_cast<const char*>(values), sizeof values);
}

// Patterns kept for a page's runs, whatever their bytes.
constexpr std::size_t PatternCacheCount = 256;
// The longest side in pixels of a tiling pattern's picture.
constexpr double TileSideLimit = 16384;

} // namespace

void TPDFContentRun::ForgetPatterns()
{
    FShared->Patterns.clear();
    FShared->PatternBytes = 0;
}

uint64_t TPDFContentRun::PaintedPixels() const
{
    // One shading pattern for both is one paint, counted once.
    const bool both = FState.StrokePaint && FState.StrokePaint != FState.FillPaint;
    return (FState.FillPaint ? FState.FillPaint->Pixels() : 0) + (both ? FState.StrokePaint->Pixels() : 0);
}

bool TPDFContentRun::ChargePaints(uint64_t before)
{
    const uint64_t now = PaintedPixels();
    return now <= before || Charge((now - before) / PDFPixelsPerOperator);
}

void TPDFContentRun::DrawShading(const std::string& name)
{
    if (Hidden())
        return;
    auto* shadings = FResources ? PDFCast<TPDFDictionary>(FResources->GetValue("Shading", true)) : nullptr;
    TPDFObject* entry = shadings ? shadings->GetValue(name) : nullptr;
    int64_t objectNumber = -1;
    if (auto* reference = PDFCast<TPDFIndRef>(entry))
        objectNumber = reference->ReferencedNumber();
    if (!entry || !shadings->GetValue(name, true)) {
        FContext.Warn("Shading /" + name + " not found in the resources", -1, int64_t(FReader.OperatorPosition()));
        return;
    }
    std::unique_ptr<TPDFShading> shading = TPDFShading::Load(FResolver, entry, FResources, objectNumber);
    if (!shading)
        return;
    if (shading->Type() != 2 && shading->Type() != 3) {
        WarnOnce(FWarnedShading, "Shadings of type " + std::to_string(shading->Type()) + " are not drawn");
        return;
    }
    std::shared_ptr<TPDFPaint> paint = shading->MakePaint(FState.CTM, false, FContext.Limits().ShadingSampleLimit);
    if (!Charge(shading->SamplesMade() / PDFShadingSamplesPerOperator) || !paint)
        return;
    FCanvas.SetFillAlpha(FState.FillAlpha);
    FCanvas.PaintClip(*paint);
    Charge(paint->Pixels() / PDFPixelsPerOperator);
}

void TPDFContentRun::SetPattern(bool stroke, TPDFOperands& operands, TPDFColorSpace& space)
{
    std::shared_ptr<TPDFPaint>& paint = stroke ? FState.StrokePaint : FState.FillPaint;
    paint.reset();
    const std::size_t count = operands.Count();
    if (count == 0 || !operands[count - 1].IsName())
        return;
    // An uncoloured pattern paints in the colour of the numbers before its
    // name, in the space under the Pattern space; too few read as 0 in front.
    TColor color = 0;
    if (space.Components() > 0) {
        const auto components = std::size_t(space.Components());
        std::vector<double> values(components, 0.0);
        std::size_t numbers = 0;
        for (std::size_t i = count - 1; i-- > 0 && numbers < components;)
            if (operands[i].IsNumber())
                values[components - 1 - numbers++] = operands[i].Number;
        color = space.ToColor(values.data());
    }
    paint = PatternPaint(operands[count - 1].Bytes, color);
}

std::shared_ptr<TPDFPaint> TPDFContentRun::PatternPaint(const std::string& name, TColor color)
{
    auto* patterns = FResources ? PDFCast<TPDFDictionary>(FResources->GetValue("Pattern", true)) : nullptr;
    TPDFObject* entry = patterns ? patterns->GetValue(name) : nullptr;
    int64_t objectNumber = -1;
    if (auto* reference = PDFCast<TPDFIndRef>(entry)) {
        objectNumber = reference->ReferencedNumber();
        entry = reference->Resolve();
    } else if (entry && entry->IsIndirect()) {
        objectNumber = entry->ObjectNumber();
    }
    auto* stream = PDFCast<TPDFStream>(entry);
    const TPDFDictionary* dictionary = stream ? stream->GetDictionary() : PDFCast<TPDFDictionary>(entry);
    if (!dictionary) {
        FContext.Warn("Pattern /" + name + " not found in the resources", -1, int64_t(FReader.OperatorPosition()));
        return nullptr;
    }
    // The pattern's matrix places it in the space this content started from.
    TPDFMatrix toDevice = FBaseCTM;
    double m[6];
    if (PDFFixedNumbers(dictionary->GetValue("Matrix"), m, 6))
        MatrixMultiply(toDevice, TPDFMatrix{m[0], m[1], m[2], m[3], m[4], m[5]}, FBaseCTM);
    if (!MatrixIsFinite(toDevice)) {
        WarnOnce(FWarnedMatrix, "A matrix that leaves the number range is ignored");
        return nullptr;
    }
    const int type = dictionary->GetInteger("PatternType", 0);
    if (type == 1 && stream)
        return TilePaint(*stream, objectNumber, toDevice, color);
    if (type != 2) {
        FContext.Warn("Pattern /" + name + " is neither a tiling nor a shading pattern", objectNumber);
        return nullptr;
    }

    const std::string key = PatternKey(objectNumber, toDevice);
    if (objectNumber > 0)
        if (auto found = FShared->Patterns.find(key); found != FShared->Patterns.end())
            return found->second.Paint;
    TPDFObject* shadingEntry = dictionary->GetValue("Shading");
    int64_t shadingNumber = objectNumber;
    if (auto* reference = PDFCast<TPDFIndRef>(shadingEntry))
        shadingNumber = reference->ReferencedNumber();
    std::unique_ptr<TPDFShading> shading = TPDFShading::Load(FResolver, shadingEntry, FResources, shadingNumber);
    if (!shading)
        return nullptr;
    if (shading->Type() != 2 && shading->Type() != 3)
        WarnOnce(FWarnedShading,
                 "Shadings of type " + std::to_string(shading->Type()) + " are not drawn; a pattern's background is");
    std::shared_ptr<TPDFPaint> paint = shading->MakePaint(toDevice, true, FContext.Limits().ShadingSampleLimit);
    if (!Charge(shading->SamplesMade() / PDFShadingSamplesPerOperator))
        return nullptr;
    if (objectNumber > 0) {
        // A shading's paint holds its samples only: the number of them kept is bounded, not their bytes.
        if (FShared->Patterns.size() >= PatternCacheCount)
            ForgetPatterns();
        FShared->Patterns[key].Paint = paint;
    }
    return paint;
}

std::shared_ptr<TPDFPaint> TPDFContentRun::TilePaint(const TPDFStream& pattern, int64_t objectNumber,
                                                     const TPDFMatrix& toDevice, TColor color)
{
    const TPDFDictionary& dictionary = *pattern.GetDictionary();
    double box[4], steps[2];
    auto* stepX = PDFCast<TPDFNumeric>(dictionary.GetValue("XStep", true));
    auto* stepY = PDFCast<TPDFNumeric>(dictionary.GetValue("YStep", true));
    steps[0] = stepX ? std::abs(stepX->GetValue()) : 0;
    steps[1] = stepY ? std::abs(stepY->GetValue()) : 0;
    if (!PDFFixedNumbers(dictionary.GetValue("BBox"), box, 4) || !(steps[0] > 0) || !(steps[1] > 0) ||
        !std::isfinite(steps[0]) || !std::isfinite(steps[1])) {
        FContext.Warn("Tiling pattern without a usable /BBox, /XStep or /YStep", objectNumber);
        return nullptr;
    }
    const double cell[4] = {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
                            std::max(box[1], box[3])};
    TPDFMatrix toCell;
    if (!(cell[2] > cell[0]) || !(cell[3] > cell[1]) || !MatrixInvert(toCell, toDevice))
        return nullptr;

    // The picture holds one period of the tiling, or the cell alone where
    // the steps leave room between cells, in pattern space scaled to the
    // device's resolution along each of its axes.
    const double cover[2] = {std::min(cell[2] - cell[0], steps[0]), std::min(cell[3] - cell[1], steps[1])};
    double scale[2] = {std::hypot(toDevice.a, toDevice.b), std::hypot(toDevice.c, toDevice.d)};
    // Each side within the largest picture's, and all within the pixel limit.
    bool reduced = false;
    for (int axis = 0; axis < 2; ++axis) {
        const double side = cover[axis] * scale[axis];
        if (!(side > 0) || !std::isfinite(side))
            return nullptr;
        if (side > TileSideLimit) {
            scale[axis] *= TileSideLimit / side;
            reduced = true;
        }
    }
    const double pixels = std::max(1.0, cover[0] * scale[0]) * std::max(1.0, cover[1] * scale[1]);
    const double limit = double(std::max<uint64_t>(1, FContext.Limits().PatternTilePixelLimit));
    if (pixels > limit) {
        const double reduce = std::sqrt(limit / pixels);
        scale[0] *= reduce;
        scale[1] *= reduce;
        reduced = true;
    }
    const bool upright = AxisAligned(toDevice) && !reduced;
    // Upright, periods of whole pixels: cells that meet leave no seam where
    // their edges would share a pixel.
    for (int axis = 0; upright && axis < 2; ++axis)
        scale[axis] = std::max(1.0, std::nearbyint(steps[axis] * scale[axis])) / steps[axis];
    const double scaleX = scale[0], scaleY = scale[1];
    // The picture keeps the device's orientation where it can, so that what
    // is drawn on it looks as it would on the page.
    const double flipX = toDevice.a < 0 ? -1 : 1, flipY = toDevice.d < 0 ? -1 : 1;
    const double originX = flipX > 0 ? cell[0] : cell[0] + cover[0], originY = flipY > 0 ? cell[1] : cell[1] + cover[1];
    TPDFMatrix cellToTile{flipX * scaleX, 0, 0, flipY * scaleY, -flipX * scaleX * originX, -flipY * scaleY * originY};
    // On an upright placement the picture's pixels are shifted onto the
    // device's; the same picture then serves every placement moved by whole
    // pixels (moved by any distance where it is turned).
    double shift[2] = {0, 0};
    if (upright) {
        const TPDFPoint centre = TransformPoint(MatrixMultiply(toCell, cellToTile), {0.5, 0.5});
        shift[0] = (0.5 - centre.x) - std::floor(0.5 - centre.x);
        shift[1] = (0.5 - centre.y) - std::floor(0.5 - centre.y);
        cellToTile.e += shift[0];
        cellToTile.f += shift[1];
    }
    const auto tiled = [&](const TPDFMatrix& placed) {
        TPDFTiling tiling;
        MatrixMultiply(tiling.DeviceToTile, toCell, placed);
        if (upright) {
            // What rounding leaves of the other axis would turn the picture by nothing.
            TPDFMatrix& m = tiling.DeviceToTile;
            if (std::abs(m.b) + std::abs(m.c) < std::abs(m.a) + std::abs(m.d))
                m.b = m.c = 0;
            else
                m.a = m.d = 0;
        }
        tiling.PeriodX = steps[0] * scaleX;
        tiling.PeriodY = steps[1] * scaleY;
        tiling.Uncoloured = dictionary.GetInteger("PaintType", 1) == 2;
        tiling.Color = color;
        return tiling;
    };
    TPDFMatrix placement = toDevice;
    placement.e = upright ? placement.e - std::floor(placement.e) : 0;
    placement.f = upright ? placement.f - std::floor(placement.f) : 0;
    const std::string key = PatternKey(objectNumber, placement);
    if (objectNumber > 0)
        if (auto found = FShared->Patterns.find(key); found != FShared->Patterns.end() && found->second.Tile)
            return found->second.Tile->Repeat(tiled(found->second.CellToTile));

    if (FPatternDepth >= FContext.Limits().PatternNestingLimit) {
        FContext.Warn("Tiling patterns nested more than " + std::to_string(FContext.Limits().PatternNestingLimit) +
                          " deep; the deeper one paints nothing",
                      objectNumber);
        return nullptr;
    }
    if (reduced)
        FContext.Warn("A tiling pattern's cell is drawn at a lower resolution than the page", objectNumber);
    const int width = int(std::ceil(cover[0] * scaleX + shift[0])),
              height = int(std::ceil(cover[1] * scaleY + shift[1]));
    if (!Charge(uint64_t(width) * uint64_t(height) / PDFPixelsPerOperator))
        return nullptr;
    std::shared_ptr<TPDFTile> tile = FCanvas.NewTile(width, height);
    if (!tile)
        return nullptr;
    // The part of pattern space that the picture shows.
    TPDFMatrix fromTile;
    MatrixInvert(fromTile, cellToTile);
    const TPDFPoint corner1 = TransformPoint(fromTile, {0, 0}),
                    corner2 = TransformPoint(fromTile, {double(width), double(height)});
    const double area[4] = {std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y),
                            std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y)};
    if (!DrawCells(pattern, objectNumber, tile->Canvas(), cellToTile, cell, steps, area))
        return nullptr;

    std::shared_ptr<TPDFPaint> paint = tile->Repeat(tiled(cellToTile));
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    if (objectNumber > 0 && bytes <= PDFPatternCacheLimit) {
        if (FShared->PatternBytes + bytes > PDFPatternCacheLimit || FShared->Patterns.size() >= PatternCacheCount)
            ForgetPatterns();
        TShared::TPattern& kept = FShared->Patterns[key];
        kept.Tile = tile;
        kept.CellToTile = cellToTile;
        kept.Bytes = bytes;
        FShared->PatternBytes += bytes;
    }
    return paint;
}

bool TPDFContentRun::DrawCells(const TPDFStream& pattern, int64_t objectNumber, TPDFGenericCanvas& tile,
                               const TPDFMatrix& cellToTile, const double* box, const double* steps, const double* area)
{
    // The cells whose box reaches into the area: those that the picture shows.
    const double firstX = std::floor((area[0] - box[2]) / steps[0]) + 1,
                 lastX = std::ceil((area[2] - box[0]) / steps[0]) - 1;
    const double firstY = std::floor((area[1] - box[3]) / steps[1]) + 1,
                 lastY = std::ceil((area[3] - box[1]) / steps[1]) - 1;
    const double across = lastX - firstX + 1, up = lastY - firstY + 1;
    if (!(across * up <= double(FContext.Limits().PatternCellLimit))) {
        FContext.Warn("A tiling pattern's cell reaches over more than " +
                          std::to_string(FContext.Limits().PatternCellLimit) + " others; it paints nothing",
                      objectNumber);
        return false;
    }
    if (!MayNest(objectNumber))
        return false;
    const auto* resources = PDFCast<TPDFDictionary>(pattern.GetDictionary()->GetValue("Resources", true));
    const std::shared_ptr<const std::string> data = DecodedContent(pattern, objectNumber);
    const bool uncoloured = pattern.GetDictionary()->GetInteger("PaintType", 1) == 2;
    const TClipBox clip{box[0], box[1], box[2], box[3]};
    // Counted in integers: far from the origin, adding 1 to a cell's number may change nothing.
    for (int64_t row = 0; row < int64_t(up); ++row)
        for (int64_t column = 0; column < int64_t(across); ++column) {
            if (!Charge(data->size() / PDFContentBytesPerOperator))
                return false;
            // Each copy starts from the initial graphics state, placed in the picture.
            const double i = firstX + double(column), j = firstY + double(row);
            const TPDFMatrix ctm = MatrixMultiply(TPDFMatrix{1, 0, 0, 1, i * steps[0], j * steps[1]}, cellToTile);
            TPDFContentRun nested(FContext, tile, FResolver, FScratch, resources ? resources : FResources, ctm);
            Adopt(nested, objectNumber);
            nested.FPatternDepth = FPatternDepth + 1;
            // An uncoloured cell gives only its shape; its colour comes with the pattern.
            nested.FColorLocked = uncoloured;
            tile.PushClip();
            nested.ClipRectangle(clip);
            const bool whole = nested.Run({*data});
            tile.PopClip();
            // A cell cut short by damage still shows what it drew; one cut by the budget ends the pattern.
            if (!whole && FShared->Work >= FContext.Limits().ContentOperatorLimit)
                return false;
        }
    return true;
}

} // namespace pw::pdf
