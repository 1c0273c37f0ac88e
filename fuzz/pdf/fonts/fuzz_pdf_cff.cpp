// Reads arbitrary bytes as a CFF program (bare, or OpenType when they start
// with "OTTO") and draws every glyph by name and by glyph number.
#include "pdf/fonts/LeafPDFType1.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace pw::pdf;

namespace {

class TCheckingCanvas : public TPDFGlyphCanvas {
public:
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
    static void Check(double x, double y)
    {
        if (std::isnan(x) || std::isnan(y))
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    TPDFType1Decoder decoder;
    if (!decoder.LoadCFF(input))
        return 0;
    if (!std::isfinite(decoder.WidthScale()))
        std::abort();
    TCheckingCanvas canvas;
    const int glyphs = std::min(decoder.GlyphCount(), 500);
    for (int g = 0; g < glyphs; ++g) {
        decoder.DrawGlyph(&canvas, TPDFGlyphMatrix{0.01, 0, 0, 0.01, 0, 0}, decoder.GlyphNames()[std::size_t(g)], 1, 2);
        decoder.DrawGlyph(&canvas, TPDFGlyphMatrix(), "GID:" + std::to_string(g), 0, 0);
    }
    return 0;
}
