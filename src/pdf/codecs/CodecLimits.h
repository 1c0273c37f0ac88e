#pragma once

// Size caps that the image decoders check before they allocate, and the error
// they raise when data asks for more or cannot be decoded at all.

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFError.h"

#include <cstdint>

namespace pw::pdf {

struct TCodecLimits {
    TCodecLimits() = default;
    // The cap of the job that the image belongs to.
    explicit TCodecLimits(const TPDFContext& context) : MaxImagePixels(context.Limits().MaxImagePixels) {}

    // Largest image one decode may produce, in pixels.
    uint64_t MaxImagePixels = DefaultMaxImagePixels;
};

class ECodecError : public PDFError {
public:
    using PDFError::PDFError;
};

// True when width x height pixels are positive and within the cap.
inline bool FitsImageCap(int64_t width, int64_t height, const TCodecLimits& limits)
{
    if (width <= 0 || height <= 0)
        return false;
    return static_cast<uint64_t>(width) <= limits.MaxImagePixels / static_cast<uint64_t>(height);
}

// A bilevel image holds a pixel in a bit, so it is capped by its bytes: it
// may have eight times the pixels of the cap.
inline uint64_t BilevelPixelCap(const TCodecLimits& limits)
{
    return limits.MaxImagePixels > UINT64_MAX / 8 ? UINT64_MAX : limits.MaxImagePixels * 8;
}

// True when a bilevel image of width x height pixels is positive and within the cap.
inline bool FitsBilevelCap(int64_t width, int64_t height, const TCodecLimits& limits)
{
    if (width <= 0 || height <= 0)
        return false;
    return static_cast<uint64_t>(width) <= BilevelPixelCap(limits) / static_cast<uint64_t>(height);
}

} // namespace pw::pdf
