/*
 * Keeps one decoder for each object and generation number in an ordered map, and adds up their
 * DataSize in FTotal. The limit is checked before a decoder is added, so the total may pass it;
 * the next Add then drops every decoder before it keeps its own.
 */
#include "pdf/render/PDFImageCache.h"

#include "pdf/render/PDFImageDecoder.h"

namespace pw::pdf {

TPDFImageCache::TPDFImageCache(std::size_t limit) : FLimit(limit)
{
}

TPDFImageCache::~TPDFImageCache() = default;

const TPDFImageDecoder* TPDFImageCache::Find(int32_t objectNumber, int32_t generation) const
{
    auto found = FDecoders.find({objectNumber, generation});
    return found == FDecoders.end() ? nullptr : found->second.get();
}

const TPDFImageDecoder* TPDFImageCache::Add(int32_t objectNumber, int32_t generation,
                                            std::unique_ptr<TPDFImageDecoder> decoder)
{
    if (!decoder)
        return nullptr;
    if (FTotal > FLimit)
        Clear();
    const std::size_t size = decoder->DataSize();
    // operator[] makes an empty slot for a new key. A replaced decoder's size leaves the total
    // before the new one's size is added, so keeping the same object twice does not count it
    // twice.
    auto& slot = FDecoders[{objectNumber, generation}];
    if (slot)
        FTotal -= slot->DataSize();
    slot = std::move(decoder);
    FTotal += size;
    return slot.get();
}

void TPDFImageCache::Clear()
{
    FDecoders.clear();
    FTotal = 0;
}

} // namespace pw::pdf
