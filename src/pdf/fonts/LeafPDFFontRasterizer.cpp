/*
 * Holds the glyph shapes each rasterizer records, by key, and reads the number from "CID:" and
 * "GID:" keys. Shapes are owned through unique_ptr, so a returned shape stays at its address until
 * its key is added again or the cache is cleared.
 */
#include "pdf/fonts/LeafPDFFontRasterizer.h"

namespace pw::pdf {

const TPDFGenericShape* TPDFGlyphShapeCache::Find(std::string_view key) const
{
    const auto it = FShapes.find(std::string(key));
    return it == FShapes.end() ? nullptr : it->second.get();
}

TPDFGenericShape& TPDFGlyphShapeCache::Add(std::string_view key)
{
    auto& slot = FShapes[std::string(key)];
    // Adding a key again replaces its shape, so references returned earlier for that key die.
    slot = std::make_unique<TPDFGenericShape>();
    return *slot;
}

std::size_t TPDFGlyphShapeCache::MemoryUse() const
{
    std::size_t bytes = 0;
    for (const auto& [key, shape] : FShapes)
        bytes += sizeof(TPDFGenericShape) + key.capacity() + 64 +
                 shape->Commands().capacity() * sizeof(TPDFGenericShape::TCommand);
    return bytes;
}

int64_t GlyphKeyNumber(std::string_view key, std::string_view prefix)
{
    // A key that equals the prefix alone, with nothing after it, gives -1.
    if (key.size() <= prefix.size() || key.substr(0, prefix.size()) != prefix)
        return -1;
    int64_t value = 0;
    for (char c : key.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
        // Checking after each digit keeps the value within 32 bits, so "CID:4294967296" gives -1
        // and the int64 can never overflow.
        if (value > 0xFFFFFFFFll)
            return -1;
    }
    return value;
}

} // namespace pw::pdf
