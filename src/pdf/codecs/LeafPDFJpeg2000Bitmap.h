#pragma once

// A bitmap that loads itself from JPEG 2000 data (a JP2 file or a raw
// codestream) through OpenJPEG, and saves itself as a JP2 file.

#include "pdf/codecs/CodecLimits.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pw::pdf {

class EJpeg2000Error : public ECodecError {
public:
    using ECodecError::ECodecError;
};

// The colour space that JPEG 2000 data names for its components.
enum class TJpeg2000Space : uint8_t { Unspecified, RGB, Grey, YCC, CMYK, Other };

class TJpeg2000Bitmap {
public:
    explicit TJpeg2000Bitmap(const TCodecLimits& limits = {}) : FLimits(limits) {}

    // Decodes data into the bitmap. Three components give 3 bytes a pixel
    // (blue, green, red), four give 4, any other count 1 (grey, from the first
    // component). A damaged tile leaves what decoded. An image beyond the
    // pixel cap is decoded at the lowest resolution level that fits; one
    // drawn smaller than its pixels at the lowest level that still covers the
    // drawn size (SetDrawnSize). Raises EJpeg2000Error.
    void LoadFromStream(std::span<const uint8_t> data);
    // The device pixels the picture is drawn over, along its width and
    // height; 0 asks for every pixel. Lower resolution levels average the
    // samples, so it is for data whose samples are colours (no palette, no
    // colour key), which LoadFromStream checks for a JP2 palette itself.
    void SetDrawnSize(int32_t width, int32_t height)
    {
        FDrawnWidth = width;
        FDrawnHeight = height;
    }
    // Appends the bitmap as a JP2 file to out. Raises EJpeg2000Error.
    void SaveToStream(std::vector<uint8_t>& out) const;
    void SetUseCMYK(bool useCMYK) { FCMYK = useCMYK; }
    bool UseCMYK() const { return FCMYK; }

    // Replaces the picture; bytesPerPixel is 1 (grey), 3 or 4.
    void SetSize(int32_t width, int32_t height, int32_t bytesPerPixel);
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t BytesPerPixel() const { return FBytesPerPixel; }
    uint8_t* ScanLine(int32_t row) { return FPixels.data() + static_cast<size_t>(row) * Stride(); }
    const uint8_t* ScanLine(int32_t row) const { return FPixels.data() + static_cast<size_t>(row) * Stride(); }
    const std::vector<uint8_t>& Pixels() const { return FPixels; }
    // What the last load found: the space the data names, whether byte 3 of
    // a pixel is an opacity channel, by how many halvings its size was
    // reduced (0: decoded at full size), and how many of those the drawn
    // size chose (the rest the pixel cap).
    TJpeg2000Space Space() const { return FSpace; }
    bool HasAlpha() const { return FAlpha; }
    uint32_t Reduction() const { return FReduction; }
    uint32_t DrawnReduction() const { return FDrawnReduction; }
    size_t Stride() const { return static_cast<size_t>(FWidth) * static_cast<size_t>(FBytesPerPixel); }

    bool Lossless = false;
    uint8_t Quality = 80;

private:
    // One decode, at the drawn size's level when drawnLevel; false when that
    // level cannot be had, having changed nothing but the reductions.
    bool Decode(std::span<const uint8_t> data, bool jp2, bool drawnLevel);

    TCodecLimits FLimits;
    bool FCMYK = false;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FBytesPerPixel = 1;
    std::vector<uint8_t> FPixels;
    TJpeg2000Space FSpace = TJpeg2000Space::Unspecified;
    bool FAlpha = false;
    uint32_t FReduction = 0;
    uint32_t FDrawnReduction = 0;
    int32_t FDrawnWidth = 0;
    int32_t FDrawnHeight = 0;
};

} // namespace pw::pdf
