#pragma once

// The one small painter that the PDF library draws everything through: page
// content, glyph outlines and images. Coordinates are device pixels; callers
// have applied their matrices.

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
};

} // namespace pw::pdf
