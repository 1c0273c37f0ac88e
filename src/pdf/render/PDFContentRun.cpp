/*
 * Runs one content: the constructor starts the state at the given CTM, with DeviceGray as both
 * fill and stroke space. Run hands the streams to the reader, which calls Operator back for each
 * operator it parses. Operator first charges one unit to the budget in FShared, which a run holds
 * for itself until a nested run is handed its caller's. It then passes the operator to the state,
 * path, colour, XObject, marked-content and text helpers of the class. Charge stops the reader
 * once the shared work passes the context's ContentOperatorLimit. However reading ends, Run's
 * guard ends an open path and pops the clips of saved states still on the stack.
 */
#include "pdf/render/PDFContentRun.h"

#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFImageCache.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

TPDFContentRun::TPDFContentRun(TPDFContext& context, TPDFGenericCanvas& canvas, TPDFColorSpaceResolver& resolver,
                               TPDFStructure& scratch, const TPDFDictionary* resources, const TPDFMatrix& ctm)
    : FContext(context), FCanvas(canvas), FResolver(resolver), FScratch(scratch), FResources(resources),
      FReader(context, *this), FBaseCTM(ctm), FOwnShared(std::make_unique<TShared>()), FShared(FOwnShared.get())
{
    FState.CTM = ctm;
    // DeviceSpace(1) is the one-component device space; fill and stroke start out holding the same
    // space object.
    FState.FillSpace = resolver.DeviceSpace(1);
    FState.StrokeSpace = FState.FillSpace;
}

TPDFContentRun::~TPDFContentRun() = default;

bool TPDFContentRun::Run(const std::vector<std::string_view>& streams)
{
    // Whatever way the run ends, the canvas gets back the clip it started with.
    struct TBalance {
        TPDFContentRun& Run;
        ~TBalance()
        {
            // A path still being built when the content ends is closed off on the canvas, so the
            // caller does not inherit it.
            if (Run.FPathOpen)
                Run.FCanvas.EndPath();
            Run.FPathOpen = false;
            // One PopClip for each graphics state still saved on FStack; content ending after "q
            // q" pops twice. Saves ignored past PDFStateStackLimit are not on the stack, so they
            // pop nothing.
            for (; !Run.FStack.empty(); Run.FStack.pop_back())
                Run.FCanvas.PopClip();
        }
    } balance{*this};
    // The guard's destructor also runs when an operator throws, so the clip is balanced before the
    // exception reaches the caller.
    return FReader.Run(streams);
}

std::size_t TPDFContentRun::Position() const
{
    return FReader.Position();
}

void TPDFContentRun::SetFonts(TPDFFontCollection* fonts, TPDFGlyphCache* glyphs)
{
    FFonts = fonts;
    FGlyphs = glyphs;
}

bool TPDFContentRun::Charge(uint64_t work)
{
    // Work adds up over every run of the chain through FShared. With a limit of 1000, the call
    // that takes Work to 1001 warns, stops the reader and returns false, and so does every later
    // call.
    const uint64_t limit = FContext.Limits().ContentOperatorLimit;
    FShared->Work += work;
    if (FShared->Work <= limit)
        return true;
    // The warning is given once per chain. A run with no object number (0) reports -1.
    if (!FShared->WarnedWork) {
        FShared->WarnedWork = true;
        FContext.Warn("Contents and their forms and images ran out of their operator budget; the rest is not drawn",
                      FObjectNumber > 0 ? FObjectNumber : -1, int64_t(FReader.OperatorPosition()));
    }
    FReader.Stop();
    return false;
}

bool TPDFContentRun::ChargeCanvas(uint64_t before)
{
    // ExtraWork is a running count, so only its growth since before is charged: before 10 and now
    // 74 charges 64, while no growth charges nothing.
    const uint64_t now = FCanvas.ExtraWork();
    return now <= before || Charge(now - before);
}

void TPDFContentRun::WarnOnce(bool& warned, const std::string& message)
{
    // The flag belongs to the caller, so each kind of warning is given at most once per run.
    if (warned)
        return;
    warned = true;
    FContext.Warn(message, -1, int64_t(FReader.OperatorPosition()));
}

void TPDFContentRun::Operator(TPDFContentOperator op, TPDFOperands& operands)
{
    using Op = TPDFContentOperator;
    // The runs of a chain share one budget, so that forms drawing forms
    // many times over cannot multiply the work.
    if (!Charge(1))
        return;
    // An operator refused by the budget changes nothing, not even the graphics state.
    switch (op) {
    case Op::SaveState:
        SaveState();
        break;
    case Op::RestoreState:
        RestoreState();
        break;
    case Op::ConcatMatrix:
        ConcatMatrix(operands);
        break;
    case Op::SetLineWidth:
        // A negative width is taken as its magnitude.
        FState.LineWidth = std::abs(operands.Number(0));
        break;
    case Op::SetLineCap:
        // Clamped to -1..3, then rounded: 2.6 gives 3, 9 gives 3, -5 gives -1.
        FState.LineCap = int(std::lround(std::clamp(operands.Number(0), -1.0, 3.0)));
        break;
    case Op::SetLineJoin:
        FState.LineJoin = int(std::lround(std::clamp(operands.Number(0), -1.0, 3.0)));
        break;
    case Op::SetMiterLimit:
        FState.MiterLimit = operands.Number(0);
        break;
    case Op::SetDash:
        SetDash(operands[0], operands.Number(1));
        break;
    case Op::SetExtGState:
        ApplyExtGState(operands.Bytes(0));
        break;
    case Op::MoveTo:
        MoveTo(ToDevice(operands.Number(0), operands.Number(1)));
        break;
    case Op::LineTo:
        LineTo(ToDevice(operands.Number(0), operands.Number(1)));
        break;
    case Op::CurveTo:
    case Op::CurveToV:
    case Op::CurveToY: {
        // c reads three points from six numbers; v and y read two points from four. For v the
        // current point becomes points[0]. For y, "x1 y1 x3 y3" fills points[0] and points[1], and
        // points[2] copies points[1], so the second control point is the end point.
        const std::size_t n = op == Op::CurveTo ? 6 : 4;
        TPDFPoint points[3];
        std::size_t at = 0;
        if (op == Op::CurveToV)
            points[at++] = FCurrent;
        for (std::size_t i = 0; i < n; i += 2)
            points[at++] = ToDevice(operands.Number(i), operands.Number(i + 1));
        if (op == Op::CurveToY)
            points[2] = points[1];
        // A segment with a point out of range is dropped whole, and the current point stays where
        // it was.
        if (!Usable({points[0], points[1], points[2]}))
            break;
        FCanvas.CurveTo(points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y);
        // Kept for the next v, whose first control point is this end point.
        FCurrent = points[2];
        break;
    }
    case Op::ClosePath:
        FCanvas.ClosePath();
        break;
    case Op::Rectangle:
        Rectangle(operands);
        break;
    case Op::Stroke:
        // Paint's arguments: stroke, fill rule (0 none, 1 nonzero, 2 even-odd), and whether to
        // close the path first.
        Paint(true, 0, false);
        break;
    case Op::CloseStroke:
        Paint(true, 0, true);
        break;
    case Op::Fill:
    case Op::FillObsolete:
        Paint(false, 1, false);
        break;
    case Op::FillEvenOdd:
        Paint(false, 2, false);
        break;
    case Op::FillStroke:
        Paint(true, 1, false);
        break;
    case Op::FillStrokeEvenOdd:
        Paint(true, 2, false);
        break;
    case Op::CloseFillStroke:
        Paint(true, 1, true);
        break;
    case Op::CloseFillStrokeEvenOdd:
        Paint(true, 2, true);
        break;
    case Op::EndPath:
        EndPath();
        break;
    case Op::Clip:
        FCanvas.ClipPath(1);
        break;
    case Op::ClipEvenOdd:
        FCanvas.ClipPath(2);
        break;
    case Op::SetStrokeColorSpace:
    case Op::SetFillColorSpace:
        SetColorSpace(op == Op::SetStrokeColorSpace, operands.Bytes(0));
        break;
    case Op::SetStrokeColor:
    case Op::SetStrokeColorN:
    case Op::SetFillColor:
    case Op::SetFillColorN:
        SetColor(op == Op::SetStrokeColor || op == Op::SetStrokeColorN, operands);
        break;
    case Op::SetStrokeGray:
    case Op::SetFillGray:
        SetDeviceColor(op == Op::SetStrokeGray, 1, operands);
        break;
    case Op::SetStrokeRGB:
    case Op::SetFillRGB:
        SetDeviceColor(op == Op::SetStrokeRGB, 3, operands);
        break;
    case Op::SetStrokeCMYK:
    case Op::SetFillCMYK:
        SetDeviceColor(op == Op::SetStrokeCMYK, 4, operands);
        break;
    case Op::SetCacheDevice:
        FColorLocked = true;
        break;
    case Op::PaintXObject:
        // Do draws nothing inside hidden optional content.
        if (!Hidden())
            DrawXObject(operands.Bytes(0));
        break;
    case Op::PaintShading:
        DrawShading(operands.Bytes(0));
        break;
    case Op::BeginMarkedContent:
        // A tag that is not a name is passed on as an empty string.
        BeginMarkedContent(operands[0].IsName() ? operands[0].Bytes : std::string(), nullptr);
        break;
    case Op::BeginMarkedContentProps:
        BeginMarkedContent(operands[0].IsName() ? operands[0].Bytes : std::string(), &operands[1]);
        break;
    case Op::EndMarkedContent:
        EndMarkedContent();
        break;
    // All text-object, text-state and text-showing operators go to the one text handler.
    case Op::BeginText:
    case Op::EndText:
    case Op::SetCharSpacing:
    case Op::SetWordSpacing:
    case Op::SetHorizontalScaling:
    case Op::SetLeading:
    case Op::SetFont:
    case Op::SetTextRender:
    case Op::SetTextRise:
    case Op::MoveText:
    case Op::MoveTextSetLeading:
    case Op::SetTextMatrix:
    case Op::NextLine:
    case Op::ShowText:
    case Op::ShowTextArray:
    case Op::NextLineShow:
    case Op::NextLineShowSpaced:
        TextOperator(op, operands);
        break;
    default:
        // Rendering intent, flatness, marked points and compatibility sections
        // change nothing drawn here.
        break;
    }
}

} // namespace pw::pdf
