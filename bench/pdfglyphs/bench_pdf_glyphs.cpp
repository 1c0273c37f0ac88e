// Draws every glyph of each font through its rasterizer, cache cold and warm;
// prints glyphs per second. See README.md.
#include "pdf/fonts/LeafPDFTrueTypeRasterizer.h"
#include "pdf/fonts/LeafPDFType1.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace pw::pdf;

namespace {

// Every outline call counts the same, whatever its kind, so drawing does the full path work while
// nothing is painted; the count is all that is kept.
class TCountingCanvas : public TPDFOutlineCanvas {
public:
    void MoveTo(double, double) override { ++Calls; }
    void LineTo(double, double) override { ++Calls; }
    void CurveTo(double, double, double, double, double, double) override { ++Calls; }
    void QuadTo(double, double, double, double) override { ++Calls; }
    void ClosePath() override { ++Calls; }
    // Summed over both timed passes of a run, which is why main halves it.
    uint64_t Calls = 0;
};

// The size check keeps substr from starting before the text; an empty tail always matches.
bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A rasterizer of the file and the keys of all its glyphs; none when the
// file cannot be read.
std::unique_ptr<TPDFFontRasterizer> MakeRasterizer(const std::string& path, const std::string& data,
                                                   std::vector<std::string>& keys)
{
    // Cleared first, so a Type 1 or CFF file that yields no rasterizer leaves no keys from an
    // earlier call; main calls this twice with the same vector.
    keys.clear();
    // The kind is chosen by suffix alone: .ttf is TrueType with keys GID:0 up to GID:n-1, for
    // example GID:0, GID:1, GID:2 for three glyphs; .t1 is a Type 1 file with an eexec part;
    // anything else is loaded as CFF.
    if (EndsWith(path, ".ttf")) {
        auto rasterizer = std::make_unique<TPDFTrueTypeRasterizer2>();
        rasterizer->LoadFromString(data);
        for (int g = 0; g < rasterizer->Parser().GlyphCount(); ++g)
            keys.push_back("GID:" + std::to_string(g));
        return rasterizer;
    }
    auto decoder = std::make_unique<TPDFType1Decoder>();
    if (EndsWith(path, ".t1")) {
        // The clear part runs up to the first "eexec" and the encrypted part ends before the last
        // "cleartomark"; without both markers there is no rasterizer.
        std::size_t eexec = data.find("eexec");
        const std::size_t mark = data.rfind("cleartomark");
        if (eexec == std::string::npos || mark == std::string::npos)
            return nullptr;
        // Steps over the five letters of "eexec" and the line ends after it, so the encrypted part
        // starts at its first byte.
        eexec += 5;
        while (eexec < data.size() && (data[eexec] == '\r' || data[eexec] == '\n'))
            ++eexec;
        // Walks back over the zeros and line ends that pad the trailer: for
        // "...AB\n00\ncleartomark", end stops just after B.
        std::size_t end = mark;
        while (end > eexec && (data[end - 1] == '0' || data[end - 1] == '\r' || data[end - 1] == '\n'))
            --end;
        // The whole data goes in with three lengths: clear part, encrypted part and trailer. For
        // eexec 1000, end 5000 and size 5600, they are 1000, 4000 and 600.
        if (!decoder->LoadType1Data(data, int64_t(eexec), int64_t(end - eexec), int64_t(data.size() - end)))
            return nullptr;
        decoder->ParseType1Header();
        decoder->ParseType1Private();
    } else if (!decoder->LoadCFF(data))
        return nullptr;
    // Type 1 and CFF fonts are keyed by glyph name rather than glyph index.
    keys = decoder->GlyphNames();
    return decoder;
}

// Wall time on the steady clock, so a change of the system clock during the run does not skew it.
double Seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    // "--repeat N" sets the number of runs, at least 1, so a value of 0 or one that is not a
    // number gives one run. Any other argument, including a "--repeat" with no value after it, is
    // taken as a font path.
    int repeat = 1;
    std::vector<std::string> fonts;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else
            fonts.emplace_back(argument);
    }
    if (fonts.empty())
        fonts = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                 "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                 "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"};
    // The same matrix for every glyph and every font, so only the rasterizer's own work differs
    // between fonts.
    const TPDFMatrix matrix{0.012, 0, 0, 0.012, 100, 700};
    for (const std::string& font : fonts) {
        // A limit of 1 << 30 bytes (1 GiB) is passed to the reader.
        const std::string data = ReadFontFile(font, std::size_t(1) << 30);
        std::vector<std::string> keys;
        // This first rasterizer only proves the file loads and fills the keys. It is dropped at
        // once, and each run below builds its own.
        if (data.empty() || !MakeRasterizer(font, data, keys) || keys.empty()) {
            std::fprintf(stderr, "%s: cannot read\n", font.c_str());
            continue;
        }
        // Best (lowest) time over the runs; starting at 1e300 makes the first run always win.
        double cold = 1e300, warm = 1e300;
        uint64_t calls = 0;
        for (int run = 0; run < repeat; ++run) {
            // A fresh rasterizer each run, so the cold pass meets every glyph for the first time
            // and the warm pass repeats the same glyphs on the same object.
            std::unique_ptr<TPDFFontRasterizer> rasterizer = MakeRasterizer(font, data, keys);
            TCountingCanvas canvas;
            cold = std::min(cold, Seconds([&] {
                                for (const std::string& key : keys)
                                    rasterizer->DrawGlyph(&canvas, matrix, key, 0, 0);
                            }));
            warm = std::min(warm, Seconds([&] {
                                for (const std::string& key : keys)
                                    rasterizer->DrawGlyph(&canvas, matrix, key, 0, 0);
                            }));
            // One pass's count: 200 calls over both passes give 100. It is overwritten each run,
            // so the last run's value is printed.
            calls = canvas.Calls / 2;
        }
        // Glyphs per second is the key count over the best time, for example 3000 glyphs in 0.02 s
        // give 150000. The 1e-9 floor keeps a zero time from dividing by zero.
        const double glyphs = double(keys.size());
        std::printf("%-60s %6zu glyphs %9llu path calls  cold %10.0f glyphs/s  warm %10.0f glyphs/s\n", font.c_str(),
                    keys.size(), static_cast<unsigned long long>(calls), glyphs / std::max(cold, 1e-9),
                    glyphs / std::max(warm, 1e-9));
    }
    // Fonts that could not be read are reported on stderr but do not change the exit status.
    return 0;
}
