#pragma once

// A text-like page for the painting benchmarks: 10,000 glyph-sized outlines
// of a few cubic curves each, on an A4 page at 96 dpi (794 x 1123 pixels).

#include "pdf/render/PDFPicasso.h"

#include <QImage>

namespace pw::pdf::bench {

inline constexpr int PageWidth = 794;
inline constexpr int PageHeight = 1123;
inline constexpr int GlyphCount = 10000;

// Paints the glyphs: every glyph filled, every tenth also stroked.
inline void PaintGlyphPage(QImage& page)
{
    page.fill(Qt::white);
    TPDFPicasso canvas;
    canvas.UseCanvas(page);
    canvas.SetFillColor(0x202020);
    canvas.SetStrokeColor(0x800000);
    canvas.SetLineWidth(0.5);
    const double size = 7.0;
    int drawn = 0;
    for (double y = 20; y < PageHeight - 10 && drawn < GlyphCount; y += 11)
        for (double x = 20; x < PageWidth - 20 && drawn < GlyphCount; x += 5.2, ++drawn) {
            // An "o": outer contour and counter, four cubic curves each.
            const double k = 0.5523 * size / 2, r = size / 2, cx = x + r * 0.8, cy = y - r;
            canvas.BeginPath();
            canvas.MoveTo(cx + r * 0.8, cy);
            canvas.CurveTo(cx + r * 0.8, cy + k, cx + k * 0.8, cy + r, cx, cy + r);
            canvas.CurveTo(cx - k * 0.8, cy + r, cx - r * 0.8, cy + k, cx - r * 0.8, cy);
            canvas.CurveTo(cx - r * 0.8, cy - k, cx - k * 0.8, cy - r, cx, cy - r);
            canvas.CurveTo(cx + k * 0.8, cy - r, cx + r * 0.8, cy - k, cx + r * 0.8, cy);
            canvas.ClosePath();
            const double ri = r * 0.6, ki = k * 0.6;
            canvas.MoveTo(cx + ri * 0.6, cy);
            canvas.CurveTo(cx + ri * 0.6, cy - ki, cx + ki * 0.6, cy - ri, cx, cy - ri);
            canvas.CurveTo(cx - ki * 0.6, cy - ri, cx - ri * 0.6, cy - ki, cx - ri * 0.6, cy);
            canvas.CurveTo(cx - ri * 0.6, cy + ki, cx - ki * 0.6, cy + ri, cx, cy + ri);
            canvas.CurveTo(cx + ki * 0.6, cy + ri, cx + ri * 0.6, cy + ki, cx + ri * 0.6, cy);
            canvas.ClosePath();
            if (drawn % 10 == 0)
                canvas.FillAndStrokePath();
            else
                canvas.FillPath();
        }
    canvas.End();
}

} // namespace pw::pdf::bench
