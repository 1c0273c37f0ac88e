// Writes a 794 x 1123 page bitmap (the glyph page) as a JPEG file at the page
// output's quality; prints milliseconds per page. See README.md.
#include "bench/pdfrender/GlyphPage.h"
#include "pdf/document/PDFContext.h"
#include "pdf/render/LeafPDFJPEG.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv)
{
    int repeat = 50;
    int quality = pw::pdf::PageJPEGQuality;
    // The loop stops one short of argc, so an option is only read when a value follows it. Unknown
    // words are stepped over one at a time. --repeat is at least 1 and --quality is clamped to
    // 1..100, so 0 becomes 1 and 150 becomes 100.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--repeat")
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--quality")
            quality = std::clamp(std::atoi(argv[++i]), 1, 100);
    }
    using namespace pw::pdf::bench;
    // The page is painted once, before the timed loop, so each timed run holds only the encoder
    // call. bytes keeps the size reported by the last run.
    QImage page(PageWidth, PageHeight, QImage::Format_RGB32);
    PaintGlyphPage(page);
    pw::pdf::TPDFContext context;
    using Clock = std::chrono::steady_clock;
    double best = -1, total = 0;
    std::size_t bytes = 0;
    for (int run = 0; run < repeat; ++run) {
        const auto start = Clock::now();
        bytes = pw::pdf::EncodePageJPEG(context, page, quality).size();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        if (best < 0 || seconds < best)
            best = seconds;
    }
    // repeat is at least 1, so the mean never divides by zero. Times are kept in seconds and
    // printed in milliseconds.
    std::printf("%d x %d page at quality %d: best %.2f ms per page, mean %.2f ms over %d pages, %zu bytes\n", PageWidth,
                PageHeight, quality, best * 1000, total * 1000 / repeat, repeat, bytes);
    return 0;
}
