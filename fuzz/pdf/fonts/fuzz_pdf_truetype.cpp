// Reads arbitrary bytes as an sfnt font, draws every glyph (up to a bound)
// by glyph number, some by name and character code, plain and symbolic, and
// reads every table the parser keeps.
#include "fuzz/pdf/fonts/CheckingCanvas.h"
#include "pdf/fonts/LeafPDFTrueTypeParser.h"
#include "pdf/fonts/LeafPDFTrueTypeRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace pw::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TCheckingCanvas canvas(true);
    for (int symbolic : {0, 4}) {
        TPDFTrueTypeRasterizer2 rasterizer;
        rasterizer.SetSymbolic(symbolic);
        rasterizer.LoadFromString(bytes);
        const TPDFTrueTypeParser& parser = rasterizer.Parser();
        const int glyphs = std::min(parser.GlyphCount(), 2000);
        for (int g = 0; g < glyphs; ++g) {
            rasterizer.DrawGlyph(&canvas, TPDFMatrix{0.01, 0, 0, 0.01, 1, 2}, "GID:" + std::to_string(g), 3, 4);
            (void)parser.GetAdvance(g);
            (void)parser.GlyphName(g);
        }
        for (const char* key : {"A", "Aring", "CID:65", "CID:0", "GID:99999", "space", ".notdef"})
            rasterizer.DrawGlyph(&canvas, TPDFMatrix(), key, 0, 0);
        for (const TTrueTypeCmap& cmap : parser.Cmaps())
            if (cmap.Codes.size() != cmap.Glyphs.size())
                std::abort();
        (void)parser.IsCFF();
        (void)parser.GetHeadInfo();
    }
    return 0;
}
