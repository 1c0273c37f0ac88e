// Reads arbitrary text as an embedded CMap, splits the same bytes into codes
// by its codespace ranges and looks every code up; then reads the bytes as a
// packed predefined map and looks its keys up.
#include "pdf/fonts/LeafPDFCMap.h"
#include "pdf/fonts/PDFEmbeddedCMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace pw::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TPDFEmbeddedCMap cmap;
    cmap.Parse(text);
    const std::vector<uint32_t> codes = cmap.SplitCodes(text);
    if (codes.size() > size)
        std::abort();
    for (uint32_t code : codes) {
        (void)cmap.CodeToUnicode(code);
        (void)cmap.CodeToCID(code);
    }
    for (const auto& range : cmap.CodespaceRanges())
        if (range.Length < 1 || range.Length > 4)
            std::abort();

    TLeafPDFCMap packed;
    packed.LoadFromStream(text);
    for (const auto& section : packed.Sections()) {
        if (section.Values.size() != section.Keys.size() * section.ValueSize)
            std::abort();
        for (uint32_t key : section.Keys) {
            if (!packed.HasKey(section.KeyWidth, key))
                std::abort();
            (void)packed.GetCode(0, key);
            (void)packed.GetText(section.KeyWidth, key);
        }
    }
    return 0;
}
