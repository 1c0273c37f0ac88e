#pragma once

// The PDF library's JPEG picture: it writes rendered pages as baseline JFIF
// files and decodes the CMYK JPEG images of PDF files, both through
// libjpeg-turbo. Compressed bytes and the decoded bitmap are made lazily
// from each other; pictures assigned from one another share the bytes.

#include "pdf/render/LeafPDFColorManagement.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pw::pdf {

class TPDFContext;

// One compressed image, shared by every picture assigned from another.
struct TJPEGData {
    std::string Bytes;
    int32_t Width = 0;
    int32_t Height = 0;
    // The stored file has one component.
    bool Grayscale = false;
};

// The settings every new picture starts from.
struct TPDFJPEGDefaults {
    int Quality = 90;
    bool Grayscale = false;
    bool Smoothing = true;
};
inline constexpr TPDFJPEGDefaults JPEGDefaults{};
// The page output's quality unless the caller sets another.
inline constexpr int PageJPEGQuality = 75;
// More scans than this is no real progressive file but a way to burn time.
inline constexpr int MaxJPEGScans = 500;

class TPDFJPEGImage {
public:
    // Warnings about damaged files and the picture size limit come from the job.
    explicit TPDFJPEGImage(TPDFContext& context);
    ~TPDFJPEGImage();
    TPDFJPEGImage(const TPDFJPEGImage&) = delete;
    TPDFJPEGImage& operator=(const TPDFJPEGImage&) = delete;

    // Shares the source's bytes and copies its decoded bitmap, if any.
    void Assign(const TPDFJPEGImage& source);
    // Keeps a copy of the bitmap; compression waits until the bytes are asked for.
    void Assign(const QImage& bitmap);
    // The decoded bitmap (24-bit colour in RGB32, or 8-bit grey), decoding first when needed.
    void AssignTo(QImage& destination);

    void LoadFromStream(std::string_view bytes);
    // Appends the compressed bytes, compressing first when there are none.
    void SaveToStream(std::string& out);
    // The persisted form: a 32-bit little-endian byte count, then the bytes.
    void ReadData(std::string_view persisted);
    void WriteData(std::string& out) const;

    bool Equals(const TPDFJPEGImage& other) const;
    bool GetEmpty() const;
    int GetWidth() const;
    int GetHeight() const;

    // A manager of the caller's, not owned; a null one is ignored.
    void SetColorManager(TPDFColorManager* manager);
    // CMYK samples count as ink as stored (not inverted); decodes at once.
    void DecodeDirectCMYK();
    const QImage& GetBitmap();
    void Compress();

    int Quality() const { return FQuality; }
    void SetQuality(int quality) { FQuality = quality < 1 ? 1 : (quality > 100 ? 100 : quality); }
    bool Grayscale() const { return FGrayscale; }
    void SetGrayscale(bool grayscale) { FGrayscale = grayscale; }
    bool Smoothing() const { return FSmoothing; }
    void SetSmoothing(bool smoothing) { FSmoothing = smoothing; }
    // The last file read has more than one scan.
    bool Progressive() const { return FProgressive; }
    bool DirectCMYK() const { return FDirectCMYK; }
    // The shared bytes, for callers that check sharing.
    const TJPEGData* Data() const { return FData.get(); }

private:
    void Decode();

    TPDFContext* FContext;
    std::shared_ptr<TJPEGData> FData;
    QImage FBitmap;
    bool FHasBitmap = false;
    bool FSmoothing = JPEGDefaults.Smoothing;
    bool FGrayscale = JPEGDefaults.Grayscale;
    int FQuality = JPEGDefaults.Quality;
    bool FProgressive = false;
    bool FDirectCMYK = false;
    std::unique_ptr<TPDFSimpleColorManager> FOwnManager;
    TPDFColorManager* FManager;
};

// The layout of a JPEG image inside a PDF as the renderer decodes it: 1, 3
// (RGB once the YCbCr transform is undone) or 4 components (CMYK as stored,
// not inverted) of 8 bits, or RGB32 pixels where they were asked for.
struct TPDFJPEGSamples {
    int32_t Width = 0;
    int32_t Height = 0;
    // Bytes a pixel of a row: the components, or 4 for pixels.
    int32_t Components = 0;
    // The file's components (1, 3 or 4).
    int32_t FileComponents = 0;
    // Rows are RGB32 pixels (0xffRRGGBB) rather than samples.
    bool Pixels = false;
    // The file's own size; Width and Height are smaller when it was reduced.
    int32_t FileWidth = 0;
    int32_t FileHeight = 0;
    // The decoder's own reduction (1, 2, 4 or 8).
    int32_t Scale = 1;
};

// What the renderer asks of a JPEG decode.
struct TPDFJPEGDecodeOptions {
    uint64_t MaxPixels = 0;
    // -1 as the file says, 0 none, 1 YCbCr or YCCK.
    int ColorTransform = -1;
    // The device pixels the picture is drawn over along its width and
    // height: the decoder's own reduction stops where a smaller one would
    // give fewer. 0 decodes at full size.
    int32_t DrawnWidth = 0;
    int32_t DrawnHeight = 0;
    // Files of 1 or 3 components are delivered as RGB32 pixels.
    bool Pixels = false;
};

// Where decoded rows go. Begin learns the layout before the first row;
// Row(y) gives room for row y (Width x Components bytes) and Done(y) takes
// it once filled; false from either stops the decode.
class TPDFJPEGRowSink {
public:
    virtual ~TPDFJPEGRowSink() = default;
    virtual bool Begin(const TPDFJPEGSamples& layout) = 0;
    virtual unsigned char* Row(int32_t y) = 0;
    virtual bool Done(int32_t y) = 0;
};

// Decodes within MaxPixels: a larger picture is scaled down by the decoder
// (to 1/2 ... 1/8) and, when that is not enough, only every n-th row and
// column is kept. The rows go to the sink in order; the number of rows
// delivered comes back in rows. False, with a warning naming objectNumber,
// when nothing decoded; rows that a damaged file never delivers are not
// given to the sink.
bool DecodeJPEGRows(TPDFContext& context, std::string_view bytes, const TPDFJPEGDecodeOptions& options,
                    TPDFJPEGRowSink& sink, int32_t& rows, int64_t objectNumber = -1);
// The reduction (1, 2, 4 or 8) that keeps a picture of width x height at
// least drawnWidth x drawnHeight; 1 when either drawn size is 0.
int32_t JPEGScaleForDrawing(int64_t width, int64_t height, int64_t drawnWidth, int64_t drawnHeight);

// The page output: the bitmap as a baseline JFIF file at the given quality.
std::string EncodePageJPEG(TPDFContext& context, const QImage& page, int quality = PageJPEGQuality);

} // namespace pw::pdf
