#pragma once

// JBIG2 decoding (ISO/IEC 14492) of JBIG2Decode images: a whole JBIG2 file
// or an embedded stream with its optional global segments, into the first
// page as a bi-level bitmap. Pages and regions are capped by their bytes at
// a bit a pixel (FitsBilevelCap), and all the bitmaps of one decode, held a
// byte a pixel, by a few images of the pixel cap.

#include "pdf/codecs/CodecLimits.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pw::pdf {

using TJBIG2ByteArray = std::vector<uint8_t>;

class TLPLJBIG2Decoder {
public:
    explicit TLPLJBIG2Decoder(const TCodecLimits& limits = {}) : FLimits(limits) {}

    // 1 when a page of positive size was decoded, else 0. A damaged segment
    // is skipped, or ends the decoding where its end cannot be found; the page
    // keeps what was decoded and LastError() tells what went wrong.
    int DecodeWithGlobals(std::span<const uint8_t> data, std::span<const uint8_t> globals);
    int Decode(std::span<const uint8_t> data) { return DecodeWithGlobals(data, {}); }

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // out gets Width() bytes, one a pixel, 1 = black; a row outside the page
    // gives zeros and false.
    bool GetScanline(int32_t row, TJBIG2ByteArray& out) const;
    // The row as PackedStride() bytes, a bit a pixel, the first pixel in the
    // most significant bit, 1 = black; none outside the page.
    const uint8_t* PackedRow(int32_t row) const;
    size_t PackedStride() const { return (size_t(FWidth) + 7) / 8; }
    const std::string& LastError() const { return FLastError; }

private:
    TCodecLimits FLimits;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    // The page kept a bit a pixel, as large pages are.
    std::vector<uint8_t> FPixels;
    std::string FLastError;
};

} // namespace pw::pdf
