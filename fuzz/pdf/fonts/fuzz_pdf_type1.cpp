// Reads arbitrary bytes as an embedded Type 1 font: a first line gives
// Length1 and Length2, the rest is the font file. Header, private part and
// every glyph are read and drawn; the private part is also read deferred.
#include "fuzz/pdf/fonts/CheckingCanvas.h"
#include "pdf/fonts/LeafPDFType1.h"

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
    const std::size_t lineEnd = input.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd > 40)
        return 0;
    const std::string line(input.substr(0, lineEnd));
    char* end = nullptr;
    const long long length1 = std::strtoll(line.c_str(), &end, 10);
    const long long length2 = std::strtoll(end, nullptr, 10);
    const std::string_view font = input.substr(lineEnd + 1);
    TPDFType1Decoder decoder;
    if (!decoder.LoadType1Data(font, length1, length2, 0))
        return 0;
    decoder.ParseType1Header();
    decoder.ParseType1Private();
    // The scan that a reader of text relies on tells what the whole reading
    // finds, and the reading it defers gives the same glyphs.
    TPDFType1Decoder deferred;
    deferred.LoadType1Data(font, length1, length2, 0);
    deferred.ParseType1Header();
    if (deferred.DeferType1Private() != (decoder.GlyphCount() > 0) || deferred.GlyphNames() != decoder.GlyphNames() ||
        deferred.SubrCount() != decoder.SubrCount())
        std::abort();
    TCheckingCanvas canvas;
    std::size_t drawn = 0;
    for (const std::string& name : decoder.GlyphNames()) {
        decoder.DrawGlyph(&canvas, TPDFMatrix{0.01, 0, 0, 0.01, 0, 0}, name, 1, 2);
        if (++drawn > 500)
            break;
    }
    TGlyphNames names;
    decoder.GetBuiltinEncoding(names);
    for (const std::string& name : names)
        if (!name.empty())
            decoder.DrawGlyph(&canvas, TPDFMatrix(), name, 0, 0);
    return 0;
}
