#pragma once

// The glyph canvas of the font fuzz targets: stops the run when a glyph
// program draws a point that is no number (or, when asked, not finite).

#include "pdf/fonts/LeafPDFFontRasterizer.h"

#include <cmath>
#include <cstdlib>

class TCheckingCanvas : public pw::pdf::TPDFOutlineCanvas {
public:
    explicit TCheckingCanvas(bool finiteOnly = false) : FFiniteOnly(finiteOnly) {}

    void MoveTo(double x, double y) override { Check(x, y); }
    void LineTo(double x, double y) override { Check(x, y); }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        Check(x1, y1);
        Check(x2, y2);
        Check(x3, y3);
    }
    void QuadTo(double cx, double cy, double x, double y) override
    {
        Check(cx, cy);
        Check(x, y);
    }
    void ClosePath() override {}

private:
    void Check(double x, double y) const
    {
        const bool bad = FFiniteOnly ? !std::isfinite(x) || !std::isfinite(y) : std::isnan(x) || std::isnan(y);
        if (bad)
            std::abort();
    }

    bool FFiniteOnly;
};
