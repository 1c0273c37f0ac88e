#pragma once

// Anti-aliased coverage of a filled outline, computed exactly per pixel from
// signed areas: every line adds, to the cells of each row it crosses, the
// change it makes to the covered part of a pixel, and one running sum along
// the row gives each pixel's winding, fractional at edges. The work grows
// with the outline's length and the shape's box, never with how many edges
// share a row (a sorted cell list per row does, which is slow for dashes
// and long horizontal edges).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace pw::pdf {

// Chords enough that none strays further than tolerance from the cubic
// curve p0..p3: the longer second difference of the control points bounds
// the error of n equal parameter steps by 3/4 of it over n squared.
inline int CurveFlatteningSteps(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                                double tolerance)
{
    const double ax = x0 - 2 * x1 + x2, ay = y0 - 2 * y1 + y2;
    const double bx = x1 - 2 * x2 + x3, by = y1 - 2 * y2 + y3;
    const double dd = std::max(std::hypot(ax, ay), std::hypot(bx, by));
    const double steps = std::ceil(std::sqrt(0.75 * dd / tolerance));
    return std::isfinite(steps) ? int(std::clamp(steps, 1.0, 1024.0)) : 1024;
}

class TPDFCoverageRasterizer {
public:
    // Starts a shape on a grid of width x height pixels; coordinates are in
    // pixels of that grid, and outlines may reach outside it.
    void Begin(int width, int height);
    // One edge of a closed outline; the caller closes every figure.
    void AddLine(double x0, double y0, double x1, double y1);
    // A cubic curve from (x0, y0) as chords that stray no further than tolerance from it.
    void AddCubic(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3,
                  double tolerance);
    // Calls row(y, coverage, first, last), rows in order, for each row with
    // any coverage: coverage[first .. last - 1] hold values 0..255 and every
    // pixel outside that run is uncovered. The grid is left empty for the
    // next shape.
    template <class TRow> void Sweep(bool evenOdd, TRow&& row);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

private:
    void AddPiece(int y, double xa, double xb, double d);

    int FWidth = 0, FHeight = 0;
    // Cells may hold values that no sweep has cleared.
    bool FDirty = false;
    // (width + 2) cells a row: the last ones take what lies right of the grid.
    std::vector<float> FCells;
    std::vector<int> FFirst, FLast;
    std::vector<uint8_t> FCoverage;
};

template <class TRow> void TPDFCoverageRasterizer::Sweep(bool evenOdd, TRow&& row)
{
    const std::size_t stride = std::size_t(FWidth) + 2;
    for (int y = 0; y < FHeight; ++y) {
        const int first = FFirst[std::size_t(y)], last = std::min(FLast[std::size_t(y)] + 1, FWidth);
        if (FLast[std::size_t(y)] < 0)
            continue;
        float* cells = FCells.data() + stride * std::size_t(y);
        uint8_t* coverage = FCoverage.data();
        float sum = 0;
        int end = first;
        for (int x = first; x < last; ++x) {
            sum += cells[x];
            cells[x] = 0;
            float a = std::abs(sum);
            if (evenOdd) {
                a = std::fmod(a, 2.0f);
                if (a > 1)
                    a = 2 - a;
            } else if (a > 1) {
                a = 1;
            }
            const auto value = uint8_t(a * 255 + 0.5f);
            coverage[x] = value;
            if (value)
                end = x + 1;
        }
        for (int x = last; x <= FLast[std::size_t(y)] && x < FWidth + 2; ++x)
            cells[x] = 0;
        FFirst[std::size_t(y)] = std::numeric_limits<int>::max();
        FLast[std::size_t(y)] = -1;
        int start = first;
        while (start < end && coverage[start] == 0)
            ++start;
        if (start < end)
            row(y, coverage, start, end);
    }
    FDirty = false;
}

} // namespace pw::pdf
