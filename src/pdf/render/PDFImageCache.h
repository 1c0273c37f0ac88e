#pragma once

// The decoded image XObjects of one page render, by their object's numbers,
// so that an image drawn many times is decoded once. Images that could not
// be decoded are kept too, so that they fail only once.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace pw::pdf {

class TPDFImageDecoder;

// Decoded bytes the cache holds before it starts afresh.
inline constexpr std::size_t PDFImageCacheLimit = 100'000'000;

class TPDFImageCache {
public:
    explicit TPDFImageCache(std::size_t limit = PDFImageCacheLimit);
    ~TPDFImageCache();
    TPDFImageCache(const TPDFImageCache&) = delete;
    TPDFImageCache& operator=(const TPDFImageCache&) = delete;

    // The decoder kept for the object, none when there is none.
    const TPDFImageDecoder* Find(int32_t objectNumber, int32_t generation) const;
    // Keeps the decoder; when the decoders kept so far hold more than the
    // limit, they are all dropped first.
    const TPDFImageDecoder* Add(int32_t objectNumber, int32_t generation, std::unique_ptr<TPDFImageDecoder> decoder);
    void Clear();
    std::size_t Count() const { return FDecoders.size(); }
    // Bytes of the pictures kept.
    std::size_t Total() const { return FTotal; }

private:
    std::size_t FLimit;
    std::size_t FTotal = 0;
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<TPDFImageDecoder>> FDecoders;
};

} // namespace pw::pdf
