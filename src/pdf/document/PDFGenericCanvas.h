#pragma once

// The one small painter that the PDF library draws everything through: page
// content, glyph outlines and images. Coordinates are device pixels; callers
// have applied their matrices.

#include "pdf/document/PDFColor.h"
#include "pdf/document/PDFMatrix.h"

#include <cstdint>
#include <memory>
#include <vector>

class QImage;

namespace pw::pdf {

// Colours that vary over the page, which a canvas paints in place of a
// plain colour: a gradient, or a pattern's cell repeated.
class TPDFPaint {
public:
    virtual ~TPDFPaint() = default;
    // The colours of count pixels of device row y from column x, each taken
    // at the pixel's centre, as premultiplied 0xAARRGGBB; 0 where the paint
    // leaves the page as it is.
    void Row(int x, int y, int count, uint32_t* pixels)
    {
        FPixels += uint64_t(count > 0 ? count : 0);
        PaintRow(x, y, count, pixels);
    }
    // Pixels asked for so far, the work that painting has cost.
    uint64_t Pixels() const { return FPixels; }
    // A device box outside which the paint is transparent; false when it reaches everywhere.
    virtual bool Bounds(double& x1, double& y1, double& x2, double& y2) const
    {
        (void)x1, (void)y1, (void)x2, (void)y2;
        return false;
    }

protected:
    virtual void PaintRow(int x, int y, int count, uint32_t* pixels) = 0;

private:
    uint64_t FPixels = 0;
};

// How a tile's picture repeats over the device.
struct TPDFTiling {
    // Device pixels to the tile's pixels.
    TPDFMatrix DeviceToTile;
    // The picture repeats every PeriodX tile pixels along its rows and every
    // PeriodY along its columns; between one picture's edge and the next
    // period the tiling is transparent.
    double PeriodX = 1, PeriodY = 1;
    // The picture's coverage painted in Color instead of its own colours.
    bool Uncoloured = false;
    TColor Color = 0;
};

class TPDFGenericCanvas;

// A transparent picture that a pattern's cell is drawn on, and then repeated.
class TPDFTile {
public:
    virtual ~TPDFTile() = default;
    virtual TPDFGenericCanvas& Canvas() = 0;
    // Ends the drawing; the paint that repeats the picture. May be called again with another tiling.
    virtual std::shared_ptr<TPDFPaint> Repeat(const TPDFTiling& tiling) = 0;
};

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
    // Whether a fill of a single rectangle whose sides run along the pixel
    // rows and columns has its edges moved to whole pixels, as a page's
    // own paths are filled; glyph outlines keep their place. A canvas that
    // ignores the call fills such a rectangle as any other shape.
    virtual void SetSnapRectangles(bool snap) { (void)snap; }
    // A paint in place of the fill or the stroke colour for the painting
    // operations and glyph masks that follow (with the colour's opacity);
    // none: the colour. A canvas that ignores them paints the colour.
    virtual void SetFillPaint(std::shared_ptr<TPDFPaint> paint) { (void)paint; }
    virtual void SetStrokePaint(std::shared_ptr<TPDFPaint> paint) { (void)paint; }
    // Paints the paint, with the fill opacity, wherever the clip lets it through (sh).
    virtual void PaintClip(TPDFPaint& paint) { (void)paint; }
    // A tile of width x height pixels on which a pattern's cell is drawn;
    // none where the canvas repeats no tiles.
    virtual std::unique_ptr<TPDFTile> NewTile(int width, int height)
    {
        (void)width, (void)height;
        return nullptr;
    }

    // Clipping: the current path becomes part of the clip once the next
    // painting operation or EndPath has ended it (W, W*).
    virtual void ClipPath(int rule) = 0;
    // Ends the path without painting it (n).
    virtual void EndPath() = 0;
    // Saves the current clip on the canvas's own stack, and restores the
    // last one saved; a PopClip without its PushClip does nothing.
    virtual void PushClip() = 0;
    virtual void PopClip() = 0;

    // Work done so far beyond the calls themselves, in the content
    // operators it is worth (the dashes cut from stroked paths), which the
    // content runs charge to their operator budget; 0 for a canvas that does none.
    virtual uint64_t ExtraWork() const { return 0; }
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
