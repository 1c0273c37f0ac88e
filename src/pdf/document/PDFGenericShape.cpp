/*
 * Records a shape as a list of path and paint commands, each carrying up to six numbers, and
 * replays it on a canvas. AddCommand keeps at most the first six values it is given and leaves the
 * rest at 0. DrawShapeOnCanvas walks the commands in order, maps each coordinate pair through the
 * matrix, and calls the matching canvas operation.
 */
#include "pdf/document/PDFGenericShape.h"

#include "pdf/document/PDFGenericCanvas.h"

#include <algorithm>

namespace pw::pdf {

void TPDFGenericShape::AddCommand(uint8_t kind, std::initializer_list<double> values)
{
    TCommand command{kind, {0, 0, 0, 0, 0, 0}};
    // Values past six are dropped. Fewer leave the rest at 0, so {3, 4} is stored as 3, 4, 0, 0,
    // 0, 0.
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), 6), command.Values);
    FCommands.push_back(command);
}

void DrawShapeOnCanvas(TPDFGenericCanvas& canvas, const TPDFGenericShape& shape, const TPDFMatrix& m)
{
    for (const TPDFGenericShape::TCommand& command : shape.Commands()) {
        const double* v = command.Values;
        // Point i is the pair (v[2i], v[2i+1]), so CurveTo reads all six values and QuadTo the
        // first four.
        auto point = [&](int i) { return TransformPoint(m, {v[2 * i], v[2 * i + 1]}); };
        switch (command.Kind) {
        case TPDFGenericShape::BeginPathKind:
            canvas.BeginPath();
            break;
        case TPDFGenericShape::MoveToKind: {
            const TPDFPoint p = point(0);
            canvas.MoveTo(p.x, p.y);
            break;
        }
        case TPDFGenericShape::LineToKind: {
            const TPDFPoint p = point(0);
            canvas.LineTo(p.x, p.y);
            break;
        }
        case TPDFGenericShape::CurveToKind: {
            const TPDFPoint p1 = point(0), p2 = point(1), p3 = point(2);
            canvas.CurveTo(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
            break;
        }
        case TPDFGenericShape::QuadToKind: {
            const TPDFPoint c = point(0), p = point(1);
            canvas.QuadTo(c.x, c.y, p.x, p.y);
            break;
        }
        case TPDFGenericShape::ClosePathKind:
            canvas.ClosePath();
            break;
        case TPDFGenericShape::StrokeKind:
            canvas.StrokePath();
            break;
        case TPDFGenericShape::FillKind:
            canvas.FillPath();
            break;
        case TPDFGenericShape::FillAndStrokeKind:
            canvas.FillAndStrokePath();
            break;
        // A kind that is not listed here makes no canvas call.
        default:
            break;
        }
    }
}

} // namespace pw::pdf
