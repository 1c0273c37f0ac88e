/*
 * Turns an image's rows into a QImage one row at a time. TPDFPackedRows reads rows of a fixed size
 * from a byte source and pads them with zeros past the data. A TPDFSampleRows subclass unpacks
 * every step-th pixel of such a row into bytes, scaled directly or looked up in a table, with an
 * opacity byte for each pixel taken from an alpha channel or a colour key. After Begin,
 * TPDFPictureRows writes each pushed row straight into the picture or, when reducing, sums rows
 * until a block is complete and then averages and converts it. With a band, picture rows are
 * reused in a cycle, so each band must be taken before later rows overwrite it.
 */
#include "pdf/render/PDFImageRows.h"

#include "pdf/document/PDFFilterStream.h"
#include "pdf/render/PDFColorSpace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pw::pdf {

// Integer division keeps the result at least as large as drawn: width 1000 drawn at 300 gives 3,
// and ceil(1000 / 3) = 334 >= 300.
TPDFRowReduction ReductionForDrawing(int64_t width, int64_t height, TPDFDrawnSize drawn)
{
    TPDFRowReduction reduction;
    // The default factors of 1 mean no reduction, for a draw of size 0 or an empty image.
    if (drawn.Width <= 0 || drawn.Height <= 0 || width <= 0 || height <= 0)
        return reduction;
    reduction.FactorX = int32_t(std::clamp<int64_t>(width / drawn.Width, 1, MaxRowReduction));
    reduction.FactorY = int32_t(std::clamp<int64_t>(height / drawn.Height, 1, MaxRowReduction));
    return reduction;
}

// ---------------------------------------------------------------- picture rows

TPDFPictureRows::TPDFPictureRows() = default;
TPDFPictureRows::~TPDFPictureRows() = default;

// Must be called before Room and Push; it resets every counter, so one object can be begun again
// for another picture.
bool TPDFPictureRows::Begin(const TPDFRowFormat& format, TPDFRowPictureKind kind, TPDFRowReduction reduction,
                            TPDFByteRowConverter* converter, int32_t band)
{
    FFormat = format;
    FKind = kind;
    FReduction = reduction;
    // A factor larger than the image would only shrink the last block, so it is capped at the
    // image's own size.
    FReduction.FactorX = std::clamp(FReduction.FactorX, 1, std::max(1, format.Width));
    FReduction.FactorY = std::clamp(FReduction.FactorY, 1, std::max(1, format.Height));
    FConverter = converter;
    FRowsIn = FRowsOut = 0;
    FBlockRows = 0;
    // Rounded up so that a partial block at the right or bottom edge still gives a pixel: width 10
    // with FactorX 4 gives 3 columns.
    FOutWidth = (format.Width + FReduction.FactorX - 1) / FReduction.FactorX;
    FOutHeight = (format.Height + FReduction.FactorY - 1) / FReduction.FactorY;
    // Without a band the picture holds every reduced row; a band larger than the output is cut to
    // its height.
    FBand = band > 0 ? std::min(band, FOutHeight) : FOutHeight;
    const QImage::Format pictureFormat = kind == TPDFRowPictureKind::Opacity    ? QImage::Format_Grayscale8
                                         : kind == TPDFRowPictureKind::Coverage ? QImage::Format_Alpha8
                                         : format.Opacity                       ? QImage::Format_ARGB32_Premultiplied
                                                                                : QImage::Format_RGB32;
    FPicture = QImage(FOutWidth, FBand, pictureFormat);
    // The picture is made before the format is checked, so a null picture covers both a failed
    // allocation and an empty size.
    if (FPicture.isNull() || format.Width <= 0 || format.Channels <= 0)
        return false;
    // The picture's memory, found once: scanLine would check its sharing at every row.
    FBits = FPicture.bits();
    FStride = std::size_t(FPicture.bytesPerLine());
    const std::size_t channels = std::size_t(format.Channels);
    FScratch.clear();
    // The sum and average buffers are needed only when blocks are averaged; rows that are not
    // reduced go straight to Output.
    if (FReduction.Reduces()) {
        FSums.assign(std::size_t(FOutWidth) * channels, 0);
        FOpacitySums.assign(format.Opacity ? std::size_t(FOutWidth) : 0, 0);
        FAveraged.resize(std::size_t(FOutWidth) * channels);
        FAveragedOpacity.resize(format.Opacity ? std::size_t(FOutWidth) : 0);
    }
    return true;
}

uint8_t* TPDFPictureRows::OutRow(int32_t y)
{
    // Rows wrap within the band: with a band of 16, row 17 lands on row 1 of the picture.
    return FBits + std::size_t(y % FBand) * FStride;
}

uint8_t* TPDFPictureRows::Room()
{
    // Samples converted where they lie: plane bytes, and samples of four
    // components, which take the room of their pixels (more would not fit).
    const bool inPlace = !FReduction.Reduces() && FFormat.Channels == (FKind != TPDFRowPictureKind::Colour ? 1 : 4);
    if (inPlace)
        return OutRow(FRowsIn);
    FScratch.resize(std::size_t(FFormat.Width) * std::size_t(FFormat.Channels));
    return FScratch.data();
}

void TPDFPictureRows::Push(const uint8_t* samples, const uint8_t* opacity)
{
    // Rows beyond the declared height are dropped, so a source with too many rows cannot write
    // past the picture.
    if (FRowsIn >= FFormat.Height)
        return;
    // FRowsIn is incremented before Output here, but Output only uses FRowsOut, which at that
    // point still equals the old FRowsIn.
    if (!FReduction.Reduces()) {
        ++FRowsIn;
        Output(samples, FFormat.Opacity ? opacity : nullptr);
        return;
    }
    Accumulate(samples, FFormat.Opacity ? opacity : nullptr);
    ++FRowsIn;
    // The last row also emits, so a bottom block with fewer than FactorY rows is still averaged
    // over the rows it has.
    if (++FBlockRows == FReduction.FactorY || FRowsIn == FFormat.Height)
        Emit();
}

void TPDFPictureRows::Accumulate(const uint8_t* samples, const uint8_t* opacity)
{
    const int32_t width = FFormat.Width, fx = FReduction.FactorX;
    const int32_t channels = FFormat.Channels;
    uint32_t* sums = FSums.data();
    if (!opacity) {
        // With one column to a block, the sums line up with the samples, so the whole row is added
        // in one pass.
        if (fx == 1) {
            for (std::size_t i = 0, n = std::size_t(width) * std::size_t(channels); i < n; ++i)
                sums[i] += samples[i];
            return;
        }
        // Blocks advance by fx columns; end clips the last block at the row's width.
        for (int32_t block = 0, x = 0; block < FOutWidth; ++block) {
            uint32_t* s = sums + std::size_t(block) * std::size_t(channels);
            const int32_t end = std::min(x + fx, width);
            const uint8_t* in = samples + std::size_t(x) * std::size_t(channels);
            const int32_t count = end - x;
            switch (channels) {
            case 1: {
                uint32_t a = 0;
                for (int32_t i = 0; i < count; ++i)
                    a += in[i];
                s[0] += a;
                break;
            }
            case 3: {
                uint32_t a = 0, b = 0, c = 0;
                for (int32_t i = 0; i < count; ++i, in += 3) {
                    a += in[0];
                    b += in[1];
                    c += in[2];
                }
                s[0] += a;
                s[1] += b;
                s[2] += c;
                break;
            }
            case 4: {
                uint32_t a = 0, b = 0, c = 0, d = 0;
                for (int32_t i = 0; i < count; ++i, in += 4) {
                    a += in[0];
                    b += in[1];
                    c += in[2];
                    d += in[3];
                }
                s[0] += a;
                s[1] += b;
                s[2] += c;
                s[3] += d;
                break;
            }
            default:
                for (int32_t i = 0; i < count; ++i)
                    for (int32_t c = 0; c < channels; ++c)
                        s[c] += *in++;
                break;
            }
            x = end;
        }
        return;
    }
    // Colours weighed by their opacity, so that what cannot be seen adds nothing.
    uint32_t* opacitySums = FOpacitySums.data();
    for (int32_t block = 0, x = 0; block < FOutWidth; ++block) {
        uint32_t* s = sums + std::size_t(block) * std::size_t(channels);
        const int32_t end = std::min(x + fx, width);
        const uint8_t* in = samples + std::size_t(x) * std::size_t(channels);
        uint32_t total = 0;
        switch (channels) {
        case 3: {
            uint32_t a = 0, b = 0, c = 0;
            for (int32_t i = x; i < end; ++i, in += 3) {
                // At most 256 x 256 samples of 255 x 255 each sum to 4,261,478,400, which still
                // fits in 32 bits.
                const uint32_t w = opacity[i];
                a += in[0] * w;
                b += in[1] * w;
                c += in[2] * w;
                total += w;
            }
            s[0] += a;
            s[1] += b;
            s[2] += c;
            break;
        }
        case 4: {
            uint32_t a = 0, b = 0, c = 0, d = 0;
            for (int32_t i = x; i < end; ++i, in += 4) {
                const uint32_t w = opacity[i];
                a += in[0] * w;
                b += in[1] * w;
                c += in[2] * w;
                d += in[3] * w;
                total += w;
            }
            s[0] += a;
            s[1] += b;
            s[2] += c;
            s[3] += d;
            break;
        }
        default:
            for (int32_t i = x; i < end; ++i) {
                const uint32_t w = opacity[i];
                for (int32_t c = 0; c < channels; ++c)
                    s[c] += uint32_t(*in++) * w;
                total += w;
            }
            break;
        }
        // The opacity total for each block becomes both the divisor for its weighted colours and
        // the sum behind its averaged opacity.
        opacitySums[block] += total;
        x = end;
    }
}

void TPDFPictureRows::Emit()
{
    const int32_t width = FFormat.Width, fx = FReduction.FactorX;
    const std::size_t channels = std::size_t(FFormat.Channels);
    const bool weighted = FFormat.Opacity;
    for (int32_t block = 0; block < FOutWidth; ++block) {
        // Samples in the block: for width 10, fx 4 and 3 rows gathered, block 2 counts min(4, 2) x
        // 3 = 6.
        const uint32_t count = uint32_t(std::min(fx, width - block * fx)) * uint32_t(FBlockRows);
        uint32_t* s = FSums.data() + std::size_t(block) * channels;
        uint8_t* out = FAveraged.data() + std::size_t(block) * channels;
        if (weighted) {
            const uint32_t total = FOpacitySums[std::size_t(block)];
            // Opacity is averaged over every sample in the block, while the colours below are
            // divided by the opacity total, so fully transparent samples do not darken the colour.
            FAveragedOpacity[std::size_t(block)] = uint8_t((total + count / 2) / count);
            for (std::size_t c = 0; c < channels; ++c)
                out[c] = total ? uint8_t((uint64_t(s[c]) + total / 2) / total) : 0;
            FOpacitySums[std::size_t(block)] = 0;
        } else {
            for (std::size_t c = 0; c < channels; ++c)
                out[c] = uint8_t((s[c] + count / 2) / count);
        }
        // The sums are cleared after each block row so the next block row starts from zero; the
        // opacity sums were cleared above.
        std::fill_n(s, channels, 0u);
    }
    FBlockRows = 0;
    Output(FAveraged.data(), weighted ? FAveragedOpacity.data() : nullptr);
}

void TPDFPictureRows::Output(const uint8_t* samples, const uint8_t* opacity)
{
    uint8_t* out = OutRow(FRowsOut);
    ++FRowsOut;
    const std::size_t width = std::size_t(FOutWidth);
    if (FKind != TPDFRowPictureKind::Colour) {
        // Opacity and coverage rows are one byte per pixel and need no conversion.
        if (samples != out)
            std::memcpy(out, samples, width);
        return;
    }
    auto* pixels = reinterpret_cast<uint32_t*>(out);
    // Without a converter, the samples are expected to be RGB32 pixels already, four bytes each.
    if (FConverter)
        FConverter->Convert(samples, pixels, FOutWidth);
    else if (samples != out)
        std::memcpy(out, samples, width * 4);
    if (opacity)
        for (std::size_t x = 0; x < width; ++x)
            pixels[x] = qPremultiply((pixels[x] & 0xffffffu) | uint32_t(opacity[x]) << 24);
}

// ---------------------------------------------------------------- packed rows

TPDFPackedRows::TPDFPackedRows(TPDFByteSource& source, std::size_t rowBytes) : FSource(&source), FRowBytes(rowBytes)
{
}

const uint8_t* TPDFPackedRows::Next()
{
    // The row is allocated on the first call; a failed allocation gives null instead of throwing.
    if (FRow.size() != FRowBytes) {
        try {
            FRow.assign(FRowBytes, 0);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    if (FShort) {
        // Past the data: zeros, which the row already holds after its first such row.
        if (FFilled > 0)
            std::memset(FRow.data(), 0, FFilled);
        FFilled = 0;
        return FRow.data();
    }
    const std::size_t got = FSource->Read(FRow.data(), FRowBytes);
    // A short read marks the end of the data: the rest of this row is zeroed, and every later row
    // takes the branch above.
    if (got < FRowBytes) {
        FShort = true;
        std::memset(FRow.data() + got, 0, FRowBytes - got);
    }
    // Records how much of the row holds data, so that the next short row clears only those bytes.
    FFilled = got;
    return FRow.data();
}

// ---------------------------------------------------------------- sample rows

namespace {

inline uint32_t ReadSample(const uint8_t* row, uint64_t bitOffset, int32_t bits)
{
    switch (bits) {
    case 8:
        // Samples of 8 and 16 bits start on a byte; 16-bit samples are big-endian.
        return row[bitOffset >> 3];
    case 16:
        return uint32_t(row[bitOffset >> 3]) << 8 | row[(bitOffset >> 3) + 1];
    default:
        // Smaller samples are read from inside one byte, most significant bits first: with 2 bits
        // at bit offset 6, byte 0 is shifted by 0 and masked with 3.
        return uint32_t(row[bitOffset >> 3] >> (8 - int(bitOffset & 7) - bits)) & ((1u << bits) - 1);
    }
}

// A 16-bit sample rounded to 8 bits.
inline uint8_t Round16(uint32_t v)
{
    // Rounds to the nearest byte: 65535 gives 255, and 32896 gives 128.
    return uint8_t((v * 255 + 32767) / 65535);
}

// Samples of up to 8 bits scaled to bytes (exactly, as 255 is a multiple of
// each maximum), 16 bits rounded.
class TScaledRows final : public TPDFSampleRows {
public:
    explicit TScaledRows(const TPDFSampleLayout& layout) : TPDFSampleRows(layout)
    {
        FColours = layout.Components - (layout.AlphaLast ? 1 : 0);
        // A lookup from each raw value to a byte: with 2 bits, a max of 3 maps 2 to 170.
        if (layout.Bits < 8) {
            const uint32_t max = (1u << layout.Bits) - 1;
            for (uint32_t s = 0; s <= max; ++s)
                FScale[s] = uint8_t(s * 255 / max);
        }
    }
    int32_t Channels() const override { return FColours; }
    const uint8_t* Unpack(const uint8_t* row, int32_t step, int32_t count, uint8_t* out,
                          uint8_t* opacity) const override
    {
        // Opacity is read from the raw packed row before the colours, whether or not the colour
        // bytes are copied.
        if (HasOpacity())
            for (int32_t x = 0; x < count; ++x)
                opacity[x] = OpacityOf(row, int64_t(x) * step);
        const int32_t n = FLayout.Components, colours = FColours, bits = FLayout.Bits;
        if (bits == 8) {
            // Returns the packed row itself when every pixel is wanted and there is no alpha byte
            // to drop, so out goes unused.
            if (step == 1 && n == colours)
                return row;
            // The colour bytes of each step-th pixel are copied, leaving out any trailing alpha
            // byte.
            for (int32_t x = 0; x < count; ++x) {
                const uint8_t* in = row + std::size_t(x) * std::size_t(step) * std::size_t(n);
                std::memcpy(out + std::size_t(x) * std::size_t(colours), in, std::size_t(colours));
            }
            return out;
        }
        for (int32_t x = 0; x < count; ++x) {
            uint8_t* o = out + std::size_t(x) * std::size_t(colours);
            for (int32_t c = 0; c < colours; ++c) {
                const uint32_t v = Raw(row, int64_t(x) * step, c);
                o[c] = bits == 16 ? Round16(v) : FScale[v];
            }
        }
        return out;
    }

private:
    int32_t FColours = 1;
    uint8_t FScale[256] = {};
};

// One colour component through a table of bytes or of pixels.
template <class TEntry> class TTableRows final : public TPDFSampleRows {
public:
    TTableRows(const TPDFSampleLayout& layout, std::vector<TEntry> table)
        : TPDFSampleRows(layout), FTable(std::move(table))
    {
        // The table is padded to 256 entries with its last entry (or a zero entry when empty), so
        // any byte used as an index stays in range.
        FTable.resize(256, FTable.empty() ? TEntry() : FTable.back());
    }
    // One byte per pixel for opacity or coverage tables, four for RGB32 pixel tables.
    int32_t Channels() const override { return int32_t(sizeof(TEntry)); }
    const uint8_t* Unpack(const uint8_t* row, int32_t step, int32_t count, uint8_t* out,
                          uint8_t* opacity) const override
    {
        if (HasOpacity())
            for (int32_t x = 0; x < count; ++x)
                opacity[x] = OpacityOf(row, int64_t(x) * step);
        auto* entries = reinterpret_cast<TEntry*>(out);
        const TEntry* table = FTable.data();
        const int32_t n = FLayout.Components, bits = FLayout.Bits;
        // Only component 0 is looked up; any other components of a pixel are skipped by the
        // stride.
        if (bits == 8) {
            const std::size_t stride = std::size_t(step) * std::size_t(n);
            for (int32_t x = 0; x < count; ++x)
                entries[x] = table[row[std::size_t(x) * stride]];
        } else if (bits == 16) {
            for (int32_t x = 0; x < count; ++x)
                entries[x] = table[Round16(Raw(row, int64_t(x) * step, 0))];
        } else {
            for (int32_t x = 0; x < count; ++x)
                entries[x] = table[Raw(row, int64_t(x) * step, 0)];
        }
        return out;
    }

private:
    std::vector<TEntry> FTable;
};

} // namespace

std::unique_ptr<TPDFSampleRows> TPDFSampleRows::Scaled(const TPDFSampleLayout& layout)
{
    return std::make_unique<TScaledRows>(layout);
}

std::unique_ptr<TPDFSampleRows> TPDFSampleRows::ThroughBytes(const TPDFSampleLayout& layout, std::vector<uint8_t> table)
{
    return std::make_unique<TTableRows<uint8_t>>(layout, std::move(table));
}

std::unique_ptr<TPDFSampleRows> TPDFSampleRows::ThroughPixels(const TPDFSampleLayout& layout,
                                                              std::vector<uint32_t> table)
{
    return std::make_unique<TTableRows<uint32_t>>(layout, std::move(table));
}

uint32_t TPDFSampleRows::Raw(const uint8_t* row, int64_t x, int32_t c) const
{
    // Bit position of a component: for x 3, 3 components, c 1 and 4 bits, (9 + 1) x 4 = 40, the
    // high nibble of byte 5.
    const uint64_t bit = (uint64_t(x) * uint64_t(FLayout.Components) + uint64_t(c)) * uint64_t(FLayout.Bits);
    return ReadSample(row, bit, FLayout.Bits);
}

uint8_t TPDFSampleRows::OpacityOf(const uint8_t* row, int64_t x) const
{
    const int32_t colours = FLayout.Components - (FLayout.AlphaLast ? 1 : 0);
    // An alpha channel that is used overrides any colour key; its raw value is scaled to 0 to 255.
    if (FLayout.UseAlpha && FLayout.AlphaLast) {
        const uint32_t max = (uint32_t(1) << FLayout.Bits) - 1;
        return uint8_t(Raw(row, x, colours) * 255 / max);
    }
    // A key needs a low and high pair for each colour; a shorter key leaves every pixel opaque.
    if (FLayout.ColorKey.size() < std::size_t(2 * colours))
        return 255;
    for (int32_t c = 0; c < colours; ++c) {
        const uint32_t s = Raw(row, x, c);
        // A pixel is transparent only when each of its colour components lies within its range;
        // one component outside is enough to make it opaque.
        if (s < FLayout.ColorKey[std::size_t(2 * c)] || s > FLayout.ColorKey[std::size_t(2 * c + 1)])
            return 255;
    }
    return 0;
}

} // namespace pw::pdf
