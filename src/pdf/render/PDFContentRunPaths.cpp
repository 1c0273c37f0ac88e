// Graphics state, paths and clipping of a content run.

#include "pdf/render/PDFContentRun.h"

#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/render/PDFColorSpace.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

namespace {

// The most that the longer axis of a stroking pen may be longer than the shorter one.
constexpr double PenStretchLimit = 1000;

// How far one user unit reaches in device pixels: the geometric mean of the
// two axes, so that a non-uniform scale gives a width between the two.
double DeviceScale(const TPDFMatrix& m)
{
    const double det = m.a * m.d - m.b * m.c;
    if (std::isfinite(det))
        return std::sqrt(std::abs(det));
    // Too large to multiply: the lengths of the two axes, square-rooted first.
    return std::sqrt(std::hypot(m.a, m.b)) * std::sqrt(std::hypot(m.c, m.d));
}

const TPDFNumeric* NumberIn(const TPDFDictionary& dictionary, std::string_view key)
{
    return PDFCast<TPDFNumeric>(dictionary.GetValue(key, true));
}

bool IsPattern(const std::shared_ptr<TPDFColorSpace>& space)
{
    return space && space->Family() == TPDFColorFamily::Pattern;
}

} // namespace

// ---------------------------------------------------------------- state

void TPDFContentRun::SaveState()
{
    if (FStack.size() >= PDFStateStackLimit) {
        ++FIgnoredSaves;
        WarnOnce(FWarnedDepth, "Graphics states nested more than " + std::to_string(PDFStateStackLimit) +
                                   " deep; deeper q and their Q are ignored");
        return;
    }
    FCanvas.PushClip();
    FStack.push_back(FState);
}

void TPDFContentRun::RestoreState()
{
    if (FIgnoredSaves > 0) {
        --FIgnoredSaves;
        return;
    }
    if (FStack.empty()) {
        WarnOnce(FWarnedUnmatched, "Q without its q ignored");
        return;
    }
    FState = std::move(FStack.back());
    FStack.pop_back();
    FCanvas.PopClip();
}

void TPDFContentRun::ConcatMatrix(TPDFOperands& operands)
{
    const TPDFMatrix m{operands.Number(0), operands.Number(1), operands.Number(2),
                       operands.Number(3), operands.Number(4), operands.Number(5)};
    TPDFMatrix result;
    MatrixMultiply(result, m, FState.CTM);
    if (!MatrixIsFinite(result)) {
        WarnOnce(FWarnedMatrix, "A matrix that leaves the number range is ignored");
        return;
    }
    FState.CTM = result;
}

void TPDFContentRun::SetDash(const TPDFOperand& array, double phase)
{
    std::vector<double> dash;
    if (array.IsArray())
        for (const TPDFOperand& item : array.Items())
            if (item.IsNumber())
                dash.push_back(item.Number);
    SetDashArray(std::move(dash), phase);
}

void TPDFContentRun::SetDashArray(std::vector<double> dash, double phase)
{
    // An odd pattern repeats once more to give dash and gap pairs.
    const std::size_t count = dash.size();
    if (count % 2 == 1) {
        dash.resize(2 * count);
        std::copy_n(dash.begin(), count, dash.begin() + std::ptrdiff_t(count));
    }
    if (dash.empty())
        FState.Dash.reset();
    else
        FState.Dash = std::make_shared<const std::vector<double>>(std::move(dash));
    FState.DashPhase = phase;
}

void TPDFContentRun::ApplyExtGState(const std::string& name)
{
    if (!FResources)
        return;
    auto* states = PDFCast<TPDFDictionary>(FResources->GetValue("ExtGState", true));
    auto* state = states ? PDFCast<TPDFDictionary>(states->GetValue(name, true)) : nullptr;
    if (!state) {
        FContext.Warn("Graphics state /" + name + " not found in the resources", -1,
                      int64_t(FReader.OperatorPosition()));
        return;
    }
    if (auto* type = PDFCast<TPDFName>(state->GetValue("Type", true)); type && type->GetValue() != "ExtGState")
        return;
    if (auto* n = NumberIn(*state, "LW"))
        FState.LineWidth = std::abs(n->GetValue());
    if (auto* n = NumberIn(*state, "LC"))
        FState.LineCap = int(std::lround(std::clamp(n->GetValue(), -1.0, 3.0)));
    if (auto* n = NumberIn(*state, "LJ"))
        FState.LineJoin = int(std::lround(std::clamp(n->GetValue(), -1.0, 3.0)));
    if (auto* n = NumberIn(*state, "ML"))
        FState.MiterLimit = n->GetValue();
    if (auto* dash = PDFCast<TPDFArray>(state->GetValue("D", true)); dash && dash->Count() == 2) {
        auto* array = PDFCast<TPDFArray>(dash->GetItem(0));
        auto* phase = PDFCast<TPDFNumeric>(dash->GetItem(1));
        if (array && phase) {
            std::vector<double> values;
            for (int i = 0; i < array->Count(); ++i)
                if (auto* item = PDFCast<TPDFNumeric>(array->GetItem(i)))
                    values.push_back(item->GetValue());
            SetDashArray(std::move(values), phase->GetValue());
        }
    }
    // /Font [font size], as Tf.
    if (auto* font = PDFCast<TPDFArray>(state->GetValue("Font", true)); font && font->Count() == 2)
        if (auto* size = PDFCast<TPDFNumeric>(font->GetItem(1)); size && std::isfinite(size->GetValue())) {
            SelectFontObject(font->GetItem(0));
            FState.FontSize = size->GetValue();
        }
    if (auto* n = NumberIn(*state, "CA"))
        FState.StrokeAlpha = std::clamp(n->GetValue(), 0.0, 1.0);
    if (auto* n = NumberIn(*state, "ca"))
        FState.FillAlpha = std::clamp(n->GetValue(), 0.0, 1.0);
}

// ---------------------------------------------------------------- paths

TPDFPoint TPDFContentRun::ToDevice(double x, double y) const
{
    return TransformPoint(FState.CTM, {x, y});
}

void TPDFContentRun::OpenPath()
{
    if (!FPathOpen) {
        FCanvas.BeginPath();
        FPathOpen = true;
    }
}

bool TPDFContentRun::Usable(std::initializer_list<TPDFPoint> points)
{
    for (const TPDFPoint& point : points)
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
            WarnOnce(FWarnedPoint, "Path points beyond the number range left out");
            return false;
        }
    return true;
}

void TPDFContentRun::MoveTo(TPDFPoint point)
{
    if (!Usable({point}))
        return;
    OpenPath();
    FCanvas.MoveTo(point.x, point.y);
    FCurrent = point;
}

void TPDFContentRun::LineTo(TPDFPoint point)
{
    if (!Usable({point}))
        return;
    FCanvas.LineTo(point.x, point.y);
    FCurrent = point;
}

void TPDFContentRun::Rectangle(TPDFOperands& operands)
{
    const double x = operands.Number(0), y = operands.Number(1);
    const double w = operands.Number(2), h = operands.Number(3);
    const TPDFPoint first = ToDevice(x, y);
    if (!Usable({first, ToDevice(x + w, y + h)}))
        return;
    MoveTo(first);
    LineTo(ToDevice(x + w, y));
    LineTo(ToDevice(x + w, y + h));
    LineTo(ToDevice(x, y + h));
    FCanvas.ClosePath();
    FCurrent = first;
}

bool TPDFContentRun::Paints(const TPDFColorSpace* space) const
{
    // The colorant None paints nothing at all. A Pattern space paints its
    // pattern, and nothing while it has none (the canvas gets opacity 0).
    return space && space->Marks();
}

void TPDFContentRun::Paint(bool stroke, int fill, bool close)
{
    // Hidden optional content ends its paths unpainted; their clips still apply.
    stroke = stroke && !Hidden() && Paints(FState.StrokeSpace.get()) &&
             (!IsPattern(FState.StrokeSpace) || FState.StrokePaint);
    fill = !Hidden() && Paints(FState.FillSpace.get()) && (!IsPattern(FState.FillSpace) || FState.FillPaint) ? fill : 0;
    const uint64_t painted = PaintedPixels(), dashed = FCanvas.ExtraWork();
    if (stroke)
        ApplyStrokeState();
    if (fill)
        ApplyFillState(fill, true);
    if (close)
        FCanvas.ClosePath();
    if (stroke && fill)
        FCanvas.FillAndStrokePath();
    else if (stroke)
        FCanvas.StrokePath();
    else if (fill)
        FCanvas.FillPath();
    else
        FCanvas.EndPath();
    FPathOpen = false;
    ChargePaints(painted);
    ChargeCanvas(dashed);
}

void TPDFContentRun::ApplyStrokeState()
{
    const bool pattern = IsPattern(FState.StrokeSpace);
    FCanvas.SetStrokeAlpha(pattern && !FState.StrokePaint ? 0 : FState.StrokeAlpha);
    FCanvas.SetStrokeColor(FState.StrokeColor);
    FCanvas.SetStrokePaint(pattern ? FState.StrokePaint : nullptr);
    const TPDFMatrix& m = FState.CTM;
    // A matrix that stretches one way more than another, or shears, makes
    // the pen an ellipse: the canvas strokes in user space, turned to the
    // device. A pen flatter than PenStretchLimit to one stays round (widths
    // by DeviceScale): stroked in its own space, its curves would need too
    // many segments.
    const double lengthX = m.a * m.a + m.b * m.b, lengthY = m.c * m.c + m.d * m.d, skew = m.a * m.c + m.b * m.d;
    const double longer = std::max(lengthX, lengthY), det = std::abs(m.a * m.d - m.b * m.c);
    const bool round = std::abs(lengthX - lengthY) <= 1e-3 * longer && std::abs(skew) <= 1e-3 * longer;
    const double stretch =
        (lengthX + lengthY + std::sqrt((lengthX - lengthY) * (lengthX - lengthY) + 4 * skew * skew)) / 2;
    const bool shaped =
        FState.LineWidth > 0 && !round && std::isfinite(stretch) && det > 0 && stretch <= PenStretchLimit * det;
    const double scale = shaped ? 1 : DeviceScale(m);
    if (shaped)
        FCanvas.SetPenMatrix(m.a, m.b, m.c, m.d);
    else
        FCanvas.SetPenMatrix(1, 0, 0, 1);
    // Width 0 is the thinnest line the device shows: one pixel.
    const double width = FState.LineWidth > 0 ? FState.LineWidth * scale : 1;
    FCanvas.SetLineWidth(width);
    std::vector<float> dashes;
    double phase = 0;
    if (FState.Dash && width > 0) {
        Charge(FState.Dash->size() / PDFDashEntriesPerOperator);
        // The canvas counts dashes in line widths.
        const double perWidth = scale / width;
        dashes.reserve(FState.Dash->size());
        for (double dash : *FState.Dash)
            dashes.push_back(float(dash * perWidth));
        phase = FState.DashPhase * perWidth;
    }
    FCanvas.SetDash(std::move(dashes), phase);
    FCanvas.SetLineJoin(FState.LineJoin);
    FCanvas.SetLineCap(FState.LineCap);
    FCanvas.SetMiterLimit(FState.MiterLimit);
}

void TPDFContentRun::ApplyFillState(int rule, bool snapRectangles)
{
    const bool pattern = IsPattern(FState.FillSpace);
    FCanvas.SetFillAlpha(pattern && !FState.FillPaint ? 0 : FState.FillAlpha);
    FCanvas.SetFillMode(rule);
    FCanvas.SetSnapRectangles(snapRectangles);
    FCanvas.SetFillColor(FState.FillColor);
    FCanvas.SetFillPaint(pattern ? FState.FillPaint : nullptr);
}

void TPDFContentRun::EndPath()
{
    FCanvas.EndPath();
    FPathOpen = false;
}

} // namespace pw::pdf
