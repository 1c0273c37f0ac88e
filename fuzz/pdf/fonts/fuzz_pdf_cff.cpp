// Reads arbitrary bytes as a CFF program (bare, or OpenType when they start
// with "OTTO") and draws every glyph by name and by glyph number.
#include "fuzz/pdf/fonts/CheckingCanvas.h"
#include "pdf/fonts/LeafPDFType1.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace pw::pdf;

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
        decoder.DrawGlyph(&canvas, TPDFMatrix{0.01, 0, 0, 0.01, 0, 0}, decoder.GlyphNames()[std::size_t(g)], 1, 2);
        decoder.DrawGlyph(&canvas, TPDFMatrix(), "GID:" + std::to_string(g), 0, 0);
    }
    return 0;
}
