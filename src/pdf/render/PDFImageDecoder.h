#pragma once

// One PDF image (an image XObject or an inline image) turned into a picture
// that the canvas draws and scales: the filter chain up to the image codec,
// the codec (DCT, JPX, CCITT fax, JBIG2) from the one filter-name table, then
// rows of samples (streamed from the filters where there is no codec)
// reduced to the drawn size and converted a row at a time (PDFImageRows.h),
// and the mask (stencil, /Mask stream, colour key or /SMask) as the
// picture's alpha, reduced in step with the picture where it can be.
// Damage and refusals are warnings of the job with the image's object number;
// an image that cannot be decoded draws nothing.

#include "pdf/document/PDFMatrix.h"
#include "pdf/render/LeafPDFColorManagement.h"
#include "pdf/render/PDFImageRows.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pw::pdf {

class TPDFByteSource;
class TPDFColorSpaceResolver;
class TPDFContext;
class TPDFDictionary;
class TPDFGenericCanvas;
class TPDFStream;
struct TPDFJPEGSamples;

// Decoded samples as the codecs deliver them: rows of RowBytes(), the first
// sample in the most significant bits of a row's first byte.
struct TPDFImageSamples {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Components = 0;
    int32_t BitsPerComponent = 0;
    // The last component is opacity, not colour.
    bool Alpha = false;
    // The codec has filled the plane's picture itself; Data is empty.
    bool Pictured = false;
    std::string Data;
    // Samples read from the filters as they decode, in place of Data.
    std::unique_ptr<TPDFByteSource> Stream;

    // 0 when the row's size does not fit the address space.
    std::size_t RowBytes() const;
};

// The drawn size of the unit square under a matrix (image space to device pixels).
TPDFDrawnSize DrawnSizeOf(const TPDFMatrix& matrix);

class TPDFImageDecoder {
public:
    // The manager is the renderer's (not owned); none gives the decoder its own.
    explicit TPDFImageDecoder(TPDFContext& context, TPDFSimpleColorManager* manager = nullptr);
    // Colour spaces come from the render's resolver (not owned, used only
    // while loading), which makes each space and ICC transform once for all
    // the render's images.
    TPDFImageDecoder(TPDFContext& context, TPDFColorSpaceResolver& resolver);
    ~TPDFImageDecoder();
    TPDFImageDecoder(const TPDFImageDecoder&) = delete;
    TPDFImageDecoder& operator=(const TPDFImageDecoder&) = delete;

    // An image XObject; resources give named colour spaces. False when
    // nothing can be drawn. An image drawn smaller than its pixels is
    // decoded no larger than drawn needs: a JPEG by the codec's 1/2, 1/4 or
    // 1/8, a JPEG 2000 one at the lowest resolution level that covers the
    // drawn size, samples without a codec averaged over whole blocks as their
    // rows arrive.
    bool LoadFromStream(const TPDFStream& stream, const TPDFDictionary* resources = nullptr, TPDFDrawnSize drawn = {});
    // An inline image: its dictionary as read between BI and ID (abbreviated
    // keys, names and filters allowed) and its data between ID and EI.
    bool LoadInlineImage(const TPDFDictionary& dictionary, std::string_view data,
                         const TPDFDictionary* resources = nullptr, TPDFDrawnSize drawn = {});

    bool Ready() const { return !FPicture.isNull(); }
    // A stencil mask (/ImageMask): Picture() is its coverage, opaque where
    // the fill colour goes (Format_Mono, or Format_Alpha8 from a codec of
    // more than one bit).
    bool IsStencil() const { return FStencil; }
    // RGB32, ARGB32 premultiplied when the image has a mask, or Format_Mono
    // with two colours for an image of one 1-bit component, which is capped
    // by its bytes rather than its pixels.
    const QImage& Picture() const { return FPicture; }
    // The stencil's coverage in the fill colour; Picture() for other images.
    QImage StencilPicture(TColor fill) const;
    // Draws into the unit square under matrix (image space to device pixels).
    void Draw(TPDFGenericCanvas& canvas, const TPDFMatrix& matrix, TColor fill) const;

    // A large JPEG image (no mask, the codec its only filter) drawn upright or
    // turned by a quarter, with its rows on whole device pixels every few
    // rows, is drawn straight from the codec in bands of rows: no whole
    // picture is held. False, having drawn nothing, where the image or the
    // matrix does not qualify; pixels gets the pixels decoded.
    bool DrawJPEGInBands(TPDFGenericCanvas& canvas, const TPDFStream& stream, const TPDFDictionary* resources,
                         const TPDFMatrix& matrix, uint64_t& pixels);

    // The size the image declares; the picture is smaller when it was reduced to the pixel cap.
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Reduced() const { return FReduced; }
    // The codec's reduction for the size the picture was loaded to be drawn
    // at (1, 2, 4 or 8; JPEG 2000's levels halve further), and whether the
    // picture has the pixels that a draw of the given size needs.
    int32_t CodecScale() const { return FCodecScale; }
    // The picture was made smaller than the image for the size it is drawn at.
    bool DrawnScaled() const { return FDrawnScaled; }
    bool Serves(TPDFDrawnSize drawn) const;
    TPDFDrawnSize DrawnFor() const { return FDrawn; }
    // Bytes the picture holds, for a renderer's cache.
    std::size_t DataSize() const { return std::size_t(FPicture.sizeInBytes()); }
    // Samples that the last load went through, picture and mask, however
    // small the picture: the work a render's budget counts.
    uint64_t DecodedPixels() const { return FDecodedPixels; }

private:
    enum class TRole : uint8_t { Image, Stencil, SoftMask };
    struct TPlane;
    struct TJPEGSink;

    bool Load(const TPDFDictionary& dictionary, std::string_view raw, bool inlineImage, int64_t objectNumber,
              const TPDFDictionary* resources);
    bool DecodePlane(const TPDFDictionary& dictionary, std::string_view raw, bool inlineImage, int64_t objectNumber,
                     const TPDFDictionary* resources, TRole role, TPlane& plane);
    bool DecodeSamples(const TPDFDictionary& dictionary, std::string_view raw, bool inlineImage, int64_t objectNumber,
                       TPlane& plane, TPDFImageSamples& samples);
    bool DecodeRows(TPlane& plane, TPDFImageSamples& samples, int64_t objectNumber);
    bool DecodeBilevel(TPlane& plane, TPDFImageSamples& samples, TPDFByteSource& source, uint64_t step,
                       int64_t objectNumber);
    std::unique_ptr<TPDFSampleRows> MaskRows(const TPDFStream& mask, bool soft, int32_t width, int32_t height,
                                             std::unique_ptr<TPDFByteSource>& source, std::size_t& rowBytes,
                                             int64_t objectNumber);
    bool DecodeJPEG(std::string_view bytes, const TPDFDictionary* parms, int64_t objectNumber, TPlane& plane,
                    TPDFImageSamples& samples);
    bool MatchSpace(TPlane& plane, int colours, int64_t objectNumber);
    static bool PlainDeviceSpace(const TPlane& plane);
    void NoteScale(const TPDFJPEGSamples& layout, TPlane& plane);
    void ApplyMask(const QImage& mask, bool smooth);

    TPDFContext* FContext;
    std::unique_ptr<TPDFColorSpaceResolver> FOwnResolver;
    TPDFColorSpaceResolver* FResolver;
    QImage FPicture;
    bool FStencil = false;
    bool FReduced = false;
    int32_t FCodecScale = 1;
    bool FDrawnScaled = false;
    bool FScaledX = false;
    bool FScaledY = false;
    uint64_t FDecodedPixels = 0;
    TPDFDrawnSize FDrawn;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    // The picture as last drawn reduced, kept for the next draws at that size;
    // a decoder is drawn by one thread at a time.
    struct TReducedPicture {
        int FactorX = 0, FactorY = 0;
        TColor Fill = 0;
        QImage Picture;
    };
    mutable TReducedPicture FReducedPicture;
};

// The inline-image entry for content-stream readers: the image's dictionary
// and its data bytes; none when nothing can be drawn.
std::unique_ptr<TPDFImageDecoder> DecodeInlineImage(TPDFContext& context, const TPDFDictionary& dictionary,
                                                    std::string_view data, const TPDFDictionary* resources = nullptr,
                                                    TPDFSimpleColorManager* manager = nullptr);
// The same with the render's resolver.
std::unique_ptr<TPDFImageDecoder> DecodeInlineImage(TPDFContext& context, const TPDFDictionary& dictionary,
                                                    std::string_view data, const TPDFDictionary* resources,
                                                    TPDFColorSpaceResolver& resolver, TPDFDrawnSize drawn = {});

} // namespace pw::pdf
