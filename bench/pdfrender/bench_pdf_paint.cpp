// Fills and strokes a page of 10,000 glyph-sized paths through the painter
// canvas; prints pages per second. See README.md.
#include "bench/pdfrender/GlyphPage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    int repeat = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--repeat")
            repeat = std::max(1, std::atoi(argv[++i]));
    using namespace pw::pdf::bench;
    // The same image is painted again on every run. PaintGlyphPage fills it white first, so no run
    // starts from the previous run's glyphs.
    QImage page(PageWidth, PageHeight, QImage::Format_RGB32);
    using Clock = std::chrono::steady_clock;
    double best = -1, total = 0;
    for (int run = 0; run < repeat; ++run) {
        const auto start = Clock::now();
        PaintGlyphPage(page);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        if (best < 0 || seconds < best)
            best = seconds;
    }
    // The pages-per-second figure is 1 / best. For example, a best of 0.004 s prints 4.00 ms and
    // 250.0 pages/s.
    std::printf("%d glyph paths on %d x %d: best %.2f ms per page (%.1f pages/s), mean %.2f ms over %d pages\n",
                GlyphCount, PageWidth, PageHeight, best * 1000, 1 / best, total * 1000 / repeat, repeat);
    return 0;
}
