#pragma once

// The canvas over QPainter on a QImage page bitmap. There is one painting
// path: the painter is always present, so no plain fallback mode exists.

#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/render/LeafPDFColorManagement.h"
#include "pdf/render/PDFCoverage.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

// How shapes and images are drawn; the page import uses the defaults.
struct TGDIPlusSettings {
    // Shapes anti-aliased, and images scaled smoothly unless SmoothImages says otherwise.
    uint8_t AntiAlias = 1;
    // 0: pictures drawn through DrawGraphic and DrawImageStream average their
    // samples where drawn smaller and repeat them where drawn larger; 1: the
    // painter scales them smoothly.
    uint8_t SmoothImages = 0;
};

// A saved clip. States that save the same clip share one node; it is freed
// when the last state that holds it is gone.
struct TPDFClipNode {
    bool HasClip = false;
    QPainterPath Path;
};
using TPDFClipHandle = std::shared_ptr<const TPDFClipNode>;

class TPDFPicasso : public TPDFGenericCanvas {
public:
    TPDFPicasso() = default;
    ~TPDFPicasso() override;
    TPDFPicasso(const TPDFPicasso&) = delete;
    TPDFPicasso& operator=(const TPDFPicasso&) = delete;

    // Paints on the image (RGB32 or ARGB32 paint fastest) until End or destruction.
    void UseCanvas(QImage& canvas, const TGDIPlusSettings& settings = {});
    void End();

    void BeginPath() override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    // Raised to the cubic through p0 + 2/3 (c - p0) and c + 1/3 (p - c).
    void QuadTo(double cx, double cy, double x, double y) override;
    void ClosePath() override;
    void StrokePath() override;
    void FillPath() override;
    void FillAndStrokePath() override;
    // Drawn with the fill opacity.
    void DrawGraphic(const QImage& graphic, double x1, double y1, double x2, double y2, double x3, double y3) override;
    // Blended straight into the bitmap while nothing clips; through the painter otherwise.
    void DrawGlyphMask(const QImage& mask, int x, int y) override;

    void SetFillColor(TColor color) override { FFillColor = color; }
    void SetStrokeColor(TColor color) override { FStrokeColor = color; }
    void SetLineWidth(double width) override { FLineWidth = width; }
    void SetLineCap(int cap) override { FLineCap = cap; }
    void SetLineJoin(int join) override { FLineJoin = join; }
    void SetMiterLimit(double limit) override { FMiterLimit = limit; }
    void SetDash(std::vector<float> dashes, double phase) override;
    void SetPenMatrix(double a, double b, double c, double d) override;
    void SetFillAlpha(double alpha) override { FFillAlpha = alpha; }
    void SetStrokeAlpha(double alpha) override { FStrokeAlpha = alpha; }
    void SetFillMode(int rule) override;
    void SetSnapRectangles(bool snap) override { FSnapRectangles = snap; }
    // Off for a canvas whose pixels are not the page's (a pattern's cell,
    // resampled when it is repeated): rectangles keep their edges whatever
    // SetSnapRectangles asks.
    void SetSnapAllowed(bool allowed) { FSnapAllowed = allowed; }
    void SetFillPaint(std::shared_ptr<TPDFPaint> paint) override { FFillPaint = std::move(paint); }
    void SetStrokePaint(std::shared_ptr<TPDFPaint> paint) override { FStrokePaint = std::move(paint); }
    void PaintClip(TPDFPaint& paint) override;
    // Another painter with these settings on a transparent picture.
    std::unique_ptr<TPDFTile> NewTile(int width, int height) override;
    void ClipPath(int rule) override;
    void EndPath() override;
    void PushClip() override;
    void PopClip() override;
    uint64_t ExtraWork() const override { return FExtraWork; }
    TPDFClipHandle SaveClip();
    void RestoreClip(const TPDFClipHandle& clip);

    // Images: a stream is an encoded picture (PNG, BMP, JPEG, ...); one that
    // cannot be read draws nothing.
    void DrawBitmap(const QImage& bitmap, double x, double y, double width, double height);
    void DrawImageStreamRect(std::string_view stream, bool useICM, double x, double y, double width, double height);
    void DrawImageStream(std::string_view stream, double x1, double y1, double x2, double y2, double x3, double y3);
    // Pixels whose red, green and blue each lie between those of keyLow and
    // keyHigh (0xAARRGGBB) are left out.
    void DrawImageStreamColorKey(std::string_view stream, int sourceWidth, int sourceHeight, double x1, double y1,
                                 double x2, double y2, double x3, double y3, uint32_t keyLow, uint32_t keyHigh);
    // Re-encodes a picture in another format ("PNG", "BMP", ...); false when it cannot.
    static bool ConvertImageStream(std::string_view source, std::string& target, const char* format);

    // The ARGB alpha of an opacity 0..1: round(alpha x 255), halves to even.
    static int AlphaByte(double alpha);
    // A premultiplied pixel at opacity alpha (0..255).
    static uint32_t ScalePixel(uint32_t pixel, int alpha)
    {
        if (alpha >= 255)
            return pixel;
        // Red and blue, then alpha and green, two channels a multiplication,
        // each divided by 255 rounded as (t + t / 256) / 256 does.
        uint32_t rb = (pixel & 0x00ff00ffu) * uint32_t(alpha) + 0x00800080u;
        rb = (rb + (rb >> 8 & 0x00ff00ffu)) >> 8 & 0x00ff00ffu;
        uint32_t ag = (pixel >> 8 & 0x00ff00ffu) * uint32_t(alpha) + 0x00800080u;
        ag = (ag + (ag >> 8 & 0x00ff00ffu)) & 0xff00ff00u;
        return rb | ag;
    }

private:
    QPen MakePen() const;
    QColor MakeColor(TColor color, double alpha) const;
    // A path of exactly two points gets a zero-length line at the current point.
    void ApplyTwoPointRule();
    void StrokeCurrentPath();
    // Fills an outline given in device pixels with the coverage rasterizer
    // and blends it in through the painter, which keeps its clip; false when
    // the painter must fill it (aliased drawing, a transform, a box too large).
    // With a paint, its colours take the place of the colour's, whose alpha stays.
    bool FillCoverage(const QPainterPath& path, Qt::FillRule rule, const QColor& color, TPDFPaint* paint = nullptr);
    void FillShape(const QPainterPath& path, const QColor& color);
    // With FSnapRectangles, fills a path that is one rectangle along the
    // pixel rows and columns in a plain colour with its edges on whole
    // pixels, as pdftoppm does, so that stripes laid edge to edge do not let
    // the page show through at every shared edge (anti-aliased, each edge
    // pixel would be covered by two partial coverages blended one over the
    // other); false for any other path.
    bool FillPixelRectangle(const QPainterPath& path, const QColor& color);
    // Fills a stroke's outline in the colour, or in the paint with the colour's alpha.
    void FillOutline(const QPainterPath& outline, const QColor& color, TPDFPaint* paint);
    // Fills the path with the paint at opacity alpha (0..255).
    void FillPainted(const QPainterPath& path, Qt::FillRule rule, TPDFPaint& paint, int alpha);
    // The same by coverage for a path that lies within the clip, with the
    // clip set aside; false when the painter must fill it.
    bool FillUnclipped(const QPainterPath& path, TPDFPaint& paint, int alpha);
    // The paint's rows over area at opacity alpha, band by band, drawn
    // through the painter; within path when one is given.
    void DrawPaintBands(TPDFPaint& paint, int alpha, QRect area, const QPainterPath* path);
    // The part of area that the paint can reach.
    static QRect PaintArea(const TPDFPaint& paint, QRect area);
    // A glyph mask in the fill paint.
    void DrawPaintedMask(const QImage& mask, int x, int y, int alpha);
    void FinishPainting();
    void DrawMapped(const QImage& image, const QRectF& source, double x1, double y1, double x2, double y2, double x3,
                    double y3, bool switchQuality);
    // A picture into the parallelogram of its three corners: drawn smaller
    // than its samples it is averaged, drawn larger its samples repeat, and
    // drawn thinner than a pixel it still paints the pixels it touches.
    void DrawPicture(const QImage& picture, double x1, double y1, double x2, double y2, double x3, double y3);
    void DrawPictureOnGrid(const QImage& picture, bool transposed, double xStart, double xEnd, double yStart,
                           double yEnd);
    void DrawPictureTransformed(const QImage& picture, double x1, double y1, double ux, double uy, double vx, double vy,
                                double area);
    // The source part of a premultiplied picture, its top-left pixel at the device pixel at.
    void BlendPicture(const QImage& picture, const QRect& source, const QPoint& at);
    void SetQuality(bool smooth);

    double FCurrentX = 0, FCurrentY = 0;
    TGDIPlusSettings FSettings;
    TColor FFillColor = 0, FStrokeColor = 0;
    double FLineWidth = 1;
    int FLineCap = 0, FLineJoin = 0;
    double FMiterLimit = 10;
    std::vector<qreal> FDashes;
    double FDashPhase = 0;
    // The pen's space to device pixels and back; identities for a round pen.
    QTransform FPenMatrix, FPenInverse;
    // Curves are flattened in the pen's space finely enough for the device.
    double FPenCurveThreshold = 0.25;
    QImage* FCanvas = nullptr;
    QPainter FPainter;
    double FStrokeAlpha = 1, FFillAlpha = 1;
    std::shared_ptr<TPDFPaint> FFillPaint, FStrokePaint;
    // One row of a paint's colours.
    std::vector<uint32_t> FPaintRow;
    uint8_t FFillRule = 1;
    bool FSnapRectangles = false, FSnapAllowed = true;
    bool FClipPending = false;
    bool FClipChanged = true;
    TPDFClipHandle FCurrentClip;
    // The open path; none between a painting operation and the next BeginPath.
    bool FPathOpen = false;
    QPainterPath FPath;
    int FPathPoints = 0;
    bool FFigureOpen = false;
    // Clip operations the painter holds for the current clip, and those of
    // each PushClip not yet popped.
    static constexpr int ClipEntryLimit = 48;
    // Shapes whose box has more pixels than this are filled by the painter.
    static constexpr int64_t CoverageAreaLimit = int64_t(4) << 20;
    // Filled paths of fewer elements (a closed quadrilateral has five) go to the painter.
    static constexpr int CoverageMinimumElements = 6;
    // Small pictures as last resampled onto the pixel grid, newest first:
    // the picture, and where its first sample falls within a pixel and how
    // far its samples run; the result's top-left pixel from that pixel.
    struct TGridPicture {
        qint64 Key = 0;
        bool Transposed = false;
        double PhaseX = 0, SpanX = 0, PhaseY = 0, SpanY = 0;
        int Left = 0, Top = 0;
        QImage Picture;
    };
    static constexpr int64_t GridPictureLimit = 65536;
    static constexpr std::size_t GridPictureCount = 32;
    std::vector<TGridPicture> FGridPictures;
    TPDFCoverageRasterizer FCoverage;
    QImage FCoverImage;
    int FClipEntries = 0;
    uint64_t FExtraWork = 0;
    std::vector<int> FSavedEntries;
};

} // namespace pw::pdf
