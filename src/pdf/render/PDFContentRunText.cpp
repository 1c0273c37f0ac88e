// Text of a content run: the text state and positioning operators, the show
// operators with the widths of the render's font collection, the rendering
// modes, glyph masks from the glyph cache, and Type 3 glyph procedures run
// as contents of their own.

#include "pdf/render/PDFContentRun.h"

#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/fonts/LeafPDFFontCollection.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFGlyphCache.h"
#include "pdf/render/PDFType3Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace pw::pdf {

namespace {

// Collects glyph outlines in device pixels, to be painted or clipped to at once.
class TShapeCanvas : public TPDFOutlineCanvas {
public:
    explicit TShapeCanvas(TPDFGenericShape& shape) : FShape(shape) {}
    void MoveTo(double x, double y) override { FShape.MoveTo(x, y); }
    void LineTo(double x, double y) override { FShape.LineTo(x, y); }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        FShape.CurveTo(x1, y1, x2, y2, x3, y3);
    }
    void QuadTo(double cx, double cy, double x, double y) override { FShape.QuadTo(cx, cy, x, y); }
    void ClosePath() override { FShape.ClosePath(); }

private:
    TPDFGenericShape& FShape;
};

// Device origins beyond this many pixels are not placed on a mask's pixel grid.
constexpr double MaskOriginLimit = 1e8;

} // namespace

bool TPDFContentRun::Finite(const TPDFGenericShape& shape)
{
    for (const TPDFGenericShape::TCommand& command : shape.Commands())
        for (double v : command.Values)
            if (!std::isfinite(v)) {
                WarnOnce(FWarnedPoint, "Path points beyond the number range left out");
                return false;
            }
    return true;
}

void TPDFContentRun::TextOperator(TPDFContentOperator op, TPDFOperands& operands)
{
    using Op = TPDFContentOperator;
    switch (op) {
    case Op::BeginText:
        FState.TextMatrix = FState.LineMatrix = TPDFMatrix{};
        FTextClip = TPDFGenericShape();
        FTextClipPending = false;
        FTextClipFull = false;
        break;
    case Op::EndText:
        EndText();
        break;
    case Op::SetCharSpacing:
        FState.CharSpacing = operands.Number(0);
        break;
    case Op::SetWordSpacing:
        FState.WordSpacing = operands.Number(0);
        break;
    case Op::SetHorizontalScaling:
        FState.HorizontalScaling = operands.Number(0);
        break;
    case Op::SetLeading:
        FState.Leading = operands.Number(0);
        break;
    case Op::SetFont:
        SelectFont(operands.Bytes(0), operands.Number(1));
        break;
    case Op::SetTextRender: {
        const double mode = operands.Number(0);
        // A mode outside 0 to 7 names nothing; the current one stays.
        if (mode >= -0.5 && mode < 7.5)
            FState.RenderMode = int(std::lround(mode));
        break;
    }
    case Op::SetTextRise:
        FState.Rise = operands.Number(0);
        break;
    case Op::MoveText:
        NextLine(operands.Number(0), operands.Number(1));
        break;
    case Op::MoveTextSetLeading:
        FState.Leading = -operands.Number(1);
        NextLine(operands.Number(0), operands.Number(1));
        break;
    case Op::SetTextMatrix: {
        const TPDFMatrix m{operands.Number(0), operands.Number(1), operands.Number(2),
                           operands.Number(3), operands.Number(4), operands.Number(5)};
        if (MatrixIsFinite(m))
            FState.TextMatrix = FState.LineMatrix = m;
        break;
    }
    case Op::NextLine:
        NextLine(0, -FState.Leading);
        break;
    case Op::ShowText:
    case Op::ShowTextArray:
        ShowText(operands[0]);
        break;
    case Op::NextLineShow:
        NextLine(0, -FState.Leading);
        ShowText(operands[0]);
        break;
    case Op::NextLineShowSpaced:
        FState.WordSpacing = operands.Number(0);
        FState.CharSpacing = operands.Number(1);
        NextLine(0, -FState.Leading);
        ShowText(operands[2]);
        break;
    default:
        break;
    }
}

void TPDFContentRun::NextLine(double tx, double ty)
{
    const TPDFMatrix line = MatrixMultiply(TPDFMatrix{1, 0, 0, 1, tx, ty}, FState.LineMatrix);
    if (!MatrixIsFinite(line))
        return;
    FState.TextMatrix = FState.LineMatrix = line;
}

void TPDFContentRun::SelectFont(const std::string& name, double size)
{
    FState.FontSize = size;
    auto* fonts = FResources ? PDFCast<TPDFDictionary>(FResources->GetValue("Font", true)) : nullptr;
    TPDFObject* font = fonts ? fonts->GetValue(name) : nullptr;
    if (!font) {
        // The font selected before stays, as readers keep it.
        FContext.Warn("Font /" + name + " not found in the resources", -1, int64_t(FReader.OperatorPosition()));
        return;
    }
    SelectFontObject(font);
}

void TPDFContentRun::SelectFontObject(TPDFObject* font)
{
    if (!FFonts)
        return;
    TPDFFontCollectionData* data = nullptr;
    try {
        if (auto* reference = PDFCast<TPDFIndRef>(font))
            data = FFonts->SelectFont(reference);
        else if (auto* dictionary = PDFCast<TPDFDictionary>(font))
            data = FFonts->SelectDirectFont(dictionary);
    } catch (const std::exception& error) {
        // A font that cannot be loaded draws nothing; the page goes on.
        WarnOnce(FWarnedFont, std::string("A font could not be loaded: ") + error.what());
        data = nullptr;
    }
    if (data && data->Type3 && !data->Rasterizer) {
        auto type3 = std::make_unique<TPDFType3Rasterizer>();
        type3->Load(data->Type3Dictionary);
        data->Rasterizer = std::move(type3);
    }
    if (data)
        FState.Font = data;
}

void TPDFContentRun::ShowText(const TPDFOperand& operand)
{
    TPDFFontCollectionData* font = FState.Font;
    const double size = FState.FontSize;
    if (!font || size == 0 || !std::isfinite(size))
        return;
    auto* type3 = font->Type3 ? dynamic_cast<TPDFType3Rasterizer*>(font->Rasterizer.get()) : nullptr;
    if (font->Type3 && !type3)
        return;
    const double scale = FState.HorizontalScaling / 100;
    const int mode = FState.RenderMode;
    // Hidden optional content paints nothing, but its text still moves on and still clips.
    const bool hidden = Hidden();
    const bool fill = !hidden && (mode == 0 || mode == 2 || mode == 4 || mode == 6);
    const bool stroke = !hidden && (mode == 1 || mode == 2 || mode == 5 || mode == 6);
    // Type 3 glyphs are content, not outlines: they paint, and add nothing to a clip.
    const bool clip = mode >= 4 && !type3;
    // Glyph space to text space: thousandths of the text size, or a Type 3 font's own matrix.
    const TPDFMatrix unit = type3 ? type3->FontMatrix() : TPDFMatrix{0.001, 0, 0, 0.001, 0, 0};
    const TPDFMatrix base = MatrixMultiply(FState.TextMatrix, FState.CTM);
    // Nested procedures concatenate their matrix to the CTM themselves.
    const TPDFMatrix& textToUser = FState.TextMatrix;
    // Masks serve plain filled text of an outline font; the other modes
    // need the outlines themselves.
    const bool masks = FGlyphs && mode == 0 && !hidden && !type3 && font->Rasterizer && Paints(FState.FillSpace.get());
    // Outlines are painted one glyph at a time, so a string of any length
    // holds one glyph's outline at once.
    const bool strokes = stroke && !type3 && Paints(FState.StrokeSpace.get());
    const bool fills = fill && !type3 && Paints(FState.FillSpace.get());
    if (strokes)
        ApplyStrokeState();
    if (masks || fills)
        ApplyFillState(1, false);
    if (type3)
        type3->FillColor = FState.FillColor;
    if (FPathOpen && (strokes || fills))
        EndPath();

    double x = 0; // text space, horizontal scaling included
    bool stopped = false;
    const auto glyph = [&](uint32_t code, double width, bool wordSpace) {
        // Every glyph is work, drawn or not; its outline's commands count as path operators.
        if (!Charge(1)) {
            stopped = true;
            return;
        }
        const TPDFMatrix toText = MatrixMultiply(unit, TPDFMatrix{size * scale, 0, 0, size, x, FState.Rise});
        const TPDFMatrix glyphToDevice = MatrixMultiply(toText, base);
        if (type3) {
            if (mode != 3 && mode != 7 && !hidden && MatrixIsFinite(glyphToDevice))
                DrawType3Glyph(*font, code, MatrixMultiply(toText, textToUser));
        } else if (font->Rasterizer && (fill || stroke || clip) && MatrixIsFinite(glyphToDevice)) {
            const std::string key = font->GlyphKey(code);
            const TPDFGlyphMask* mask = nullptr;
            const double ox = glyphToDevice.e, oy = glyphToDevice.f;
            if (masks && TPDFGlyphCache::Suits(glyphToDevice) && std::abs(ox) < MaskOriginLimit &&
                std::abs(oy) < MaskOriginLimit) {
                const double steps = TPDFGlyphCache::SubpixelSteps;
                const double nx = std::nearbyint(ox * steps), ny = std::nearbyint(oy * steps);
                const double ix = std::floor(nx / steps), iy = std::floor(ny / steps);
                mask = FGlyphs->Find(font, *font->Rasterizer, key, glyphToDevice, int(nx - ix * steps),
                                     int(ny - iy * steps));
                if (mask && !mask->Mask.isNull())
                    FCanvas.DrawGlyphMask(mask->Mask, int(ix) + mask->Left, int(iy) + mask->Top);
            }
            if (!mask) {
                TPDFGenericShape shape;
                TShapeCanvas collector(shape);
                font->Rasterizer->DrawGlyph(&collector, glyphToDevice, key, 0, 0);
                if (!Charge(uint64_t(shape.Count()))) {
                    stopped = true;
                    return;
                }
                if (shape.Count() > 0 && Finite(shape)) {
                    if (strokes || fills) {
                        const uint64_t painted = PaintedPixels(), dashed = FCanvas.ExtraWork();
                        FCanvas.BeginPath();
                        DrawShapeOnCanvas(FCanvas, shape, TPDFMatrix{});
                        if (strokes && fills)
                            FCanvas.FillAndStrokePath();
                        else if (strokes)
                            FCanvas.StrokePath();
                        else
                            FCanvas.FillPath();
                        if (!ChargePaints(painted) || !ChargeCanvas(dashed)) {
                            stopped = true;
                            return;
                        }
                    }
                    if (clip)
                        AddToTextClip(shape);
                }
            }
        }
        // A Type 3 width is in glyph space and goes through the font matrix.
        const double advance = type3 ? width * unit.a : width / 1000;
        x += (advance * size + FState.CharSpacing + (wordSpace ? FState.WordSpacing : 0)) * scale;
    };
    const auto show = [&](const std::string& bytes) {
        if (font->Composite) {
            for (uint32_t code : TPDFFontCollection::SplitCharCodes(font, bytes)) {
                glyph(code, font->CIDWidth(font->CodeToCID(code)), font->SingleByteCodes && code == 32);
                if (stopped)
                    return;
            }
            return;
        }
        // Widths are in thousandths of text space whatever the program's own units.
        for (const char byte : bytes) {
            const auto code = uint8_t(byte);
            glyph(code, font->Widths[code], code == 32);
            if (stopped)
                return;
        }
    };
    if (operand.IsString()) {
        show(operand.Bytes);
    } else if (operand.IsArray()) {
        for (const TPDFOperand& item : operand.Items()) {
            if (stopped)
                break;
            if (item.IsString())
                show(item.Bytes);
            else if (item.IsNumber() && std::isfinite(item.Number))
                x -= item.Number / 1000 * size * scale;
        }
    }

    // Whatever the glyphs drew, the clip modes clip at ET, to no glyph at all
    // when there were none.
    if (clip)
        FTextClipPending = true;
    const TPDFMatrix moved = MatrixMultiply(TPDFMatrix{1, 0, 0, 1, x, 0}, FState.TextMatrix);
    if (MatrixIsFinite(moved))
        FState.TextMatrix = moved;
}

void TPDFContentRun::AddToTextClip(const TPDFGenericShape& outline)
{
    if (FTextClipFull)
        return;
    // The clip of one text object is bounded: past the limit it stops
    // growing, and what was gathered clips.
    if (std::size_t(FTextClip.Count()) + std::size_t(outline.Count()) > PDFTextClipCommandLimit) {
        FTextClipFull = true;
        FContext.Warn("The clip of a text object has more than " + std::to_string(PDFTextClipCommandLimit) +
                          " outline commands; later glyphs are left out of it",
                      FObjectNumber > 0 ? FObjectNumber : -1, int64_t(FReader.OperatorPosition()));
        return;
    }
    for (const TPDFGenericShape::TCommand& command : outline.Commands()) {
        const double* v = command.Values;
        FTextClip.AddCommand(command.Kind, {v[0], v[1], v[2], v[3], v[4], v[5]});
    }
}

void TPDFContentRun::EndText()
{
    if (!FTextClipPending)
        return;
    // No glyph outline at all clips everything away, as an empty clipping path does.
    if (FPathOpen)
        EndPath();
    FCanvas.BeginPath();
    DrawShapeOnCanvas(FCanvas, FTextClip, TPDFMatrix{});
    FCanvas.ClipPath(1);
    FCanvas.EndPath();
    FTextClip = TPDFGenericShape();
    FTextClipPending = false;
    FTextClipFull = false;
}

// ---------------------------------------------------------------- Type 3

void TPDFContentRun::DrawType3Glyph(TPDFFontCollectionData& font, uint32_t code, const TPDFMatrix& glyphToUser)
{
    auto& type3 = static_cast<TPDFType3Rasterizer&>(*font.Rasterizer);
    if (code > 255)
        return;
    const std::string& name = font.GlyphNames[code];
    const TPDFType3Rasterizer::TProcedure* procedure = type3.Procedure(name);
    if (!procedure)
        return;
    std::string_view content;
    try {
        content = type3.GetCharProc(name, FContext.Limits().DecodedStreamLimit);
    } catch (const std::exception& error) {
        FContext.Warn("The glyph procedure /" + name + " cannot be read: " + error.what(), procedure->ObjectNumber);
        return;
    }
    // The procedure's object keeps it from running inside itself; the
    // nesting depth and the operator budget are those of forms.
    FType3Showing = &type3;
    FType3Glyph = name;
    struct TShowing {
        TPDFContentRun& Run;
        ~TShowing() { Run.FType3Showing = nullptr; }
    } showing{*this};
    RunNested({content}, type3.Resources() ? type3.Resources() : FResources, glyphToUser, procedure->ObjectNumber);
}

} // namespace pw::pdf
