#pragma once

// A recorded path that glyph rasterizers build once and replay through any
// canvas and matrix.

#include "pdf/document/PDFMatrix.h"

#include <cstdint>
#include <vector>

namespace pw::pdf {

class TPDFGenericCanvas;

class TPDFGenericShape {
public:
    // The canvas slot numbers.
    enum TKind : uint8_t {
        BeginPathKind = 0,
        MoveToKind = 1,
        LineToKind = 2,
        CurveToKind = 3,
        QuadToKind = 4,
        ClosePathKind = 5,
        StrokeKind = 6,
        FillKind = 7,
        FillAndStrokeKind = 8,
    };
    struct TCommand {
        uint8_t Kind;
        double Values[6];
    };

    void MoveTo(double x, double y) { AddCommand(MoveToKind, {x, y}); }
    void LineTo(double x, double y) { AddCommand(LineToKind, {x, y}); }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        AddCommand(CurveToKind, {x1, y1, x2, y2, x3, y3});
    }
    void QuadTo(double cx, double cy, double x, double y) { AddCommand(QuadToKind, {cx, cy, x, y}); }
    void ClosePath() { AddCommand(ClosePathKind, {}); }
    // Any kind, the painting ones included.
    void AddCommand(uint8_t kind, std::initializer_list<double> values);

    const std::vector<TCommand>& Commands() const { return FCommands; }
    int Count() const { return int(FCommands.size()); }

private:
    std::vector<TCommand> FCommands;
};

// Replays the commands, every point through m.
void DrawShapeOnCanvas(TPDFGenericCanvas& canvas, const TPDFGenericShape& shape, const TPDFMatrix& m);

} // namespace pw::pdf
