#include "pdf/render/PDFCoverage.h"

namespace pw::pdf {

void TPDFCoverageRasterizer::Begin(int width, int height)
{
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    const std::size_t cells = (std::size_t(FWidth) + 2) * std::size_t(FHeight);
    if (FDirty) {
        std::fill(FCells.begin(), FCells.end(), 0.0f);
        std::fill(FFirst.begin(), FFirst.end(), std::numeric_limits<int>::max());
        std::fill(FLast.begin(), FLast.end(), -1);
        FDirty = false;
    }
    if (FCells.size() < cells)
        FCells.resize(cells, 0.0f);
    if (FFirst.size() < std::size_t(FHeight)) {
        FFirst.resize(std::size_t(FHeight), std::numeric_limits<int>::max());
        FLast.resize(std::size_t(FHeight), -1);
    }
    if (FCoverage.size() < std::size_t(FWidth) + 2)
        FCoverage.resize(std::size_t(FWidth) + 2);
}

void TPDFCoverageRasterizer::AddLine(double x0, double y0, double x1, double y1)
{
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)) || y0 == y1)
        return;
    // An edge crossing the grid's left or right side is split there: the
    // parts outside become edges along that side (left of the grid every
    // pixel lies right of the edge, right of it none does).
    for (const double side : {0.0, double(FWidth)}) {
        if ((x0 < side && x1 > side) || (x0 > side && x1 < side)) {
            const double y = y0 + (y1 - y0) * ((side - x0) / (x1 - x0));
            AddLine(x0, y0, side, y);
            AddLine(side, y, x1, y1);
            return;
        }
    }
    // Downward edges add winding, upward ones take it away.
    double direction = 1;
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        direction = -1;
    }
    if (y1 <= 0 || y0 >= FHeight)
        return;
    const double slope = (x1 - x0) / (y1 - y0);
    const int first = int(std::max(0.0, std::floor(y0)));
    const int last = int(std::min(double(FHeight), std::ceil(y1)));
    for (int y = first; y < last; ++y) {
        const double ya = std::max(y0, double(y)), yb = std::min(y1, double(y + 1));
        if (yb <= ya)
            continue;
        AddPiece(y, x0 + (ya - y0) * slope, x0 + (yb - y0) * slope, (yb - ya) * direction);
    }
}

void TPDFCoverageRasterizer::AddCubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                                      double y3, double tolerance)
{
    const int steps = CurveFlatteningSteps(x0, y0, x1, y1, x2, y2, x3, y3, tolerance);
    double fromX = x0, fromY = y0;
    for (int k = 1; k <= steps; ++k) {
        const double t = double(k) / steps, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        const double toX = k == steps ? x3 : x0 * a + x1 * b + x2 * c + x3 * d;
        const double toY = k == steps ? y3 : y0 * a + y1 * b + y2 * c + y3 * d;
        AddLine(fromX, fromY, toX, toY);
        fromX = toX;
        fromY = toY;
    }
}

// The piece of an edge inside one row, from x = xa to xb, d its signed
// height. Pixel c of the row is covered, on the piece's account, by the
// part of the pixel right of it: averaged over the piece (x moves evenly
// with y), F(c) = 1/(hi - lo) * integral over [lo, hi] of clamp(c + 1 - x, 0, 1).
// The cells keep F's differences from pixel to pixel; the sweep sums them.
// Left of the grid every pixel lies right of the edge, right of it none
// does, so an edge wholly outside acts as one along the nearer side.
void TPDFCoverageRasterizer::AddPiece(int y, double xa, double xb, double d)
{
    const double width = double(FWidth);
    const double lo = std::clamp(std::min(xa, xb), 0.0, width), hi = std::clamp(std::max(xa, xb), 0.0, width);
    const int first = int(std::floor(lo)), last = int(std::ceil(hi));
    const double span = hi - lo;
    float* cells = FCells.data() + (std::size_t(FWidth) + 2) * std::size_t(y);
    double before = 0;
    for (int c = first; c <= last; ++c) {
        double covered;
        if (span < 1e-9) {
            covered = std::clamp(c + 1 - lo, 0.0, 1.0);
        } else {
            const double left = std::clamp(double(c), lo, hi) - lo;
            const double a = std::max(lo, double(c)), b = std::min(hi, double(c + 1));
            const double inside = b > a ? ((c + 1 - a) * (c + 1 - a) - (c + 1 - b) * (c + 1 - b)) / 2 : 0;
            covered = (left + inside) / span;
        }
        cells[c] += float(d * (covered - before));
        before = covered;
    }
    FFirst[std::size_t(y)] = std::min(FFirst[std::size_t(y)], first);
    FLast[std::size_t(y)] = std::max(FLast[std::size_t(y)], last);
    FDirty = true;
}

} // namespace pw::pdf
