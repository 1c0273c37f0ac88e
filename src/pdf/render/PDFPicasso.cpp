#include "pdf/render/PDFPicasso.h"

#include "pdf/render/PDFDashPath.h"
#include "pdf/render/PDFImageScaling.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace pw::pdf {

namespace {

QImage LoadImage(std::string_view stream)
{
    if (stream.empty() || stream.size() > std::size_t(std::numeric_limits<int>::max()))
        return {};
    return QImage::fromData(reinterpret_cast<const uchar*>(stream.data()), int(stream.size()));
}

// The box of a path that is one rectangle with its sides along the pixel
// rows and columns: a single figure of four corners, closed or not.
bool AxisAlignedBox(const QPainterPath& path, QRectF& box)
{
    const int count = path.elementCount();
    if (count != 4 && count != 5)
        return false;
    QPointF corners[5];
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (i == 0 ? !e.isMoveTo() : !e.isLineTo())
            return false;
        corners[i] = QPointF(e.x, e.y);
    }
    // Coordinates that a turn by a quarter leaves a rounding error off.
    constexpr double Slack = 1e-6;
    const auto same = [](double a, double b) { return std::abs(a - b) <= Slack; };
    if (count == 5 && !(same(corners[4].x(), corners[0].x()) && same(corners[4].y(), corners[0].y())))
        return false;
    const QPointF &a = corners[0], &b = corners[1], &c = corners[2], &d = corners[3];
    const bool alongX = same(a.y(), b.y()) && same(b.x(), c.x()) && same(c.y(), d.y()) && same(d.x(), a.x());
    const bool alongY = same(a.x(), b.x()) && same(b.y(), c.y()) && same(c.x(), d.x()) && same(d.y(), a.y());
    if (!alongX && !alongY)
        return false;
    box = QRectF(QPointF(std::min(a.x(), c.x()), std::min(a.y(), c.y())),
                 QPointF(std::max(a.x(), c.x()), std::max(a.y(), c.y())));
    // A rectangle without area paints nothing, as the painter has it.
    return box.width() > 0 && box.height() > 0 && std::isfinite(box.width()) && std::isfinite(box.height());
}

// The edges of one side of such a rectangle moved to the nearest pixel
// boundaries, so that rectangles laid edge to edge meet on one boundary and
// every pixel between is painted whole by one of them. A side that rounds to
// nothing takes the pixel that follows that boundary, as pdftoppm places it:
// a rule thinner than a pixel draws one row of pixels, at full strength.
std::pair<double, double> SnapSpan(double low, double high)
{
    const double first = std::floor(low + 0.5), last = std::floor(high + 0.5);
    return {first, last > first ? last : first + 1};
}

} // namespace

TPDFPicasso::~TPDFPicasso()
{
    End();
}

void TPDFPicasso::UseCanvas(QImage& canvas, const TGDIPlusSettings& settings)
{
    End();
    FSettings = settings;
    FCanvas = &canvas;
    if (!canvas.isNull())
        FPainter.begin(&canvas);
    SetQuality(FSettings.AntiAlias != 0);
    FPathOpen = false;
}

void TPDFPicasso::End()
{
    if (FPainter.isActive()) {
        for (; !FSavedEntries.empty(); FSavedEntries.pop_back())
            FPainter.restore();
        FPainter.end();
    }
    FSavedEntries.clear();
    FClipEntries = 0;
    FCanvas = nullptr;
    // A painter kept after its end (a pattern's tile) keeps none of its
    // scratch pictures.
    FGridPictures.clear();
    FGridPictures.shrink_to_fit();
    FCoverImage = QImage();
}

void TPDFPicasso::SetQuality(bool smooth)
{
    if (!FPainter.isActive())
        return;
    FPainter.setRenderHint(QPainter::Antialiasing, smooth);
    FPainter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

int TPDFPicasso::AlphaByte(double alpha)
{
    if (!(alpha > 0))
        return 0;
    return alpha >= 1 ? 255 : int(std::nearbyint(alpha * 255));
}

QColor TPDFPicasso::MakeColor(TColor color, double alpha) const
{
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color), AlphaByte(alpha));
}

// ---------------------------------------------------------------- paths

void TPDFPicasso::BeginPath()
{
    FPath = QPainterPath();
    FPath.setFillRule(FFillRule == 1 ? Qt::WindingFill : Qt::OddEvenFill);
    FPathOpen = true;
    FPathPoints = 0;
    FFigureOpen = false;
}

void TPDFPicasso::MoveTo(double x, double y)
{
    FCurrentX = x;
    FCurrentY = y;
    FFigureOpen = false;
}

void TPDFPicasso::LineTo(double x, double y)
{
    if (FPathOpen) {
        if (!FFigureOpen) {
            FPath.moveTo(FCurrentX, FCurrentY);
            FFigureOpen = true;
            ++FPathPoints;
        }
        FPath.lineTo(x, y);
        ++FPathPoints;
    }
    FCurrentX = x;
    FCurrentY = y;
}

void TPDFPicasso::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (FPathOpen) {
        if (!FFigureOpen) {
            FPath.moveTo(FCurrentX, FCurrentY);
            FFigureOpen = true;
            ++FPathPoints;
        }
        FPath.cubicTo(x1, y1, x2, y2, x3, y3);
        FPathPoints += 3;
    }
    FCurrentX = x3;
    FCurrentY = y3;
}

void TPDFPicasso::QuadTo(double cx, double cy, double x, double y)
{
    const double x0 = FCurrentX, y0 = FCurrentY;
    CurveTo(x0 + 2.0 / 3.0 * (cx - x0), y0 + 2.0 / 3.0 * (cy - y0), cx + 1.0 / 3.0 * (x - cx),
            cy + 1.0 / 3.0 * (y - cy), x, y);
}

void TPDFPicasso::ClosePath()
{
    if (FPathOpen && FFigureOpen)
        FPath.closeSubpath();
    // The next segment starts a new figure from the current point.
    FFigureOpen = false;
}

void TPDFPicasso::SetFillMode(int rule)
{
    FFillRule = uint8_t(rule == 1 ? 1 : 2);
    if (FPathOpen)
        FPath.setFillRule(FFillRule == 1 ? Qt::WindingFill : Qt::OddEvenFill);
}

void TPDFPicasso::ClipPath(int rule)
{
    SetFillMode(rule);
    FClipPending = true;
    FClipChanged = true;
}

void TPDFPicasso::SetDash(std::vector<float> dashes, double phase)
{
    FDashes.clear();
    double sum = 0;
    for (float dash : dashes) {
        // A negative or unusable entry makes the whole pattern unusable: solid lines.
        if (!(dash >= 0) || !std::isfinite(dash)) {
            FDashes.clear();
            sum = 0;
            break;
        }
        FDashes.push_back(dash);
        sum += dash;
    }
    if (!(sum > 0))
        FDashes.clear();
    // An odd pattern repeats once more to give dash and gap pairs.
    if (FDashes.size() % 2 == 1) {
        const std::size_t count = FDashes.size();
        for (std::size_t i = 0; i < count; ++i)
            FDashes.push_back(FDashes[i]);
    }
    FDashPhase = std::isfinite(phase) ? phase : 0;
}

void TPDFPicasso::SetPenMatrix(double a, double b, double c, double d)
{
    const QTransform matrix(a, b, c, d, 0, 0);
    bool invertible = false;
    const QTransform inverse = matrix.inverted(&invertible);
    const bool finite = std::isfinite(inverse.m11()) && std::isfinite(inverse.m12()) && std::isfinite(inverse.m21()) &&
                        std::isfinite(inverse.m22());
    // A matrix that flattens the plane leaves the pen round.
    if (invertible && finite) {
        FPenMatrix = matrix;
        FPenInverse = inverse;
        // The longest a unit of the pen's space becomes on the device.
        const double lengthX = a * a + b * b, lengthY = c * c + d * d, skew = a * c + b * d;
        const double stretch =
            std::sqrt((lengthX + lengthY + std::sqrt((lengthX - lengthY) * (lengthX - lengthY) + 4 * skew * skew)) / 2);
        FPenCurveThreshold = stretch > 0 && std::isfinite(stretch) ? 0.25 / stretch : 0.25;
    } else {
        FPenMatrix.reset();
        FPenInverse.reset();
        FPenCurveThreshold = 0.25;
    }
}

QPen TPDFPicasso::MakePen() const
{
    QPen pen(MakeColor(FStrokeColor, FStrokeAlpha));
    pen.setWidthF(FLineWidth > 0 && std::isfinite(FLineWidth) ? FLineWidth : 0);
    if (!FDashes.empty()) {
        pen.setDashPattern(QList<qreal>(FDashes.begin(), FDashes.end()));
        pen.setDashOffset(FDashPhase);
    }
    switch (FLineJoin) {
    case 0:
        // Beyond the limit the SVG miter bevels, as PDF does, with the same ratio.
        pen.setJoinStyle(Qt::SvgMiterJoin);
        break;
    case 1:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    case 2:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    default:
        pen.setJoinStyle(Qt::SvgMiterJoin);
        break;
    }
    switch (FLineCap) {
    case 1:
        pen.setCapStyle(Qt::RoundCap);
        break;
    case 2:
        pen.setCapStyle(Qt::SquareCap);
        break;
    default:
        pen.setCapStyle(Qt::FlatCap);
        break;
    }
    const double limit = FMiterLimit >= 1 && std::isfinite(FMiterLimit) ? FMiterLimit : 1;
    pen.setMiterLimit(limit);
    return pen;
}

void TPDFPicasso::ApplyTwoPointRule()
{
    if (FPathPoints == 2) {
        FPath.lineTo(FCurrentX, FCurrentY);
        ++FPathPoints;
    }
}

void TPDFPicasso::FinishPainting()
{
    if (FClipPending) {
        if (FPainter.isActive()) {
            const bool intersect = FPainter.hasClipping();
            FPainter.setClipPath(FPath, intersect ? Qt::IntersectClip : Qt::ReplaceClip);
            FClipEntries = intersect ? FClipEntries + 1 : 1;
            // The painter keeps every intersection and copies the list on each
            // save; past a few dozen it becomes one region (edges on whole pixels).
            if (FClipEntries > ClipEntryLimit) {
                const QRegion region = FPainter.clipRegion();
                FPainter.setClipRegion(region, Qt::ReplaceClip);
                FClipEntries = 1;
            }
        }
        FCurrentClip.reset();
        FClipPending = false;
    }
    FPath = QPainterPath();
    FPathOpen = false;
    FPathPoints = 0;
    FFigureOpen = false;
}

void TPDFPicasso::StrokeCurrentPath()
{
    QPen pen = MakePen();
    // A pen that is not round strokes the path taken back into its own
    // space, and the outline is taken forth again.
    const bool shaped = !FPenMatrix.isIdentity();
    QPainterPath path = shaped ? FPenInverse.map(FPath) : FPath;
    const QRectF bounds = path.controlPointRect();
    QPainterPath outline;
    // Qt's stroker drops a path of zero length; round and square caps still
    // make a dot there, as PDF wants.
    if (bounds.width() == 0 && bounds.height() == 0 && path.elementCount() > 0 && FLineCap != 0) {
        const double half = pen.widthF() / 2;
        const QRectF box(bounds.x() - half, bounds.y() - half, 2 * half, 2 * half);
        if (FLineCap == 1)
            outline.addEllipse(box);
        else
            outline.addRect(box);
        outline.setFillRule(Qt::WindingFill);
        FillOutline(shaped ? FPenMatrix.map(outline) : outline, pen.color(), FStrokePaint.get());
        return;
    }
    if (!FDashes.empty()) {
        // The dashes are cut here and stroked solid (see PDFDashPath.h);
        // a path with too many dashes for the limit is stroked solid.
        const double unit = pen.widthF() > 0 ? pen.widthF() : 1;
        TPDFDashOptions options;
        options.Lengths.reserve(FDashes.size());
        for (qreal dash : FDashes)
            options.Lengths.push_back(dash * unit);
        options.Phase = FDashPhase * unit;
        options.Tolerance = shaped ? FPenCurveThreshold / 2 : 0.1;
        options.KeepDots = FLineCap != 0;
        options.DotLength = options.Tolerance / 100;
        QPainterPath dashes;
        std::size_t boundaries = 0;
        if (DashPath(path, options, dashes, &boundaries))
            path = std::move(dashes);
        // Each end of a dash is worth a line of a path, also where the limit stopped the cutting.
        FExtraWork += boundaries;
        pen.setStyle(Qt::SolidLine);
    }
    // The painter draws pens a pixel wide or thinner as hairlines of full
    // strength; wider ones are outlined here and filled by coverage.
    if (!shaped && (pen.widthF() <= 1 || !FSettings.AntiAlias) && !FStrokePaint) {
        FPainter.strokePath(path, pen);
        return;
    }
    QPainterPathStroker stroker(pen);
    stroker.setCurveThreshold(shaped ? FPenCurveThreshold : 0.25);
    outline = stroker.createStroke(path);
    outline.setFillRule(Qt::WindingFill);
    if (shaped)
        outline = FPenMatrix.map(outline);
    FillOutline(outline, pen.color(), FStrokePaint.get());
}

void TPDFPicasso::FillOutline(const QPainterPath& outline, const QColor& color, TPDFPaint* paint)
{
    if (paint)
        FillPainted(outline, Qt::WindingFill, *paint, color.alpha());
    else if (!FillCoverage(outline, Qt::WindingFill, color))
        FPainter.fillPath(outline, color);
}

void TPDFPicasso::FillShape(const QPainterPath& path, const QColor& color)
{
    if (FillPixelRectangle(path, color))
        return;
    if (FFillPaint) {
        FillPainted(path, path.fillRule(), *FFillPaint, color.alpha());
        return;
    }
    // Triangles and quadrilaterals (rectangles above all) the painter fills
    // faster: its cost grows with the edges a row holds, which are few.
    if (path.elementCount() < CoverageMinimumElements || !FillCoverage(path, path.fillRule(), color))
        FPainter.fillPath(path, color);
}

bool TPDFPicasso::FillPixelRectangle(const QPainterPath& path, const QColor& color)
{
    // A paint (a shading or pattern) keeps its edges: producers fill one's
    // rectangle within a clip of the same rectangle, whose edges stay smooth.
    if (!FSnapRectangles || !FSnapAllowed || FFillPaint || !FSettings.AntiAlias || !FCanvas ||
        !FPainter.transform().isIdentity())
        return false;
    QRectF box;
    if (!AxisAlignedBox(path, box))
        return false;
    const auto [left, right] = SnapSpan(box.left(), box.right());
    const auto [top, bottom] = SnapSpan(box.top(), box.bottom());
    // Far beyond the page, a side stops a pixel past it.
    const QRectF snapped =
        QRectF(QPointF(left, top), QPointF(right, bottom)) & QRectF(FCanvas->rect()).adjusted(-1, -1, 1, 1);
    if (!snapped.isEmpty() && color.alpha() > 0)
        FPainter.fillRect(snapped, color);
    return true;
}

bool TPDFPicasso::FillCoverage(const QPainterPath& path, Qt::FillRule rule, const QColor& color, TPDFPaint* paint)
{
    if (!FSettings.AntiAlias || !FCanvas || !FPainter.transform().isIdentity())
        return false;
    if (color.alpha() == 0 || path.isEmpty())
        return true;
    QRect area = path.controlPointRect().toAlignedRect() & FCanvas->rect();
    if (FPainter.hasClipping())
        area &= FPainter.clipBoundingRect().toAlignedRect();
    if (paint)
        area = PaintArea(*paint, area);
    if (area.isEmpty())
        return true;
    if (int64_t(area.width()) * area.height() > CoverageAreaLimit)
        return false;

    FCoverage.Begin(area.width(), area.height());
    const double left = area.left(), top = area.top();
    QPointF start, current;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF point(e.x - left, e.y - top);
        if (e.type == QPainterPath::MoveToElement) {
            // Every figure is filled closed.
            FCoverage.AddLine(current.x(), current.y(), start.x(), start.y());
            start = current = point;
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < count) {
            const QPointF c1 = point;
            const QPainterPath::Element e2 = path.elementAt(i + 1), e3 = path.elementAt(i + 2);
            const QPointF c2(e2.x - left, e2.y - top), end(e3.x - left, e3.y - top);
            i += 2;
            FCoverage.AddCubic(current.x(), current.y(), c1.x(), c1.y(), c2.x(), c2.y(), end.x(), end.y(), 0.1);
            current = end;
        } else {
            FCoverage.AddLine(current.x(), current.y(), point.x(), point.y());
            current = point;
        }
    }
    FCoverage.AddLine(current.x(), current.y(), start.x(), start.y());

    if (FCoverImage.width() < area.width() || FCoverImage.height() < area.height()) {
        FCoverImage = QImage(std::max(area.width(), FCoverImage.width()), std::max(area.height(), FCoverImage.height()),
                             QImage::Format_ARGB32_Premultiplied);
        if (FCoverImage.isNull())
            return false;
    }
    // Premultiplied colour for each coverage.
    uint32_t shades[256];
    for (int k = 0; k < 256; ++k) {
        const int alpha = (color.alpha() * k + 127) / 255;
        shades[k] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
    }
    const std::size_t rowBytes = std::size_t(area.width()) * sizeof(uint32_t);
    int firstRow = -1, nextRow = 0;
    FCoverage.Sweep(rule == Qt::OddEvenFill, [&](int y, const uint8_t* coverage, int first, int last) {
        if (firstRow < 0)
            firstRow = nextRow = y;
        for (; nextRow < y; ++nextRow)
            std::memset(FCoverImage.scanLine(nextRow), 0, rowBytes);
        auto* line = reinterpret_cast<uint32_t*>(FCoverImage.scanLine(y));
        std::fill(line, line + first, 0u);
        if (paint) {
            FPaintRow.resize(std::size_t(last - first));
            paint->Row(area.left() + first, area.top() + y, last - first, FPaintRow.data());
            for (int x = first; x < last; ++x)
                line[x] = ScalePixel(FPaintRow[std::size_t(x - first)], (color.alpha() * coverage[x] + 127) / 255);
        } else {
            for (int x = first; x < last; ++x)
                line[x] = shades[coverage[x]];
        }
        std::fill(line + last, line + area.width(), 0u);
        nextRow = y + 1;
    });
    if (firstRow >= 0)
        FPainter.drawImage(QPoint(area.left(), area.top() + firstRow), FCoverImage,
                           QRect(0, firstRow, area.width(), nextRow - firstRow));
    return true;
}

void TPDFPicasso::FillPath()
{
    if (!FPathOpen)
        return;
    ApplyTwoPointRule();
    if (FPainter.isActive())
        FillShape(FPath, MakeColor(FFillColor, FFillAlpha));
    FinishPainting();
}

void TPDFPicasso::StrokePath()
{
    if (!FPathOpen)
        return;
    ApplyTwoPointRule();
    if (FPainter.isActive())
        StrokeCurrentPath();
    FinishPainting();
}

void TPDFPicasso::FillAndStrokePath()
{
    if (!FPathOpen)
        return;
    ApplyTwoPointRule();
    if (FPainter.isActive()) {
        FillShape(FPath, MakeColor(FFillColor, FFillAlpha));
        StrokeCurrentPath();
    }
    FinishPainting();
}

void TPDFPicasso::EndPath()
{
    if (FPathOpen) {
        ApplyTwoPointRule();
        FinishPainting();
    }
}

// ---------------------------------------------------------------- clipping

TPDFClipHandle TPDFPicasso::SaveClip()
{
    if (FClipChanged) {
        FClipChanged = false;
        auto node = std::make_shared<TPDFClipNode>();
        if (FPainter.isActive() && FPainter.hasClipping()) {
            node->HasClip = true;
            node->Path = FPainter.clipPath();
        }
        FCurrentClip = std::move(node);
    }
    return FCurrentClip;
}

void TPDFPicasso::RestoreClip(const TPDFClipHandle& clip)
{
    if (clip == FCurrentClip)
        return;
    FCurrentClip = clip;
    if (!FPainter.isActive())
        return;
    if (clip && clip->HasClip)
        FPainter.setClipPath(clip->Path, Qt::ReplaceClip);
    else
        FPainter.setClipping(false);
    FClipEntries = 1;
}

// The painter's own save keeps its list of clip intersections as it is, so
// that a nested clip is neither combined again nor turned into a path.
void TPDFPicasso::PushClip()
{
    if (FPainter.isActive())
        FPainter.save();
    FSavedEntries.push_back(FClipEntries);
}

void TPDFPicasso::PopClip()
{
    if (FSavedEntries.empty())
        return;
    FClipEntries = FSavedEntries.back();
    FSavedEntries.pop_back();
    if (FPainter.isActive())
        FPainter.restore();
    // A handle saved before no longer tells what the painter holds.
    FCurrentClip.reset();
    FClipChanged = true;
}

// ---------------------------------------------------------------- images

void TPDFPicasso::DrawMapped(const QImage& image, const QRectF& source, double x1, double y1, double x2, double y2,
                             double x3, double y3, bool switchQuality)
{
    if (!FPainter.isActive() || image.isNull() || source.width() <= 0 || source.height() <= 0)
        return;
    const QTransform mapping((x2 - x1) / source.width(), (y2 - y1) / source.width(), (x3 - x1) / source.height(),
                             (y3 - y1) / source.height(), x1, y1);
    if (!mapping.isInvertible())
        return;
    const bool nearest = switchQuality && !FSettings.SmoothImages;
    if (nearest)
        SetQuality(false);
    FPainter.setTransform(mapping);
    FPainter.drawImage(QRectF(0, 0, source.width(), source.height()), image, source);
    FPainter.resetTransform();
    if (nearest)
        SetQuality(FSettings.AntiAlias != 0);
}

void TPDFPicasso::DrawGraphic(const QImage& graphic, double x1, double y1, double x2, double y2, double x3, double y3)
{
    // Pictures take the fill opacity, as a content's /ca asks of images.
    const bool translucent = FFillAlpha < 1 && FPainter.isActive();
    if (translucent)
        FPainter.setOpacity(std::max(FFillAlpha, 0.0));
    DrawPicture(graphic, x1, y1, x2, y2, x3, y3);
    if (translucent)
        FPainter.setOpacity(1);
}

void TPDFPicasso::DrawPicture(const QImage& picture, double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (!FPainter.isActive() || !FCanvas || picture.isNull())
        return;
    if (FSettings.SmoothImages || !FPainter.transform().isIdentity()) {
        DrawMapped(picture, QRectF(picture.rect()), x1, y1, x2, y2, x3, y3, true);
        return;
    }
    const double ux = x2 - x1, uy = y2 - y1, vx = x3 - x1, vy = y3 - y1;
    const double area = ux * vy - uy * vx;
    if (!std::isfinite(area) || !std::isfinite(x1) || !std::isfinite(y1) || std::abs(area) < 1e-9)
        return;
    // Far more samples than pixels are averaged in blocks first, so that the
    // resampling reads a few samples a pixel.
    const int32_t factorX = BlockFactor(picture.width(), std::hypot(ux, uy));
    const int32_t factorY = BlockFactor(picture.height(), std::hypot(vx, vy));
    const QImage blocks = factorX > 1 || factorY > 1 ? AverageBlocks(picture, factorX, factorY) : QImage();
    const QImage& source = blocks.isNull() ? picture : blocks;
    // Axis-aligned pictures, also mirrored or turned by quarters, are
    // resampled onto the pixel grid; others go through the painter's transform.
    constexpr double Straight = 1.0 / 256;
    if (std::abs(uy) < Straight && std::abs(vx) < Straight)
        DrawPictureOnGrid(source, false, x1, x2, y1, y3);
    else if (std::abs(ux) < Straight && std::abs(vy) < Straight)
        DrawPictureOnGrid(source, true, x1, x3, y1, y2);
    else
        DrawPictureTransformed(source, x1, y1, ux, uy, vx, vy, area);
}

void TPDFPicasso::DrawPictureOnGrid(const QImage& picture, bool transposed, double xStart, double xEnd, double yStart,
                                    double yEnd)
{
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    TouchedPixels(std::min(xStart, xEnd), std::max(xStart, xEnd), left, right);
    TouchedPixels(std::min(yStart, yEnd), std::max(yStart, yEnd), top, bottom);
    QRect area = FCanvas->rect();
    if (FPainter.hasClipping())
        area &= FPainter.clipBoundingRect().toAlignedRect();
    if (right < area.left() || left > area.right() || bottom < area.top() || top > area.bottom())
        return;
    const int32_t across = transposed ? picture.height() : picture.width();
    const int32_t down = transposed ? picture.width() : picture.height();

    // Small pictures are resampled whole and kept: a picture drawn again at
    // the same size and the same place within a pixel is only copied.
    const int64_t spanX = right - left + 1, spanY = bottom - top + 1;
    if (spanX <= GridPictureLimit && spanY <= GridPictureLimit && spanX * spanY <= GridPictureLimit) {
        const double baseX = std::floor(xStart), baseY = std::floor(yStart);
        const TGridPicture key{picture.cacheKey(),
                               transposed,
                               xStart - baseX,
                               xEnd - xStart,
                               yStart - baseY,
                               yEnd - yStart,
                               int(left - int64_t(baseX)),
                               int(top - int64_t(baseY)),
                               QImage()};
        auto found = std::find_if(FGridPictures.begin(), FGridPictures.end(), [&](const TGridPicture& entry) {
            return entry.Key == key.Key && entry.Transposed == key.Transposed && entry.PhaseX == key.PhaseX &&
                   entry.SpanX == key.SpanX && entry.PhaseY == key.PhaseY && entry.SpanY == key.SpanY;
        });
        if (found == FGridPictures.end()) {
            const int32_t width = int32_t(right - left + 1), height = int32_t(bottom - top + 1);
            TPDFPictureResampler resampler(
                picture, DeviceResampleAxis(across, key.PhaseX, key.PhaseX + key.SpanX, key.Left, width),
                DeviceResampleAxis(down, key.PhaseY, key.PhaseY + key.SpanY, key.Top, height), transposed);
            QImage resampled(width, height, QImage::Format_ARGB32_Premultiplied);
            if (resampled.isNull() || resampler.Width() != width || resampler.Height() != height)
                return;
            resampler.Rows(0, height, resampled);
            if (FGridPictures.size() >= GridPictureCount)
                FGridPictures.pop_back();
            FGridPictures.insert(FGridPictures.begin(), key);
            FGridPictures.front().Picture = std::move(resampled);
            found = FGridPictures.begin();
        }
        BlendPicture(found->Picture, QRect(0, 0, found->Picture.width(), found->Picture.height()),
                     QPoint(int(baseX) + found->Left, int(baseY) + found->Top));
        return;
    }

    left = std::max<int64_t>(left, area.left());
    right = std::min<int64_t>(right, area.right());
    top = std::max<int64_t>(top, area.top());
    bottom = std::min<int64_t>(bottom, area.bottom());
    if (left > right || top > bottom)
        return;
    const int32_t width = int32_t(right - left + 1), height = int32_t(bottom - top + 1);
    TPDFPictureResampler resampler(picture, DeviceResampleAxis(across, xStart, xEnd, int32_t(left), width),
                                   DeviceResampleAxis(down, yStart, yEnd, int32_t(top), height), transposed);
    if (resampler.Width() != width || resampler.Height() != height)
        return;
    // Bands of rows, so that a picture over a large page needs little room.
    constexpr int32_t Band = 64;
    QImage band(width, std::min(Band, height), QImage::Format_ARGB32_Premultiplied);
    if (band.isNull())
        return;
    for (int32_t row = 0; row < height; row += Band) {
        const int32_t rows = std::min(Band, height - row);
        resampler.Rows(row, rows, band);
        BlendPicture(band, QRect(0, 0, width, rows), QPoint(int(left), int(top) + row));
    }
}

void TPDFPicasso::BlendPicture(const QImage& picture, const QRect& source, const QPoint& at)
{
    const QImage::Format format = FCanvas->format();
    // The painter spends more on a picture of a few pixels a row than on its
    // pixels; without a clip the pixels are blended here, into the same bytes
    // that it paints (see DrawGlyphMask).
    const bool direct = !FPainter.hasClipping() && FCanvas->isDetached() &&
                        picture.format() == QImage::Format_ARGB32_Premultiplied &&
                        (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied);
    if (!direct) {
        FPainter.drawImage(at, picture, source);
        return;
    }
    const QRect area = QRect(at, source.size()) & FCanvas->rect();
    const int alpha = AlphaByte(FPainter.opacity());
    if (area.isEmpty() || alpha == 0)
        return;
    const auto scale = [](uint32_t pixel, int by) {
        // Each channel times by / 255, rounded, two channels at a time.
        uint32_t redBlue = (pixel & 0x00ff00ff) * uint32_t(by);
        redBlue = ((redBlue + ((redBlue >> 8) & 0x00ff00ff) + 0x00800080) >> 8) & 0x00ff00ff;
        uint32_t alphaGreen = ((pixel >> 8) & 0x00ff00ff) * uint32_t(by);
        alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0x00ff00ff) + 0x00800080) & 0xff00ff00;
        return redBlue | alphaGreen;
    };
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const auto* in = reinterpret_cast<const uint32_t*>(picture.constScanLine(source.top() + row - at.y())) +
                         (source.left() + area.left() - at.x());
        auto* out = reinterpret_cast<uint32_t*>(FCanvas->scanLine(row)) + area.left();
        for (int i = 0; i < area.width(); ++i) {
            const uint32_t pixel = alpha == 255 ? in[i] : scale(in[i], alpha);
            const uint32_t opacity = pixel >> 24;
            if (opacity == 255)
                out[i] = pixel;
            else if (opacity != 0)
                out[i] = pixel + scale(out[i], int(255 - opacity));
        }
    }
}

void TPDFPicasso::DrawPictureTransformed(const QImage& picture, double x1, double y1, double ux, double uy, double vx,
                                         double vy, double area)
{
    const double across = std::hypot(ux, uy), down = std::hypot(vx, vy);
    // No page needs more samples a side than this; a longer side (a picture
    // drawn far beyond the page) is averaged in blocks, so that the weights
    // of the resampling below stay few.
    constexpr int LongestSide = 1 << 16;
    QImage source = picture;
    if (picture.width() > LongestSide || picture.height() > LongestSide)
        source = AverageBlocks(picture, (picture.width() + LongestSide - 1) / LongestSide,
                               (picture.height() + LongestSide - 1) / LongestSide);
    // Samples beyond the pixels drawn are averaged first.
    const auto drawn = [](double length, int samples) {
        return int(std::clamp(std::ceil(length - 1.0 / 64), 1.0, double(samples)));
    };
    const int width = drawn(across, source.width()), height = drawn(down, source.height());
    const QImage reduced =
        width < source.width() || height < source.height() ? ReducePicture(source, width, height) : source;
    if (reduced.isNull())
        return;
    // A picture thinner than a pixel is widened about its middle to one
    // pixel, so that it still covers the pixel centres along it.
    const auto widen = [&](double thickness, double& edgeX, double& edgeY) {
        if (thickness >= 1)
            return;
        const double grow = 1 / thickness - 1;
        x1 -= edgeX * grow / 2;
        y1 -= edgeY * grow / 2;
        edgeX += edgeX * grow;
        edgeY += edgeY * grow;
    };
    widen(std::abs(area) / across, vx, vy);
    widen(std::abs(area) / down, ux, uy);
    DrawMapped(reduced, QRectF(reduced.rect()), x1, y1, x1 + ux, y1 + uy, x1 + vx, y1 + vy, true);
}

void TPDFPicasso::DrawGlyphMask(const QImage& mask, int x, int y)
{
    if (!FPainter.isActive() || !FCanvas || mask.isNull() || mask.format() != QImage::Format_Alpha8)
        return;
    const int alpha = AlphaByte(FFillAlpha);
    if (alpha == 0)
        return;
    if (FFillPaint) {
        DrawPaintedMask(mask, x, y, alpha);
        return;
    }
    const int red = ColorRed(FFillColor), green = ColorGreen(FFillColor), blue = ColorBlue(FFillColor);
    const QRect area = QRect(x, y, mask.width(), mask.height()).intersected(FCanvas->rect());
    if (area.isEmpty())
        return;
    const QImage::Format format = FCanvas->format();
    // The painter draws into the same bytes synchronously, so writing them
    // here is safe while the image is not shared (bits() would detach it).
    const bool direct = !FPainter.hasClipping() && FCanvas->isDetached() &&
                        (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied);
    if (direct) {
        const bool opaque = format == QImage::Format_RGB32;
        for (int row = area.top(); row <= area.bottom(); ++row) {
            const uchar* cover = mask.constScanLine(row - y) + (area.left() - x);
            auto* line = reinterpret_cast<QRgb*>(FCanvas->scanLine(row)) + area.left();
            for (int i = 0; i < area.width(); ++i) {
                if (cover[i] == 0)
                    continue;
                const int a = (cover[i] * alpha + 127) / 255;
                const QRgb d = line[i];
                const auto mix = [a](int source, int target) { return target + ((source - target) * a + 127) / 255; };
                if (opaque) {
                    line[i] = qRgb(mix(red, qRed(d)), mix(green, qGreen(d)), mix(blue, qBlue(d)));
                } else {
                    const int keep = 255 - a;
                    const auto over = [&](int source, int target) { return (source * a + target * keep + 127) / 255; };
                    line[i] =
                        qRgba(over(red, qRed(d)), over(green, qGreen(d)), over(blue, qBlue(d)), over(255, qAlpha(d)));
                }
            }
        }
        return;
    }
    QImage colored(mask.size(), QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < mask.height(); ++row) {
        const uchar* cover = mask.constScanLine(row);
        auto* line = reinterpret_cast<QRgb*>(colored.scanLine(row));
        for (int i = 0; i < mask.width(); ++i) {
            const int a = (cover[i] * alpha + 127) / 255;
            line[i] = qRgba((red * a + 127) / 255, (green * a + 127) / 255, (blue * a + 127) / 255, a);
        }
    }
    FPainter.drawImage(QPoint(x, y), colored);
}

void TPDFPicasso::DrawBitmap(const QImage& bitmap, double x, double y, double width, double height)
{
    DrawMapped(bitmap, QRectF(bitmap.rect()), x, y, x + width, y, x, y + height, false);
}

void TPDFPicasso::DrawImageStreamRect(std::string_view stream, bool useICM, double x, double y, double width,
                                      double height)
{
    QImage image = LoadImage(stream);
    if (useICM && image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    DrawMapped(image, QRectF(image.rect()), x, y, x + width, y, x, y + height, false);
}

void TPDFPicasso::DrawImageStream(std::string_view stream, double x1, double y1, double x2, double y2, double x3,
                                  double y3)
{
    DrawPicture(LoadImage(stream), x1, y1, x2, y2, x3, y3);
}

void TPDFPicasso::DrawImageStreamColorKey(std::string_view stream, int sourceWidth, int sourceHeight, double x1,
                                          double y1, double x2, double y2, double x3, double y3, uint32_t keyLow,
                                          uint32_t keyHigh)
{
    QImage image = LoadImage(stream);
    if (image.isNull())
        return;
    image.convertTo(QImage::Format_ARGB32);
    auto within = [&](QRgb pixel, int shift) {
        const int v = int(pixel >> shift) & 0xff;
        return v >= int(keyLow >> shift & 0xff) && v <= int(keyHigh >> shift & 0xff);
    };
    for (int row = 0; row < image.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = 0; column < image.width(); ++column)
            if (within(line[column], 16) && within(line[column], 8) && within(line[column], 0))
                line[column] = 0;
    }
    DrawMapped(image, QRectF(0, 0, sourceWidth, sourceHeight), x1, y1, x2, y2, x3, y3, true);
}

bool TPDFPicasso::ConvertImageStream(std::string_view source, std::string& target, const char* format)
{
    const QImage image = LoadImage(source);
    if (image.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        return false;
    target.assign(bytes.constData(), std::size_t(bytes.size()));
    return true;
}

} // namespace pw::pdf
