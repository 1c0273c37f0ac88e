#pragma once

// A small PNG writer (decoded images handed to the painter, PNG page output)
// and a PNG chunk reader that turns image data into PDF-ready samples.

#include <QImage>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

class TPDFContext;

class TPNGWriter {
public:
    explicit TPNGWriter(const QImage& bitmap);
    // Alpha from the blue byte of each mask pixel, complemented when invert is
    // set; a mask of another size is stretched by nearest sample. A null mask is ignored.
    void SetAlphaMask(const QImage& mask, bool invert);
    void SetColorProfile(std::string_view profile);
    void SetResolution(int dotsPerInch) { FResolution = dotsPerInch; }
    // Appends the whole file.
    void SaveToStream(std::string& out) const;
    // Length, type, data and the CRC-32 of type and data.
    static void WriteChunk(std::string_view type, std::string_view data, std::string& out);

private:
    int32_t FResolution = 0;
    QImage FBitmap;
    bool FAlpha = false;
    std::vector<std::string> FAlphaRows;
    std::string FProfile;
};

class TPNGReader {
public:
    explicit TPNGReader(TPDFContext& context) : FContext(&context) {}
    // Header-only reading finds the chunks and their places and inflates nothing.
    void SetHeaderOnly(bool headerOnly) { FHeaderOnly = headerOnly; }
    // False when the bytes are no PNG file or its image data cannot be used.
    bool ReadFromStream(std::string_view bytes);

    uint32_t Width() const { return FWidth; }
    uint32_t Height() const { return FHeight; }
    uint8_t BitDepth() const { return FBitDepth; }
    uint8_t ColorType() const { return FColorType; }
    uint8_t Interlace() const { return FInterlace; }
    int PaletteEntries() const { return FPaletteEntries; }
    const std::string& Palette() const { return FPalette; }
    const std::string& Transparency() const { return FTransparency; }
    // zlib-compressed samples; with pass-through, the file's own IDAT data with its row filters.
    const std::string& ColorData() const { return FColorData; }
    const std::string& AlphaData() const { return FAlphaData; }
    int ColorBits() const { return FColorBits; }
    int AlphaBits() const { return FAlphaBits; }
    int XDPI() const { return FXDPI; }
    int YDPI() const { return FYDPI; }
    bool PassThrough() const { return FPassThrough; }
    // Offsets in the file: the palette's data, the tRNS chunk's length field,
    // the first IDAT chunk; 0 when absent.
    std::size_t PalettePosition() const { return FPalettePosition; }
    std::size_t TransparencyPosition() const { return FTransparencyPosition; }
    std::size_t DataPosition() const { return FDataPosition; }

private:
    bool ConvertImageData(const std::string& data);

    TPDFContext* FContext;
    uint32_t FWidth = 0, FHeight = 0;
    uint8_t FBitDepth = 0, FColorType = 0, FCompression = 0, FFilter = 0, FInterlace = 0;
    int FPaletteEntries = 0;
    std::string FPalette, FTransparency;
    std::string FColorData, FAlphaData;
    int FColorBits = 0, FAlphaBits = 0;
    int FXDPI = 96, FYDPI = 96;
    bool FPassThrough = false;
    bool FHeaderOnly = false;
    std::size_t FPalettePosition = 0, FTransparencyPosition = 0, FDataPosition = 0;
};

} // namespace pw::pdf
