#pragma once

// The one small painter that the PDF library draws everything through: page
// content, glyph outlines and images. Coordinates are device pixels; callers
// have applied their matrices.

#include "pdf/document/PDFColor.h"

#include <vector>

class QImage;

namespace pw::pdf {

class TPDFGenericCanvas {
public:
    virtual ~TPDFGenericCanvas() = default;

    // The operations in slot order; TPDFGenericShape's command kinds use the same numbers.
    virtual void BeginPath() = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    virtual void QuadTo(double cx, double cy, double x, double y) = 0;
    virtual void ClosePath() = 0;
    virtual void StrokePath() = 0;
    virtual void FillPath() = 0;
    virtual void FillAndStrokePath() = 0;
    // Draws the picture into the parallelogram with these upper-left,
    // upper-right and lower-left corners.
    virtual void DrawGraphic(const QImage& graphic, double x1, double y1, double x2, double y2, double x3,
                             double y3) = 0;
    // Paints a glyph's coverage mask (Format_Alpha8, made by the renderer's
    // glyph cache) in the fill colour and alpha, its top-left pixel at the
    // device pixel (x, y).
    virtual void DrawGlyphMask(const QImage& mask, int x, int y) = 0;

    // The state that the painting operations use; the content interpreter
    // sets all of it before each one, so a canvas keeps no stack of it.
    virtual void SetFillColor(TColor color) = 0;
    virtual void SetStrokeColor(TColor color) = 0;
    // Opacity 0..1.
    virtual void SetFillAlpha(double alpha) = 0;
    virtual void SetStrokeAlpha(double alpha) = 0;
    // Device pixels.
    virtual void SetLineWidth(double width) = 0;
    // 0 butt, 1 round, 2 projecting square.
    virtual void SetLineCap(int cap) = 0;
    // 0 miter, 1 round, 2 bevel.
    virtual void SetLineJoin(int join) = 0;
    virtual void SetMiterLimit(double limit) = 0;
    // Dashes and phase in line widths; an empty array draws solid lines.
    virtual void SetDash(std::vector<float> dashes, double phase) = 0;
    // The shape of the pen: lines are stroked in a space that this linear
    // map (x' = a x + c y, y' = b x + d y) takes to device pixels, and the
    // line width counts in that space. The identity, which a canvas that
    // ignores the call keeps, strokes in device pixels.
    virtual void SetPenMatrix(double a, double b, double c, double d) { (void)a, (void)b, (void)c, (void)d; }
    // 1 nonzero winding, anything else even-odd.
    virtual void SetFillMode(int rule) = 0;

    // Clipping: the current path becomes part of the clip once the next
    // painting operation or EndPath has ended it (W, W*).
    virtual void ClipPath(int rule) = 0;
    // Ends the path without painting it (n).
    virtual void EndPath() = 0;
    // Saves the current clip on the canvas's own stack, and restores the
    // last one saved; a PopClip without its PushClip does nothing.
    virtual void PushClip() = 0;
    virtual void PopClip() = 0;
};

// A canvas that only takes outlines, such as a glyph's: its subclasses
// implement the path operations, and everything else does nothing.
class TPDFOutlineCanvas : public TPDFGenericCanvas {
public:
    void BeginPath() override {}
    void StrokePath() override {}
    void FillPath() override {}
    void FillAndStrokePath() override {}
    void DrawGraphic(const QImage&, double, double, double, double, double, double) override {}
    void DrawGlyphMask(const QImage&, int, int) override {}
    void SetFillColor(TColor) override {}
    void SetStrokeColor(TColor) override {}
    void SetFillAlpha(double) override {}
    void SetStrokeAlpha(double) override {}
    void SetLineWidth(double) override {}
    void SetLineCap(int) override {}
    void SetLineJoin(int) override {}
    void SetMiterLimit(double) override {}
    void SetDash(std::vector<float>, double) override {}
    void SetFillMode(int) override {}
    void ClipPath(int) override {}
    void EndPath() override {}
    void PushClip() override {}
    void PopClip() override {}
};

} // namespace pw::pdf
