#pragma once

// The rows of a picture on their way from the codec to the picture that is
// drawn. Rows of samples as PDF packs them (1 to 16 bits) are made bytes
// (TPDFSampleRows), rows of bytes are averaged over whole blocks as they
// arrive and converted a reduced row at a time into the picture
// (TPDFPictureRows), with the opacity of a mask, a colour key or an alpha
// channel carried in step beside them. The JPEG decoder's rows and the
// samples of every other filter come this way, so that a picture drawn
// smaller than its pixels is never held at full size.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pw::pdf {

class TPDFByteRowConverter;
class TPDFByteSource;

// The device pixels a picture is drawn over along its own width and height;
// 0 asks for the whole picture.
struct TPDFDrawnSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

// Whole factors by which columns and rows are averaged: each pixel of the
// picture the average of a block of FactorX x FactorY samples (fewer at
// the right and bottom edges).
struct TPDFRowReduction {
    int32_t FactorX = 1;
    int32_t FactorY = 1;
    bool Reduces() const { return FactorX > 1 || FactorY > 1; }
};

// Blocks are at most this many samples along each axis, which keeps the
// sums of a block within 32 bits.
inline constexpr int32_t MaxRowReduction = 256;

// The largest factors that keep a picture of width x height at least as
// large as drawn; none for a draw of size 0.
TPDFRowReduction ReductionForDrawing(int64_t width, int64_t height, TPDFDrawnSize drawn);

// What a picture made of rows holds.
enum class TPDFRowPictureKind : uint8_t {
    // RGB32, or ARGB32 premultiplied where the rows carry opacity.
    Colour,
    // Grayscale8: a soft mask's opacity.
    Opacity,
    // Alpha8: a stencil's coverage.
    Coverage,
};

// The rows that come in: Width x Height of Channels bytes a pixel, samples
// for the converter or, without one, RGB32 pixels (Channels 4) or the
// bytes of an opacity or coverage plane (Channels 1); with Opacity, a byte
// a pixel of opacity beside each row, which weighs the colours it averages.
struct TPDFRowFormat {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Channels = 1;
    bool Opacity = false;
};

class TPDFPictureRows {
public:
    TPDFPictureRows();
    ~TPDFPictureRows();
    TPDFPictureRows(const TPDFPictureRows&) = delete;
    TPDFPictureRows& operator=(const TPDFPictureRows&) = delete;

    // The converter (not owned) makes pixels of averaged samples. band > 0
    // holds that many reduced rows at a time in the picture (the caller
    // takes each band before the next row). False when there is no room
    // for the picture.
    bool Begin(const TPDFRowFormat& format, TPDFRowPictureKind kind, TPDFRowReduction reduction,
               TPDFByteRowConverter* converter, int32_t band = 0);

    // Room for the next row's samples (Width x Channels bytes): in the
    // picture itself where it can be converted there.
    uint8_t* Room();
    // Takes the next row; samples may be Room() or memory of the caller's,
    // opacity a byte a pixel when the format has it. Exceptions of the
    // converter pass through.
    void Push(const uint8_t* samples, const uint8_t* opacity = nullptr);
    // Rows pushed so far, and reduced rows made.
    int32_t RowsIn() const { return FRowsIn; }
    int32_t RowsOut() const { return FRowsOut; }

    int32_t Width() const { return FOutWidth; }
    int32_t Height() const { return FOutHeight; }
    const TPDFRowFormat& Format() const { return FFormat; }
    QImage& Picture() { return FPicture; }

private:
    uint8_t* OutRow(int32_t y);
    void Accumulate(const uint8_t* samples, const uint8_t* opacity);
    void Emit();
    void Output(const uint8_t* samples, const uint8_t* opacity);

    TPDFRowFormat FFormat;
    TPDFRowPictureKind FKind = TPDFRowPictureKind::Colour;
    TPDFRowReduction FReduction;
    TPDFByteRowConverter* FConverter = nullptr;
    int32_t FBand = 0;
    int32_t FOutWidth = 0;
    int32_t FOutHeight = 0;
    int32_t FRowsIn = 0;
    int32_t FRowsOut = 0;
    QImage FPicture;
    uchar* FBits = nullptr;
    std::size_t FStride = 0;
    // A row of samples before conversion, and the averaged row and its opacity.
    std::vector<uint8_t> FScratch;
    std::vector<uint8_t> FAveraged;
    std::vector<uint8_t> FAveragedOpacity;
    // Sums of the block row being gathered: samples (weighted by opacity
    // when there is one) and opacity.
    std::vector<uint32_t> FSums;
    std::vector<uint32_t> FOpacitySums;
    int32_t FBlockRows = 0;
};

// Rows of packed samples read from a source: RowBytes() each, the bytes of
// a row cut short and the rows past the data read as zero.
class TPDFPackedRows {
public:
    TPDFPackedRows(TPDFByteSource& source, std::size_t rowBytes);
    // The next row; null only when there is no memory for it.
    const uint8_t* Next();
    // The data ended before the rows asked for.
    bool Short() const { return FShort; }
    std::size_t RowBytes() const { return FRowBytes; }

private:
    TPDFByteSource* FSource;
    std::size_t FRowBytes;
    std::vector<uint8_t> FRow;
    // The bytes of the row that hold data from the source; the rest are zero.
    std::size_t FFilled = 0;
    bool FShort = false;
};

// How packed samples become the bytes that TPDFPictureRows takes.
struct TPDFSampleLayout {
    int32_t Width = 0;
    // Components in the data: the colours, and an opacity channel last with AlphaLast.
    int32_t Components = 1;
    int32_t Bits = 8;
    bool AlphaLast = false;
    // The alpha channel is the pixels' opacity (else it is dropped, and a colour key is).
    bool UseAlpha = false;
    // Raw sample ranges (two numbers a colour component) that make a pixel transparent.
    std::vector<uint32_t> ColorKey;
};

class TPDFSampleRows {
public:
    // The samples made bytes of 0 to 255 (16 bits rounded to 8), for a converter of 8-bit samples.
    static std::unique_ptr<TPDFSampleRows> Scaled(const TPDFSampleLayout& layout);
    // One colour component to the bytes (opacity or coverage) or the RGB32
    // pixels of a table: table[s] for sample s of up to 8 bits, and for 16
    // bits table[s8] of the sample rounded to 8 bits.
    static std::unique_ptr<TPDFSampleRows> ThroughBytes(const TPDFSampleLayout& layout, std::vector<uint8_t> table);
    static std::unique_ptr<TPDFSampleRows> ThroughPixels(const TPDFSampleLayout& layout, std::vector<uint32_t> table);

    virtual ~TPDFSampleRows() = default;
    // Bytes a pixel of what Unpack writes.
    virtual int32_t Channels() const = 0;
    // Whether Unpack writes opacity (a colour key, or an alpha channel).
    bool HasOpacity() const { return FLayout.UseAlpha || !FLayout.ColorKey.empty(); }
    // count pixels from columns 0, step, 2 x step ... of a packed row, into
    // out (Channels() bytes a pixel) and, with HasOpacity, into opacity.
    // A row of 8-bit samples that needs no change is not copied: the
    // pointer returned is where the pixel bytes are.
    virtual const uint8_t* Unpack(const uint8_t* row, int32_t step, int32_t count, uint8_t* out,
                                  uint8_t* opacity) const = 0;

protected:
    explicit TPDFSampleRows(const TPDFSampleLayout& layout) : FLayout(layout) {}
    // Sample c of pixel x, raw.
    uint32_t Raw(const uint8_t* row, int64_t x, int32_t c) const;
    // The opacity of a pixel: its alpha channel scaled to a byte where it is
    // used, else 0 where its raw colours fall in the key, else 255.
    uint8_t OpacityOf(const uint8_t* row, int64_t x) const;

    TPDFSampleLayout FLayout;
};

} // namespace pw::pdf
