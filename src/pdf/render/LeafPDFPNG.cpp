/*
 * Writes RGB32 bitmaps as 8-bit PNG, optionally with an alpha mask stretched to the image size, a
 * resolution and a compressed colour profile. It also reads PNG files into data the PDF side can
 * use. ReadFromStream walks the chunks, recording the header, palette, transparency, their
 * positions and the joined IDAT data. ConvertImageData then keeps non-interlaced data without
 * alpha exactly as stored. Anything else is unfiltered and de-interlaced into separate colour and
 * alpha sample planes, each recompressed with CompressText. With FHeaderOnly set, the image data
 * is neither collected nor converted.
 */
#include "pdf/render/LeafPDFPNG.h"

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFFilters.h"

#include <zlib.h>

#include <cstdlib>

namespace pw::pdf {

namespace {

// The length is given explicitly so that the view covers all eight signature bytes.
constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);

// PNG stores all its integers big-endian.
void PutBigEndian(std::string& out, uint32_t value)
{
    out.push_back(char(value >> 24));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

// The caller must make sure at + 3 lies inside bytes.
uint32_t GetBigEndian(std::string_view bytes, std::size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// Index into a mask of another size, nearest sample.
int Stretched(int i, int maskSize, int imageSize)
{
    if (imageSize <= 1)
        return 0;
    // Scales the index so that the first and last indices line up. For example, i = 5 with a mask
    // of 4 and an image of 11 gives 5 * 3 / 10 = 1.
    return int(int64_t(i) * (maskSize - 1) / (imageSize - 1));
}

// The PNG Paeth predictor picks whichever of left, up and upper-left is nearest to a + b - c,
// preferring left and then up on ties. For example, a=10, b=20, c=15 gives p=15, and c wins with
// distance 0.
int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Sub-byte samples are packed from the most significant bits down. At depth 2, index 5 is bit 10:
// byte 1, shifted right by 4, masked with 3. 16-bit samples are big-endian.
unsigned GetSample(const uint8_t* row, uint64_t index, int depth)
{
    if (depth == 16)
        return unsigned(row[2 * index]) << 8 | row[2 * index + 1];
    if (depth == 8)
        return row[index];
    const uint64_t bit = index * unsigned(depth);
    return (row[bit / 8] >> (8 - depth - int(bit % 8))) & ((1u << depth) - 1);
}

void PutSample(uint8_t* row, uint64_t index, int depth, unsigned value)
{
    if (depth == 16) {
        row[2 * index] = uint8_t(value >> 8);
        row[2 * index + 1] = uint8_t(value);
    } else if (depth == 8) {
        row[index] = uint8_t(value);
    } else {
        const uint64_t bit = index * unsigned(depth);
        // Sub-byte samples are ORed in, so the row must start zeroed; the planes in
        // ConvertImageData are created filled with zero.
        row[bit / 8] |= uint8_t(value << (8 - depth - int(bit % 8)));
    }
}

} // namespace

// ---------------------------------------------------------------- writer

TPNGWriter::TPNGWriter(const QImage& bitmap) : FBitmap(bitmap.convertToFormat(QImage::Format_RGB32))
{
}

// A null mask is ignored and any earlier mask stays. The alpha is the blue channel of an RGB32
// copy, optionally inverted, which for a grey mask equals its grey level.
void TPNGWriter::SetAlphaMask(const QImage& mask, bool invert)
{
    if (mask.isNull())
        return;
    const QImage copy = mask.convertToFormat(QImage::Format_RGB32);
    FAlphaRows.assign(std::size_t(copy.height()), std::string());
    for (int y = 0; y < copy.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(copy.constScanLine(y));
        std::string& row = FAlphaRows[std::size_t(y)];
        row.resize(std::size_t(copy.width()));
        for (int x = 0; x < copy.width(); ++x)
            row[std::size_t(x)] = char(invert ? 255 - qBlue(line[x]) : qBlue(line[x]));
    }
    FAlpha = true;
}

void TPNGWriter::SetColorProfile(std::string_view profile)
{
    // The profile is stored compressed here and written by SaveToStream as an iCCP chunk.
    FProfile = CompressText(profile);
}

// Writes the length, the type cut to 4 bytes, the data, and then a CRC over type and data only.
// The CRC starts at the offset after the length field.
void TPNGWriter::WriteChunk(std::string_view type, std::string_view data, std::string& out)
{
    PutBigEndian(out, uint32_t(data.size()));
    const std::size_t start = out.size();
    out.append(type.substr(0, 4));
    out.append(data);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
    PutBigEndian(out, uint32_t(crc32_z(crc32_z(0, nullptr, 0), bytes, out.size() - start)));
}

void TPNGWriter::SaveToStream(std::string& out) const
{
    const int width = FBitmap.width(), height = FBitmap.height();
    out.append(Signature);
    std::string header;
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header, uint32_t(height));
    header += char(8);
    // Colour type 6 is RGBA and 2 is RGB, both at depth 8. The three zero bytes select
    // compression, filter and interlace method 0.
    header += char(FAlpha ? 6 : 2);
    header.append(3, '\0');
    WriteChunk("IHDR", header, out);

    std::string physical;
    // Converts dots per inch to dots per metre, rounded up by the added 1. 96 gives 960000 / 254 =
    // 3779, then 3780. Unit byte 1 means metres.
    const auto perMetre = uint32_t(int64_t(FResolution) * 10000 / 254 + 1);
    PutBigEndian(physical, perMetre);
    PutBigEndian(physical, perMetre);
    physical += char(1);
    WriteChunk("pHYs", physical, out);

    if (!FProfile.empty()) {
        // The twelve bytes are a profile name, its terminating zero and compression method 0,
        // followed by the zlib data.
        std::string profile("ZIVAzirivu\0\0", 12);
        profile += FProfile;
        WriteChunk("iCCP", profile, out);
    }

    const int channels = FAlpha ? 4 : 3;
    std::string raw;
    raw.reserve(std::size_t(height) * (1 + std::size_t(width) * std::size_t(channels)));
    const int maskHeight = int(FAlphaRows.size());
    for (int y = 0; y < height; ++y) {
        // Each scanline starts with filter type 0, so the bytes go in unfiltered.
        raw += '\0';
        const auto* line = reinterpret_cast<const QRgb*>(FBitmap.constScanLine(y));
        const std::string* alphaRow =
            FAlpha && maskHeight > 0 ? &FAlphaRows[std::size_t(Stretched(y, maskHeight, height))] : nullptr;
        const int maskWidth = alphaRow ? int(alphaRow->size()) : 0;
        for (int x = 0; x < width; ++x) {
            raw += char(qRed(line[x]));
            raw += char(qGreen(line[x]));
            raw += char(qBlue(line[x]));
            if (FAlpha)
                raw += maskWidth > 0 ? (*alphaRow)[std::size_t(Stretched(x, maskWidth, width))] : char(255);
        }
    }
    // All image data goes into a single IDAT chunk, followed by an empty IEND.
    WriteChunk("IDAT", CompressText(raw), out);
    WriteChunk("IEND", {}, out);
}

// ---------------------------------------------------------------- reader

bool TPNGReader::ReadFromStream(std::string_view bytes)
{
    if (bytes.size() < 8 || bytes.substr(0, 8) != Signature)
        return false;
    std::string imageData;
    bool first = true, header = false;
    std::size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const uint32_t length = GetBigEndian(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        // A file whose first chunk is not IHDR ends the walk with no header, so the call fails.
        if (first && type != "IHDR")
            break;
        first = false;
        if (type == "IEND")
            break;
        // The length field is checked against what the file still holds.
        if (length > bytes.size() - at - 8) {
            FContext->Warn("PNG chunk " + std::string(type) + " runs past the end of the data", -1, int64_t(at));
            break;
        }
        const std::string_view data = bytes.substr(at + 8, length);
        if (type == "IHDR") {
            if (length < 13)
                break;
            FWidth = GetBigEndian(data, 0);
            FHeight = GetBigEndian(data, 4);
            FBitDepth = uint8_t(data[8]);
            FColorType = uint8_t(data[9]);
            FCompression = uint8_t(data[10]);
            FFilter = uint8_t(data[11]);
            FInterlace = uint8_t(data[12]);
            header = true;
        } else if (type == "PLTE") {
            // The palette position points at the chunk's data, while the transparency and image
            // data positions point at the start of their chunks.
            FPalettePosition = at + 8;
            FPalette.assign(data);
            FPaletteEntries = int(length / 3);
        } else if (type == "tRNS") {
            FTransparencyPosition = at;
            FTransparency.assign(data);
        } else if (type == "IDAT") {
            if (FDataPosition == 0)
                FDataPosition = at;
            if (!FHeaderOnly)
                imageData.append(data);
        } else if (type == "pHYs" && length >= 9) {
            const uint32_t x = GetBigEndian(data, 0), y = GetBigEndian(data, 4);
            if (x == 0 || y == 0) {
                FXDPI = FYDPI = 96;
            } else if (uint8_t(data[8]) == 1) {
                // Pixels per metre become DPI: 3780 * 254 / 10000 = 96.
                FXDPI = int(int64_t(x) * 254 / 10000);
                FYDPI = int(int64_t(y) * 254 / 10000);
            } else {
                // With no unit the values give only the aspect ratio, so x is fixed at 96 and y is
                // scaled to match. For example, x=1, y=2 gives 192.
                FYDPI = int(int64_t(y) * 96 / x);
                FXDPI = 96;
            }
        }
        // The CRC may be missing after the last chunk.
        at += 8 + std::size_t(length) + 4;
    }
    if (!header)
        return false;
    if (FHeaderOnly)
        return true;
    // Compression and filter methods other than 0, an empty size or no image data reject the file.
    if (FWidth == 0 || FHeight == 0 || FCompression != 0 || FFilter != 0 || imageData.empty())
        return false;
    return ConvertImageData(imageData);
}

bool TPNGReader::ConvertImageData(const std::string& data)
{
    const int depth = FBitDepth;
    int colorChannels = 0;
    bool alpha = false, validDepth = false;
    // Sets the channels and allowed depths for each PNG colour type. Types 4 and 6 carry an alpha
    // channel after the colour.
    switch (FColorType) {
    case 0:
        colorChannels = 1;
        validDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        break;
    case 2:
        colorChannels = 3;
        validDepth = depth == 8 || depth == 16;
        break;
    case 3:
        colorChannels = 1;
        validDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8;
        break;
    case 4:
    case 6:
        colorChannels = FColorType == 4 ? 1 : 3;
        alpha = true;
        validDepth = depth == 8 || depth == 16;
        break;
    default:
        break;
    }
    if (!validDepth || FInterlace > 1) {
        FContext->Warn("PNG image with colour type " + std::to_string(FColorType) + " and bit depth " +
                       std::to_string(depth) + " cannot be used");
        return false;
    }
    // Without alpha or interlacing the data is kept exactly as stored, still filtered and
    // compressed. FPassThrough tells the caller so, and the size limit is not checked on this
    // path.
    if (!alpha && FInterlace == 0) {
        FPassThrough = true;
        FColorData = data;
        FColorBits = depth;
        return true;
    }
    const uint64_t width = FWidth, height = FHeight;
    if (width > 0x7fffffff || height > 0x7fffffff || width * height > FContext->Limits().MaxImagePixels) {
        FContext->Warn("PNG image of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels is larger than the limit");
        return false;
    }
    const int channels = colorChannels + (alpha ? 1 : 0);
    const uint64_t pixelBits = uint64_t(channels) * unsigned(depth);
    // This is the distance to the corresponding byte of the previous pixel, at least 1. 16-bit
    // RGBA gives 8, and 2-bit grey gives 1.
    const std::size_t filterStep = std::size_t(pixelBits < 8 ? 1 : pixelBits / 8);

    struct TPass {
        uint64_t X, Y, DX, DY;
    };
    const TPass single[] = {{0, 0, 1, 1}};
    // Each Adam7 pass is given by its first column and row and its spacing in each direction.
    const TPass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const TPass* passes = FInterlace ? adam7 : single;
    const int passCount = FInterlace ? 7 : 1;
    uint64_t rawSize = 0;
    for (int p = 0; p < passCount; ++p) {
        const TPass& pass = passes[p];
        // The pass width counts the columns from X in steps of DX. With width 10, X=4, DX=8: (10 -
        // 4 + 7) / 8 = 1.
        const uint64_t w = width > pass.X ? (width - pass.X + pass.DX - 1) / pass.DX : 0;
        const uint64_t h = height > pass.Y ? (height - pass.Y + pass.DY - 1) / pass.DY : 0;
        // The expected size counts a filter byte plus packed samples for each row of each
        // non-empty pass. It is passed to DecompressText.
        if (w && h)
            rawSize += h * (1 + (w * pixelBits + 7) / 8);
    }
    const std::string raw = DecompressText(*FContext, data, std::size_t(rawSize));

    const std::size_t colorRow = std::size_t((width * unsigned(colorChannels) * unsigned(depth) + 7) / 8);
    // Alpha exists only at depths 8 and 16, so its rows are whole bytes.
    const std::size_t alphaRow = alpha ? std::size_t(width * unsigned(depth) / 8) : 0;
    std::string color(colorRow * height, '\0'), alphaSamples(alphaRow * height, '\0');
    std::size_t at = 0;
    std::vector<uint8_t> previous, current;
    for (int p = 0; p < passCount; ++p) {
        const TPass& pass = passes[p];
        const uint64_t w = width > pass.X ? (width - pass.X + pass.DX - 1) / pass.DX : 0;
        const uint64_t h = height > pass.Y ? (height - pass.Y + pass.DY - 1) / pass.DY : 0;
        if (!w || !h)
            continue;
        const std::size_t rowBytes = std::size_t((w * pixelBits + 7) / 8);
        // Each pass starts with a zero row above it, since its first row has nothing to predict
        // from.
        previous.assign(rowBytes, 0);
        current.assign(rowBytes, 0);
        for (uint64_t row = 0; row < h; ++row) {
            // Rows the data no longer covers read as filter 0 with every byte 0xFF.
            int filter = 0;
            if (at + 1 + rowBytes <= raw.size()) {
                filter = uint8_t(raw[at]);
                std::copy_n(reinterpret_cast<const uint8_t*>(raw.data()) + at + 1, rowBytes, current.begin());
            } else {
                std::fill(current.begin(), current.end(), uint8_t(0xff));
            }
            at += 1 + rowBytes;
            for (std::size_t i = 0; i < rowBytes; ++i) {
                const int left = i >= filterStep ? current[i - filterStep] : 0;
                const int up = previous[i];
                const int upLeft = i >= filterStep ? previous[i - filterStep] : 0;
                int value = current[i];
                // Filter types 1 to 4 add the left, up, average and Paeth predictions. Type 0 and
                // unknown types leave the bytes as read.
                switch (filter) {
                case 1:
                    value += left;
                    break;
                case 2:
                    value += up;
                    break;
                case 3:
                    value += (left + up) / 2;
                    break;
                case 4:
                    value += Paeth(left, up, upLeft);
                    break;
                default:
                    break;
                }
                current[i] = uint8_t(value);
            }
            // Pass row and column positions map back to the full image through the pass's origin
            // and spacing.
            const uint64_t y = pass.Y + row * pass.DY;
            auto* colorOut = reinterpret_cast<uint8_t*>(color.data()) + y * colorRow;
            auto* alphaOut = reinterpret_cast<uint8_t*>(alphaSamples.data()) + y * alphaRow;
            for (uint64_t column = 0; column < w; ++column) {
                const uint64_t x = pass.X + column * pass.DX;
                for (int c = 0; c < colorChannels; ++c)
                    PutSample(colorOut, x * unsigned(colorChannels) + unsigned(c), depth,
                              GetSample(current.data(), column * unsigned(channels) + unsigned(c), depth));
                if (alpha)
                    PutSample(alphaOut, x, depth,
                              GetSample(current.data(), column * unsigned(channels) + unsigned(colorChannels), depth));
            }
            // The swap makes this row the "up" row for the next one.
            std::swap(previous, current);
        }
    }
    // Both planes are recompressed and stored with their depth in place of the PNG data.
    FColorData = CompressText(color);
    FColorBits = depth;
    if (alpha) {
        FAlphaData = CompressText(alphaSamples);
        FAlphaBits = depth;
    }
    return true;
}

} // namespace pw::pdf
