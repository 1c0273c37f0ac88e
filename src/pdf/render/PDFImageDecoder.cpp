/*
 * Decodes PDF image XObjects and inline images into QImage pictures and draws them on a canvas.
 * Load resets the decoder and decodes the image plane through DecodePlane. DecodeSamples either
 * runs an image codec (DCT, JPX, CCITT fax, JBIG2) or opens a filter stream, and DecodeRows or
 * DecodeBilevel then unpacks the samples into a picture, averaged for the drawn size or thinned to
 * the pixel cap. A /SMask or /Mask of the image's size is unpacked row by row with the image where
 * its filters allow; otherwise it is decoded as its own plane and merged by ApplyMask. Draw keeps
 * a block-averaged or fill-coloured picture in FReducedPicture between draws, and DrawJPEGInBands
 * draws large, straight JPEG images one band of rows at a time.
 */
#include "pdf/render/PDFImageDecoder.h"

#include "pdf/codecs/CodecLimits.h"
#include "pdf/codecs/LeafPDFCCITT.h"
#include "pdf/codecs/LeafPDFJBIG2.h"
#include "pdf/codecs/LeafPDFJpeg2000Bitmap.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFFilterStream.h"
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/document/PDFInlineImage.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/render/LeafPDFJPEG.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFImageScaling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace pw::pdf {

namespace {

// Products of sizes that come from a file, checked before anything is allocated.
bool Multiply(uint64_t a, uint64_t b, uint64_t& product)
{
    // __builtin_mul_overflow is a GCC and Clang builtin that reports a wrapped product; the result
    // is inverted so that true means the product fits in 64 bits.
    return !__builtin_mul_overflow(a, b, &product);
}

// An object that is not numeric gives the caller's fallback, so a missing /Width can read as 0.
int64_t IntegerValue(TPDFObject* object, int64_t otherwise)
{
    auto* number = PDFCast<TPDFNumeric>(object);
    return number ? number->GetInt64() : otherwise;
}

bool BooleanValue(TPDFObject* object)
{
    auto* value = PDFCast<TPDFBoolean>(object);
    return value && value->GetValue();
}

// An object that is not an array gives an empty vector. Indirect items are resolved, and items
// that are not numbers, or are NaN or infinite, become 0. The array thus keeps its length, and
// later pairs stay in their places.
std::vector<double> NumberArray(TPDFObject* object)
{
    std::vector<double> numbers;
    if (auto* array = PDFCast<TPDFArray>(object))
        for (int i = 0; i < array->Count(); ++i) {
            TPDFObject* item = array->GetItem(i);
            if (auto* reference = PDFCast<TPDFIndRef>(item))
                item = reference->Resolve();
            auto* number = PDFCast<TPDFNumeric>(item);
            numbers.push_back(number && std::isfinite(number->GetValue()) ? number->GetValue() : 0.0);
        }
    return numbers;
}

const TPDFDictionary* ParmsOf(const TPDFFilterStep& step)
{
    return step.Parms;
}

// A missing parameters dictionary, or an entry that is not numeric, gives the fallback.
int64_t ParmInteger(const TPDFDictionary* parms, std::string_view key, int64_t otherwise)
{
    return parms ? IntegerValue(parms->GetValue(key, true), otherwise) : otherwise;
}

// Unlike BooleanValue, a missing or non-boolean entry gives the caller's default, so that a flag
// such as EndOfBlock can default to true.
bool ParmBoolean(const TPDFDictionary* parms, std::string_view key, bool otherwise)
{
    auto* value = parms ? PDFCast<TPDFBoolean>(parms->GetValue(key, true)) : nullptr;
    return value ? value->GetValue() : otherwise;
}

// The colour-table entry of a stencil's painting samples; the other entry is transparent.
constexpr QRgb StencilPaints = 0xff000000u;

// A mask's opacity as a byte a pixel; a two-colour stencil's through its colour table.
QImage OpacityOf(const QImage& mask)
{
    // Alpha8 and Grayscale8 masks already hold one byte a pixel, and the callers read that byte as
    // opacity, so they are returned as they are.
    if (mask.isNull() || mask.format() == QImage::Format_Alpha8 || mask.format() == QImage::Format_Grayscale8)
        return mask;
    QImage opacity(mask.size(), QImage::Format_Alpha8);
    if (opacity.isNull())
        return opacity;
    // Mono packs eight pixels to a byte, most significant bit first, and each bit picks one of two
    // colour-table entries whose alpha becomes the opacity. A missing entry 0 falls back to
    // transparent and a missing entry 1 to opaque. For x = 10 the byte is in[1] and the shift is 7
    // - 2 = 5.
    if (mask.format() == QImage::Format_Mono) {
        const QList<QRgb> table = mask.colorTable();
        const uint8_t level[2] = {uint8_t(table.size() > 0 ? qAlpha(table[0]) : 0),
                                  uint8_t(table.size() > 1 ? qAlpha(table[1]) : 255)};
        for (int y = 0; y < mask.height(); ++y) {
            const uchar* in = mask.constScanLine(y);
            uchar* out = opacity.scanLine(y);
            for (int x = 0; x < mask.width(); ++x)
                out[x] = level[(in[x >> 3] >> (7 - (x & 7))) & 1];
        }
        return opacity;
    }
    // Other formats go through ARGB32 so that qAlpha can read each pixel's opacity. A failed
    // conversion returns a null picture, which ApplyMask takes as no mask.
    const QImage argb = mask.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return {};
    for (int y = 0; y < mask.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = opacity.scanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            out[x] = uint8_t(qAlpha(in[x]));
    }
    return opacity;
}

// The /Decode pairs of the colour components: those given, else the space's
// own ranges, else 0 to 1.
std::vector<double> DecodePairs(const std::vector<double>& given, const TPDFColorSpace* space, int colours, int bits)
{
    // A /Decode array with fewer than two numbers a colour is dropped as a whole, not padded: RGB
    // needs 6 numbers, so 4 numbers fall back to the defaults.
    std::vector<double> decode = given;
    if (decode.size() < std::size_t(2 * colours)) {
        // The space's DefaultDecode for this bit depth is used only when it gives enough pairs;
        // otherwise every colour gets 0 to 1.
        if (space)
            decode = space->DefaultDecode(bits);
        if (decode.size() < std::size_t(2 * colours)) {
            decode.clear();
            for (int i = 0; i < colours; ++i) {
                decode.push_back(0);
                decode.push_back(1);
            }
        }
    }
    return decode;
}

// The value of every sample of up to 8 bits, 2^bits entries a component.
std::vector<double> DecodeTable(const std::vector<double>& decode, int colours, int bits)
{
    // Callers here always pass 8 bits, so maxSample is 255 and each colour has 256 entries. Sample
    // s maps linearly from decode[2c] at 0 to decode[2c+1] at maxSample: with /Decode 1 0, sample
    // 0 gives 1.0 and 255 gives 0.0.
    const uint32_t maxSample = (uint32_t(1) << bits) - 1;
    std::vector<double> table(std::size_t(colours) * (maxSample + 1));
    for (int c = 0; c < colours; ++c)
        for (uint32_t s = 0; s <= maxSample; ++s)
            table[std::size_t(c) * (maxSample + 1) + s] =
                decode[std::size_t(2 * c)] +
                double(s) * (decode[std::size_t(2 * c + 1)] - decode[std::size_t(2 * c)]) / double(maxSample);
    return table;
}

// Rows of samples kept in a buffer, for the decoder's general conversion.
class TSamplesSink final : public TPDFJPEGRowSink {
public:
    explicit TSamplesSink(TPDFImageSamples& samples) : FSamples(&samples) {}
    // Records the layout and sizes Data to Width × Height × Components bytes of 8-bit samples,
    // which DecodeRows later reads like samples of a stream.
    bool Begin(const TPDFJPEGSamples& layout) override
    {
        FLayout = layout;
        FSamples->Width = layout.Width;
        FSamples->Height = layout.Height;
        FSamples->Components = layout.Components;
        FSamples->BitsPerComponent = 8;
        // Rows that a damaged file never delivers stay zero.
        FSamples->Data.assign(std::size_t(layout.Width) * std::size_t(layout.Height) * std::size_t(layout.Components),
                              '\0');
        // Bytes of one row in Data: one byte for each component of each pixel.
        FStride = std::size_t(layout.Width) * std::size_t(layout.Components);
        return true;
    }
    // The codec writes row y's samples at this offset in Data.
    unsigned char* Row(int32_t y) override
    {
        return reinterpret_cast<unsigned char*>(FSamples->Data.data()) + std::size_t(y) * FStride;
    }
    // Every row is accepted as it comes, because nothing is converted until DecodeRows reads Data.
    bool Done(int32_t) override { return true; }
    const TPDFJPEGSamples& Layout() const { return FLayout; }

private:
    TPDFImageSamples* FSamples;
    TPDFJPEGSamples FLayout;
    std::size_t FStride = 0;
};

} // namespace

// The lengths hypot(a, b) and hypot(c, d) are rounded up after 1e-6 is taken off, so a whole
// length with rounding noise, such as 100.0000001, gives 100 and not 101.
TPDFDrawnSize DrawnSizeOf(const TPDFMatrix& matrix)
{
    const double width = std::ceil(std::hypot(matrix.a, matrix.b) - 1e-6);
    const double height = std::ceil(std::hypot(matrix.c, matrix.d) - 1e-6);
    // A size that no picture has asks for the whole picture.
    constexpr double Largest = double(std::numeric_limits<int32_t>::max());
    if (!std::isfinite(width) || !std::isfinite(height) || width > Largest || height > Largest)
        return {};
    // A length below 1 still gives 1, so a nearly flat image asks for one pixel on that axis.
    return {std::max<int32_t>(1, int32_t(width)), std::max<int32_t>(1, int32_t(height))};
}

// The bits of a row are Width × Components × BitsPerComponent. Width, Components or bits that are
// not positive, a product beyond 64 bits, or a byte count beyond ptrdiff_t give 0, which callers
// treat as an unusable size.
std::size_t TPDFImageSamples::RowBytes() const
{
    uint64_t bits = 0;
    if (Width <= 0 || Components <= 0 || BitsPerComponent <= 0 ||
        !Multiply(uint64_t(Width), uint64_t(Components) * uint64_t(BitsPerComponent), bits))
        return 0;
    // Bits are rounded up to whole bytes: 10 pixels of one 1-bit component are 10 bits, so 2
    // bytes.
    const uint64_t bytes = bits / 8 + (bits % 8 != 0);
    return bytes > uint64_t(std::numeric_limits<std::ptrdiff_t>::max()) ? 0 : std::size_t(bytes);
}

// What one plane (the image, or its mask) decodes into.
struct TPDFImageDecoder::TPlane {
    TRole Role = TRole::Image;
    // Set from /ColorSpace for an image, always one grey component for a soft mask, and left null
    // for a stencil. MatchSpace may replace it with a device space.
    std::shared_ptr<TPDFColorSpace> Space;
    // The /Decode numbers as read. They are cleared when a codec's values are final or when the
    // space is replaced by a device space.
    std::vector<double> Decode;
    // Raw sample ranges of a /Mask array, compared before /Decode.
    std::vector<uint32_t> ColorKey;
    QImage Picture;
    // The codec's opacity channel is the picture's alpha.
    bool UsesAlpha = false;
    // Set when samples were dropped to stay within the pixel cap, as opposed to averaging for the
    // drawn size.
    bool Reduced = false;
    // The size the plane is drawn at (0: the whole plane).
    TPDFDrawnSize Drawn;
    // A mask of the image's own size decoded in step with its rows, when
    // the image's rows allow it; MaskApplied once it was.
    const TPDFStream* StepMask = nullptr;
    bool StepMaskSoft = false;
    // The object number used in warnings about the step mask: the mask's own, or the image's when
    // the mask is a direct object.
    int64_t StepMaskNumber = -1;
    bool MaskApplied = false;
    // Columns and rows averaged for the drawn size.
    TPDFRowReduction Scaled;
};

// This constructor owns a resolver made from the colour manager. The other borrows the caller's
// resolver, which must then outlive the decoder.
TPDFImageDecoder::TPDFImageDecoder(TPDFContext& context, TPDFSimpleColorManager* manager)
    : FContext(&context), FOwnResolver(std::make_unique<TPDFColorSpaceResolver>(context, manager)),
      FResolver(FOwnResolver.get())
{
}

TPDFImageDecoder::TPDFImageDecoder(TPDFContext& context, TPDFColorSpaceResolver& resolver)
    : FContext(&context), FResolver(&resolver)
{
}

TPDFImageDecoder::~TPDFImageDecoder() = default;

bool TPDFImageDecoder::LoadFromStream(const TPDFStream& stream, const TPDFDictionary* resources, TPDFDrawnSize drawn)
{
    FDrawn = drawn;
    // A stream that is not an indirect object has no number of its own, so -1 is passed for
    // warnings and colour-space resolution.
    const int64_t objectNumber = stream.IsIndirect() ? stream.ObjectNumber() : -1;
    return Load(*stream.GetDictionary(), stream.GetRawData(), false, objectNumber, resources);
}

bool TPDFImageDecoder::LoadInlineImage(const TPDFDictionary& dictionary, std::string_view data,
                                       const TPDFDictionary* resources, TPDFDrawnSize drawn)
{
    FDrawn = drawn;
    return Load(dictionary, data, true, -1, resources);
}

// An axis that was not scaled serves any size; a scaled one serves draws no larger than the
// picture. For example, a picture averaged to 500 columns serves a draw 400 wide but not one 600
// wide. A size of 0, which asks for the whole picture, is served only when nothing was scaled.
bool TPDFImageDecoder::Serves(TPDFDrawnSize drawn) const
{
    // A picture reduced to the pixel cap is as large as any decode can give:
    // decoding it again for a larger draw would give the same picture.
    if (!FDrawnScaled || FReduced)
        return true;
    // An axis whose samples were all kept serves any size.
    return drawn.Width > 0 && drawn.Height > 0 && (!FScaledX || FPicture.width() >= drawn.Width) &&
           (!FScaledY || FPicture.height() >= drawn.Height);
}

// A picture that is not a stencil comes back unchanged. A Mono stencil keeps its bits and only has
// its colour table rewritten: an entry with any alpha becomes the fill pixel, the others 0.
QImage TPDFImageDecoder::StencilPicture(TColor fill) const
{
    if (!FStencil || FPicture.isNull())
        return FPicture;
    if (FPicture.format() == QImage::Format_Mono) {
        QImage colored = FPicture;
        QList<QRgb> table = colored.colorTable();
        for (QRgb& entry : table)
            entry = qAlpha(entry) ? ColorToPixel(fill) : 0;
        colored.setColorTable(table);
        return colored;
    }
    // Other stencil formats are read as one coverage byte a pixel, and they become a premultiplied
    // ARGB picture holding the fill wherever the coverage is not zero.
    QImage colored(FPicture.size(), QImage::Format_ARGB32_Premultiplied);
    if (colored.isNull())
        return colored;
    const uint32_t pixel = ColorToPixel(fill);
    for (int y = 0; y < FPicture.height(); ++y) {
        const uint8_t* coverage = FPicture.constScanLine(y);
        auto* out = reinterpret_cast<uint32_t*>(colored.scanLine(y));
        for (int x = 0; x < FPicture.width(); ++x)
            out[x] = coverage[x] ? pixel : 0;
    }
    return colored;
}

void TPDFImageDecoder::Draw(TPDFGenericCanvas& canvas, const TPDFMatrix& matrix, TColor fill) const
{
    if (!Ready())
        return;
    // The matrix maps the unit square's corners (0,1), (1,1) and (0,0) to the picture's upper
    // left, upper right and lower left on the canvas; the picture's top row sits at y = 1 in image
    // space.
    const TPDFPoint upperLeft = TransformPoint(matrix, {0, 1});
    const TPDFPoint upperRight = TransformPoint(matrix, {1, 1});
    const TPDFPoint lowerLeft = TransformPoint(matrix, {0, 0});
    // A picture drawn at a fraction of its size is averaged by whole factors
    // first, and kept so for the next draws at that size (the glyphs of a
    // bitmap font, a logo on every page); the canvas averages the rest.
    const int factorX =
        BlockFactor(FPicture.width(), std::hypot(upperRight.x - upperLeft.x, upperRight.y - upperLeft.y));
    // BlockFactor compares each pixel count with the drawn length of the matching edge: the top
    // edge for the width and the left edge for the height.
    const int factorY =
        BlockFactor(FPicture.height(), std::hypot(lowerLeft.x - upperLeft.x, lowerLeft.y - upperLeft.y));
    // A stencil keeps its picture in the last fill colour too, so that the
    // canvas knows it again.
    QImage picture;
    // The kept picture is rebuilt when either factor changes or, for a stencil, when the fill
    // changes. A glyph drawn alternately in two colours is therefore rebuilt on each draw.
    if (factorX > 1 || factorY > 1 || FStencil) {
        TReducedPicture& reduced = FReducedPicture;
        if (reduced.Picture.isNull() || reduced.FactorX != factorX || reduced.FactorY != factorY ||
            (FStencil && reduced.Fill != fill)) {
            reduced.FactorX = factorX;
            reduced.FactorY = factorY;
            reduced.Fill = fill;
            const QImage source = FStencil ? StencilPicture(fill) : FPicture;
            reduced.Picture = factorX > 1 || factorY > 1 ? AverageBlocks(source, factorX, factorY) : source;
        }
        picture = reduced.Picture;
    }
    // The picture is still null here for a picture that is neither a stencil nor reduced, or when
    // building the kept picture gave a null image.
    if (picture.isNull())
        picture = FStencil ? StencilPicture(fill) : FPicture;
    canvas.DrawGraphic(picture, upperLeft.x, upperLeft.y, upperRight.x, upperRight.y, lowerLeft.x, lowerLeft.y);
}

bool TPDFImageDecoder::Load(const TPDFDictionary& dictionary, std::string_view raw, bool inlineImage,
                            int64_t objectNumber, const TPDFDictionary* resources)
{
    // Everything that an earlier load set is reset first, so one decoder can be loaded again.
    FPicture = QImage();
    FReducedPicture = {};
    FStencil = false;
    FReduced = false;
    FCodecScale = 1;
    FDrawnScaled = false;
    FScaledX = FScaledY = false;
    FDecodedPixels = 0;
    // Width and Height are clamped into 0..INT32_MAX. DecodeSamples reads them again and makes its
    // own checks.
    FWidth = int32_t(std::clamp<int64_t>(IntegerValue(GetImageValue(dictionary, "Width", inlineImage), 0), 0,
                                         std::numeric_limits<int32_t>::max()));
    FHeight = int32_t(std::clamp<int64_t>(IntegerValue(GetImageValue(dictionary, "Height", inlineImage), 0), 0,
                                          std::numeric_limits<int32_t>::max()));
    try {
        TPlane image;
        // /ImageMask true makes a stencil: one bit a sample, with no colour space, colour key or
        // mask of its own.
        FStencil = BooleanValue(GetImageValue(dictionary, "ImageMask", inlineImage));
        image.Role = FStencil ? TRole::Stencil : TRole::Image;
        if (!FStencil) {
            // A colour key names raw sample ranges; a /Mask stream or /SMask comes after the image.
            const std::vector<double> key = NumberArray(GetImageValue(dictionary, "Mask", inlineImage));
            for (double v : key)
                image.ColorKey.push_back(v <= 0 ? 0u : v >= 65535 ? 65535u : uint32_t(std::nearbyint(v)));
        }
        // The opacity that JPEG 2000 data may carry is used only when /SMaskInData asks for it.
        image.UsesAlpha =
            !FStencil && !inlineImage && IntegerValue(GetImageValue(dictionary, "SMaskInData", inlineImage), 0) != 0;
        image.Drawn = FDrawn;
        // A /SMask, or else a /Mask stream, takes the place of the image's own
        // opacity; its rows go with the image's where both have them.
        auto* softMask = FStencil || inlineImage ? nullptr : PDFCast<TPDFStream>(dictionary.GetValue("SMask", true));
        auto* maskStream =
            FStencil || inlineImage || softMask ? nullptr : PDFCast<TPDFStream>(dictionary.GetValue("Mask", true));
        if (TPDFStream* mask = softMask ? softMask : maskStream) {
            image.StepMask = mask;
            image.StepMaskSoft = softMask != nullptr;
            image.StepMaskNumber = mask->IsIndirect() ? mask->ObjectNumber() : objectNumber;
        }
        // DecodeRows may unpack the step mask together with the image and set MaskApplied;
        // otherwise the mask is still to be applied below.
        if (!DecodePlane(dictionary, raw, inlineImage, objectNumber, resources, image.Role, image))
            return false;
        FPicture = std::move(image.Picture);
        FReduced = image.Reduced;
        // FCodecScale is the codec's own reduction for drawing, and Scaled is DecodeRows'
        // averaging; either one counts as scaling. Serves and ApplyMask read these flags, while a
        // reduction for the cap is held in FReduced alone.
        FScaledX = FCodecScale > 1 || image.Scaled.FactorX > 1;
        FScaledY = FCodecScale > 1 || image.Scaled.FactorY > 1;
        FDrawnScaled = FScaledX || FScaledY;
        // A stencil or inline image has no separate mask, and a mask unpacked in step is already
        // merged.
        if (FStencil || inlineImage || image.MaskApplied)
            return true;

        // A mask of another size, or whose rows do not go with the image's,
        // is decoded on its own: no larger than the picture where the picture
        // was made smaller for drawing.
        TPlane mask;
        // A picture made smaller for drawing asks for its mask at the picture's own size, so the
        // mask is not decoded larger than it can be used.
        if (FDrawnScaled)
            mask.Drawn = {FPicture.width(), FPicture.height()};
        if (softMask) {
            mask.Role = TRole::SoftMask;
            // A mask that fails to decode is left out, and the image is shown without it; Ready
            // decides the result.
            if (DecodePlane(*softMask->GetDictionary(), softMask->GetRawData(), false,
                            softMask->IsIndirect() ? softMask->ObjectNumber() : objectNumber, nullptr, mask.Role, mask))
                ApplyMask(mask.Picture, true);
        } else if (maskStream) {
            // A /Mask stream is decoded as a stencil: one bit a sample, opaque where a sample
            // decodes to 0.
            mask.Role = TRole::Stencil;
            if (DecodePlane(*maskStream->GetDictionary(), maskStream->GetRawData(), false,
                            maskStream->IsIndirect() ? maskStream->ObjectNumber() : objectNumber, nullptr, mask.Role,
                            mask))
                ApplyMask(mask.Picture, false);
        }
        return Ready();
    } catch (const PDFError& error) {
        FContext->Warn(std::string("Image not decoded: ") + error.what(), objectNumber);
    } catch (const std::bad_alloc&) {
        FContext->Warn("Image not decoded: out of memory", objectNumber);
    }
    FPicture = QImage();
    return false;
}

// The mask's alpha (255 opaque) over the picture; both are brought to the
// larger size of the two when that stays within the pixel cap. The picture's
// samples are repeated, not blended, as they are when it is drawn without a
// mask; a soft mask (smooth) is blended.
void TPDFImageDecoder::ApplyMask(const QImage& mask, bool smooth)
{
    // A mask that cannot be read as opacity, or a picture that is missing, leaves the picture
    // unmasked.
    QImage alpha = OpacityOf(mask);
    if (alpha.isNull() || FPicture.isNull())
        return;
    // For example, a 100×100 picture with a 400×400 mask is merged at 400×400, unless the picture
    // was scaled for drawing; then it is merged at 100×100.
    int width = std::max(FPicture.width(), alpha.width());
    int height = std::max(FPicture.height(), alpha.height());
    // A picture decoded smaller for the size it is drawn at keeps its size:
    // the mask is averaged down to it, as drawing it would.
    const bool drawnSize = FDrawnScaled;
    if (drawnSize) {
        width = FPicture.width();
        height = FPicture.height();
    }
    // The cap is at least 1, so the ratio below never divides by zero.
    const uint64_t cap = std::max<uint64_t>(FContext->Limits().MaxImagePixels, 1);
    if (uint64_t(width) * uint64_t(height) > cap) {
        width = FPicture.width();
        height = FPicture.height();
    }
    // A two-colour picture may hold more pixels than the cap; with its mask it holds colours.
    if (uint64_t(width) * uint64_t(height) > cap) {
        // Both sides shrink by the same factor, so the pixel count just fits the cap. With a cap
        // of 1,000,000 and a size of 4000×1000, shrink is sqrt(0.25) = 0.5, giving 2000×500.
        const double shrink = std::sqrt(double(cap) / (double(width) * double(height)));
        width = std::max(1, int(width * shrink));
        height = std::max(1, int(height * shrink));
        FReduced = true;
    }
    const auto mode = smooth ? Qt::SmoothTransformation : Qt::FastTransformation;
    if (FPicture.width() != width || FPicture.height() != height)
        FPicture = FPicture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // A larger mask for a picture reduced for drawing goes through ReducePicture, the same
    // averaging used for drawn pictures. The Alpha8 view wraps alpha's bytes without copying them,
    // and OpacityOf turns the result back into one byte a pixel.
    if (drawnSize && alpha.width() >= width && alpha.height() >= height &&
        (alpha.width() != width || alpha.height() != height)) {
        // Opacity read as alpha, averaged, and read back.
        const QImage view(alpha.constBits(), alpha.width(), alpha.height(), alpha.bytesPerLine(),
                          QImage::Format_Alpha8);
        alpha = OpacityOf(ReducePicture(view, width, height));
    } else if (alpha.width() != width || alpha.height() != height) {
        // Otherwise the mask is resized to the merged size: smoothly for a soft mask, by repeating
        // samples for a stencil mask.
        alpha = alpha.scaled(width, height, Qt::IgnoreAspectRatio, mode);
    }
    QImage merged(width, height, QImage::Format_ARGB32_Premultiplied);
    if (merged.isNull() || FPicture.isNull() || alpha.isNull()) {
        FContext->Warn("No memory to merge an image with its mask; the mask is left out");
        return;
    }
    // RGB32 gives each source pixel four bytes. The mask's byte becomes the alpha, and
    // qPremultiply scales the colours by it as premultiplied ARGB requires: red 200 at alpha 128
    // becomes about 100.
    const QImage source = FPicture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* pixels = reinterpret_cast<const uint32_t*>(source.constScanLine(y));
        const uint8_t* a = alpha.constScanLine(y);
        auto* out = reinterpret_cast<uint32_t*>(merged.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = qPremultiply(qRgba(qRed(pixels[x]), qGreen(pixels[x]), qBlue(pixels[x]), a[x]));
    }
    FPicture = std::move(merged);
}

bool TPDFImageDecoder::DecodePlane(const TPDFDictionary& dictionary, std::string_view raw, bool inlineImage,
                                   int64_t objectNumber, const TPDFDictionary* resources, TRole role, TPlane& plane)
{
    // Only the image plane resolves a /ColorSpace. A soft mask always gets one device component,
    // and a stencil gets no space.
    plane.Role = role;
    if (role == TRole::Image) {
        TPDFObject* space = GetImageValue(dictionary, "ColorSpace", inlineImage);
        if (space)
            plane.Space = FResolver->Resolve(space, resources, inlineImage, objectNumber);
        const std::vector<TPDFFilterStep> filters = ReadFilterChain(dictionary, inlineImage);
        // Only the last filter decides whether the data is JPX, because the codec must end the
        // chain.
        const bool jpx = !filters.empty() && filters.back().Filter == TPDFFilter::JPX;
        // JPEG 2000 data may carry its own colour space.
        if (!plane.Space && !jpx) {
            // A /ColorSpace that is present but gives no space is not warned about here; only a
            // missing one is.
            if (!space)
                FContext->Warn("Image without a colour space", objectNumber);
            return false;
        }
    } else if (role == TRole::SoftMask) {
        plane.Space = FResolver->DeviceSpace(1);
    }

    TPDFImageSamples samples;
    if (!DecodeSamples(dictionary, raw, inlineImage, objectNumber, plane, samples))
        return false;
    // Codec paths that write straight into the plane's picture set Pictured, and then nothing is
    // left to unpack.
    if (samples.Pictured)
        return !plane.Picture.isNull();
    return DecodeRows(plane, samples, objectNumber);
}

namespace {

// Rows of unpacked samples wider than this are not averaged whole: such an
// image keeps every n-th column instead.
constexpr uint64_t AveragedRowLimit = uint64_t(1) << 28;

// The values of the samples of one component: every raw sample of up to 8
// bits, or each 16-bit sample rounded to 8 bits.
std::vector<double> ComponentValues(const std::vector<double>& decode, int bits)
{
    // 16-bit samples get 256 values, as 8-bit ones do. Only decode[0] and decode[1] are read, so
    // callers pass a single component's pair: /Decode 0 1 at 4 bits gives 16 values from 0 to 1 in
    // steps of 1/15.
    const int max = bits <= 8 ? (1 << bits) - 1 : 255;
    std::vector<double> values(std::size_t(max) + 1);
    for (int s = 0; s <= max; ++s)
        values[std::size_t(s)] = decode[0] + double(s) * (decode[1] - decode[0]) / double(max);
    return values;
}

} // namespace

bool TPDFImageDecoder::DecodeRows(TPlane& plane, TPDFImageSamples& samples, int64_t objectNumber)
{
    const TRole role = plane.Role;
    const int components = samples.Components;
    // The colour components come first; an opacity channel is last.
    const int colours = components - (samples.Alpha ? 1 : 0);
    const int bits = samples.BitsPerComponent;
    const std::size_t rowBytes = samples.RowBytes();
    // A RowBytes of 0 covers both a size that overflows and fields that are not positive.
    if (samples.Width <= 0 || samples.Height <= 0 || rowBytes == 0 || colours <= 0) {
        FContext->Warn("Image without a usable size", objectNumber);
        return false;
    }
    // A row that the decoded data can never hold whole is not read at all.
    if (samples.Stream && rowBytes > FContext->Limits().DecodedStreamLimit) {
        FContext->Warn("Image rows of " + std::to_string(rowBytes) + " bytes exceed the decoded-stream limit",
                       objectNumber);
        return false;
    }
    // Samples already in memory, left by a codec, are read through a filter stream with no
    // filters, so both kinds reach the same TPDFPackedRows reader below.
    std::unique_ptr<TPDFByteSource> view;
    TPDFByteSource* source = samples.Stream.get();
    if (!source) {
        view = OpenFilterStream(*FContext, samples.Data, {});
        source = view.get();
    }
    // A colour key needs a lower and an upper bound for each colour, 6 numbers for RGB; a shorter
    // key is ignored.
    const bool keyed = role == TRole::Image && plane.ColorKey.size() >= std::size_t(2 * colours);
    // One component of one bit is a picture of two colours, held as a bit a pixel.
    const bool bilevel = components == 1 && bits == 1 && role != TRole::SoftMask && !keyed;

    // Rows and columns averaged for the drawn size; pictures beyond the cap
    // keep every step-th row and column.
    const uint64_t width = uint64_t(samples.Width), height = uint64_t(samples.Height);
    const TCodecLimits limits(*FContext);
    // Bilevel pictures use BilevelPixelCap instead of the general cap, because they are kept at a
    // bit a pixel.
    const uint64_t cap = std::max<uint64_t>(bilevel ? BilevelPixelCap(limits) : limits.MaxImagePixels, 1);
    // The image codecs choose their own reduction for the drawn size.
    TPDFRowReduction reduction = bilevel || !samples.Stream
                                     ? TPDFRowReduction{}
                                     : ReductionForDrawing(samples.Width, samples.Height, plane.Drawn);
    // Bytes of a pixel in an averaged row: 1 for masks, 4 for one-colour images, which unpack to
    // whole pixels, and otherwise one for each colour.
    const int32_t channels = role != TRole::Image ? 1 : colours == 1 ? 4 : colours;
    uint64_t step = 1;
    // Division rounds up: 1001 columns averaged by 4 leave (1001 + 3) / 4 = 251 columns.
    const uint64_t reducedWidth = (width + uint64_t(reduction.FactorX) - 1) / uint64_t(reduction.FactorX);
    const uint64_t reducedHeight = (height + uint64_t(reduction.FactorY) - 1) / uint64_t(reduction.FactorY);
    // When even the averaged picture passes the cap, or an averaged row would need more than
    // AveragedRowLimit bytes, averaging is dropped and every step-th sample is kept instead.
    if (reducedWidth * reducedHeight > cap || (reduction.Reduces() && width * uint64_t(channels) > AveragedRowLimit)) {
        reduction = {};
        if (width * height > cap) {
            // step starts at the square root of the overshoot and grows until the kept grid fits.
            // For 20000 × 20000 with a cap of 100,000,000, the overshoot is 4, so step is 2 and
            // 10000 × 10000 fits.
            step = std::max<uint64_t>(1, uint64_t(std::sqrt(double(width) * double(height) / double(cap))));
            while (((width + step - 1) / step) * ((height + step - 1) / step) > cap)
                ++step;
            FContext->Warn("Image of " + std::to_string(width) + " x " + std::to_string(height) +
                               " pixels decoded at a reduced size to stay within the picture size limit",
                           objectNumber);
            plane.Reduced = true;
        }
    }
    // FDecodedPixels counts the samples in the data, not the pixels kept.
    FDecodedPixels += width * height;
    if (bilevel)
        return DecodeBilevel(plane, samples, *source, step, objectNumber);
    const int32_t outWidth = int32_t((width + step - 1) / step);
    const int32_t outHeight = int32_t((height + step - 1) / step);

    // How samples become bytes: colours of one component through a table of
    // pixels, of more through the space's converter of averaged bytes; a
    // mask's samples through a table of opacity or coverage.
    TPDFSampleLayout layout;
    layout.Width = samples.Width;
    layout.Components = components;
    layout.Bits = bits;
    layout.AlphaLast = samples.Alpha;
    layout.UseAlpha = samples.Alpha && plane.UsesAlpha;
    if (keyed)
        layout.ColorKey = plane.ColorKey;
    const std::vector<double> decode = DecodePairs(plane.Decode, plane.Space.get(), colours, bits);
    std::unique_ptr<TPDFSampleRows> unpack;
    std::unique_ptr<TPDFByteRowConverter> converter;
    // One-colour images convert every possible sample value once into opaque pixels, so each
    // sample then becomes a table lookup; 8-bit grey builds 256 pixels.
    if (role == TRole::Image && colours == 1) {
        const std::vector<double> values = ComponentValues(decode, bits);
        std::vector<uint32_t> pixels(values.size());
        plane.Space->ConvertRow(values.data(), pixels.data(), int(values.size()));
        for (uint32_t& pixel : pixels)
            pixel |= 0xff000000u;
        unpack = TPDFSampleRows::ThroughPixels(layout, std::move(pixels));
    } else if (role == TRole::Image) {
        unpack = TPDFSampleRows::Scaled(layout);
        // The converter receives bytes, so its decode table is built for 8-bit values whatever the
        // sample depth.
        converter = plane.Space->ByteRowConverter(DecodeTable(decode, colours, 8));
    } else {
        const std::vector<double> values = ComponentValues(decode, bits);
        std::vector<uint8_t> bytes(values.size());
        for (std::size_t s = 0; s < values.size(); ++s) {
            // Each possible mask sample maps to one byte: 255 or 0 for a stencil, or a soft mask's
            // value clamped to 0..1 and times 255, so 0.5 gives 128.
            const double v = values[s];
            // A stencil paints where its samples decode to 0.
            bytes[s] = role == TRole::Stencil ? (v < 0.5 ? 255 : 0)
                                              : uint8_t(std::nearbyint((v < 0   ? 0
                                                                        : v > 1 ? 1
                                                                                : v) *
                                                                       255));
        }
        unpack = TPDFSampleRows::ThroughBytes(layout, std::move(bytes));
    }

    // The image's mask, when its rows can go with the image's.
    std::unique_ptr<TPDFByteSource> maskSource;
    std::unique_ptr<TPDFSampleRows> maskUnpack;
    std::size_t maskRowBytes = 0;
    // MaskRows gives none when the mask's size differs or its data needs an image codec; Load then
    // decodes the mask on its own.
    if (role == TRole::Image && plane.StepMask)
        maskUnpack = MaskRows(*plane.StepMask, plane.StepMaskSoft, samples.Width, samples.Height, maskSource,
                              maskRowBytes, plane.StepMaskNumber);
    const bool opacity = maskUnpack || unpack->HasOpacity();

    TPDFPictureRows rows;
    const TPDFRowPictureKind kind = role == TRole::Image     ? TPDFRowPictureKind::Colour
                                    : role == TRole::Stencil ? TPDFRowPictureKind::Coverage
                                                             : TPDFRowPictureKind::Opacity;
    // The picture is sized to the kept grid, and the reduction tells TPDFPictureRows how many rows
    // and columns to average.
    if (!rows.Begin({outWidth, outHeight, unpack->Channels(), opacity}, kind, reduction, converter.get())) {
        FContext->Warn("No memory for an image of " + std::to_string(rows.Width()) + " x " +
                           std::to_string(rows.Height()),
                       objectNumber);
        return false;
    }
    TPDFPackedRows packed(*source, rowBytes);
    std::unique_ptr<TPDFPackedRows> maskPacked;
    if (maskUnpack)
        maskPacked = std::make_unique<TPDFPackedRows>(*maskSource, maskRowBytes);
    std::vector<uint8_t> alpha(opacity ? std::size_t(outWidth) : 0);
    // Every row is read, including those that step skips, so that the stream moves on; only rows
    // at multiples of step are unpacked. Unpack also takes step to pick the columns.
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* row = packed.Next();
        const uint8_t* maskRow = maskPacked ? maskPacked->Next() : nullptr;
        // A null row from the reader is turned into bad_alloc, which Load reports as out of
        // memory.
        if (!row || (maskPacked && !maskRow))
            throw std::bad_alloc();
        if (y % step != 0)
            continue;
        uint8_t* room = rows.Room();
        const uint8_t* pixels = unpack->Unpack(row, int32_t(step), outWidth, room, alpha.data());
        // The mask's unpacked opacity is written into the same alpha bytes, in place of whatever
        // opacity the image's own samples left.
        if (maskUnpack)
            maskUnpack->Unpack(maskRow, int32_t(step), outWidth, alpha.data(), nullptr);
        rows.Push(pixels, alpha.data());
    }
    // Finish is called on a source only when all of its rows arrived.
    if (packed.Short())
        FContext->Warn("Image data shorter than its size; the missing rows are zero", objectNumber);
    else
        source->Finish();
    if (maskPacked) {
        if (maskPacked->Short())
            FContext->Warn("Image data shorter than its size; the missing rows are zero", plane.StepMaskNumber);
        else
            maskSource->Finish();
        // MaskApplied tells Load that the mask need not be decoded again.
        plane.MaskApplied = true;
    }
    plane.Scaled = reduction;
    plane.Picture = std::move(rows.Picture());
    return true;
}

// Two-colour images, stencils and one-bit masks become a Mono picture; its two colour-table
// entries are the colours of samples 0 and 1.
bool TPDFImageDecoder::DecodeBilevel(TPlane& plane, TPDFImageSamples& samples, TPDFByteSource& source, uint64_t step,
                                     int64_t objectNumber)
{
    const uint64_t width = uint64_t(samples.Width), height = uint64_t(samples.Height);
    const int outWidth = int((width + step - 1) / step);
    const int outHeight = int((height + step - 1) / step);
    QImage picture(outWidth, outHeight, QImage::Format_Mono);
    if (picture.isNull()) {
        FContext->Warn("No memory for an image of " + std::to_string(outWidth) + " x " + std::to_string(outHeight),
                       objectNumber);
        return false;
    }
    // The colours of the samples 0 and 1; a stencil paints where it decodes to 0.
    const std::vector<double> decode = DecodePairs(plane.Decode, plane.Space.get(), 1, 1);
    const double pair[2] = {decode[0], decode[1]};
    if (plane.Role == TRole::Image) {
        uint32_t two[2] = {0, 0};
        // Both ends of the decode pair go through the space's converter at once and are then made
        // opaque.
        plane.Space->ConvertRow(pair, two, 2);
        picture.setColorTable({two[0] | 0xff000000u, two[1] | 0xff000000u});
    } else {
        // For a mask, the opaque entry goes to the sample whose decoded value is below 0.5. The
        // default 0 1 makes sample 0 paint and sample 1 transparent, and /Decode 1 0 swaps them.
        picture.setColorTable({pair[0] < 0.5 ? StencilPaints : 0u, pair[1] < 0.5 ? StencilPaints : 0u});
    }
    const std::size_t rowBytes = samples.RowBytes();
    uchar* bits = picture.bits();
    const std::size_t stride = std::size_t(picture.bytesPerLine());
    if (step == 1) {
        // Rows straight into the picture, whose lines are at least as long.
        for (uint64_t y = 0; y < height; ++y) {
            uchar* out = bits + std::size_t(y) * stride;
            // Packed PDF rows have the Mono layout, most significant bit first, so bytes are read
            // straight into each line. The tail past rowBytes is zeroed, and a short read zeroes
            // the rest of its row.
            const std::size_t got = source.Read(out, rowBytes);
            std::memset(out + got, 0, stride - got);
            // On short data the remaining rows are zeroed and the picture is kept; Finish is
            // skipped.
            if (got < rowBytes) {
                for (uint64_t rest = y + 1; rest < height; ++rest)
                    std::memset(bits + std::size_t(rest) * stride, 0, stride);
                FContext->Warn("Image data shorter than its size; the missing rows are zero", objectNumber);
                plane.Picture = std::move(picture);
                return true;
            }
        }
        source.Finish();
        plane.Picture = std::move(picture);
        return true;
    }
    TPDFPackedRows packed(source, rowBytes);
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t* row = packed.Next();
        if (!row)
            throw std::bad_alloc();
        if (y % step != 0)
            continue;
        // Picture row y / step takes source row y, and each kept pixel x reads source bit x ×
        // step; with a step of 3 that is bits 0, 3, 6 and so on.
        uchar* out = bits + std::size_t(y / step) * stride;
        std::memset(out, 0, stride);
        for (int x = 0; x < outWidth; ++x) {
            const uint64_t bit = uint64_t(x) * step;
            if (row[bit / 8] >> (7 - bit % 8) & 1)
                out[x / 8] = uint8_t(out[x / 8] | 0x80 >> (x % 8));
        }
    }
    if (packed.Short())
        FContext->Warn("Image data shorter than its size; the missing rows are zero", objectNumber);
    plane.Picture = std::move(picture);
    return true;
}

// Prepares a mask for unpacking in step with an image's rows. The mask must have the image's exact
// Width and Height and no image codec among its filters, or none is returned. On success it opens
// source over the mask's filtered data and sets rowBytes.
std::unique_ptr<TPDFSampleRows> TPDFImageDecoder::MaskRows(const TPDFStream& mask, bool soft, int32_t width,
                                                           int32_t height, std::unique_ptr<TPDFByteSource>& source,
                                                           std::size_t& rowBytes, int64_t objectNumber)
{
    const TPDFDictionary* dictionary = mask.GetDictionary();
    if (!dictionary || IntegerValue(dictionary->GetValue("Width", true), 0) != width ||
        IntegerValue(dictionary->GetValue("Height", true), 0) != height)
        return nullptr;
    // A stencil mask has one bit a sample; a soft mask uses its own BitsPerComponent, which must
    // be 1, 2, 4, 8 or 16.
    const int64_t bits = soft ? IntegerValue(dictionary->GetValue("BitsPerComponent", true), 0) : 1;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        return nullptr;
    const std::vector<TPDFFilterStep> filters = ReadFilterChain(*dictionary, false);
    for (const TPDFFilterStep& step : filters)
        if (IsPDFImageCodec(step.Filter))
            return nullptr;
    TPDFImageSamples shape;
    shape.Width = width;
    shape.Height = height;
    shape.Components = 1;
    shape.BitsPerComponent = int32_t(bits);
    rowBytes = shape.RowBytes();
    // total is the decoded mask's size in bytes. Twice it plus 4096 bytes goes to
    // OpenFilterStream, and the check below 2^62 keeps that sum from overflowing.
    uint64_t total = 0;
    if (rowBytes == 0 || rowBytes > FContext->Limits().DecodedStreamLimit ||
        __builtin_mul_overflow(uint64_t(rowBytes), uint64_t(height), &total) || total >= (uint64_t(1) << 62))
        return nullptr;
    std::vector<double> decode = NumberArray(dictionary->GetValue("Decode", true));
    // A missing or short /Decode falls back to 0 1.
    if (decode.size() < 2)
        decode = {0.0, 1.0};
    const std::vector<double> values = ComponentValues(decode, int(bits));
    std::vector<uint8_t> opacity(values.size());
    // With decode 0 1, a 1-bit soft mask maps samples 0 and 1 to 0 and 255, and a stencil mask
    // maps 0 to 255, where it paints, and 1 to 0.
    for (std::size_t s = 0; s < values.size(); ++s) {
        const double v = values[s];
        // A stencil's opacity is where it paints: where its samples decode to 0.
        opacity[s] = soft ? uint8_t(std::nearbyint((v < 0 ? 0 : v > 1 ? 1 : v) * 255)) : (v < 0.5 ? 255 : 0);
    }
    source = OpenFilterStream(*FContext, mask.GetRawData(), filters, std::size_t(total * 2 + 4096), objectNumber);
    TPDFSampleLayout layout;
    layout.Width = width;
    layout.Bits = int32_t(bits);
    return TPDFSampleRows::ThroughBytes(layout, std::move(opacity));
}

// Without an image codec, this checks the size and depth and opens a filter stream for DecodeRows.
// With a codec, it applies the filters before it and runs the codec, which either fills
// samples.Data or draws straight into the plane's picture. Either way, MatchSpace checks the
// codec's colour count at the end.
bool TPDFImageDecoder::DecodeSamples(const TPDFDictionary& dictionary, std::string_view raw, bool inlineImage,
                                     int64_t objectNumber, TPlane& plane, TPDFImageSamples& samples)
{
    const bool mask = plane.Role == TRole::Stencil;
    const int64_t width = IntegerValue(GetImageValue(dictionary, "Width", inlineImage), 0);
    const int64_t height = IntegerValue(GetImageValue(dictionary, "Height", inlineImage), 0);
    int64_t bits = IntegerValue(GetImageValue(dictionary, "BitsPerComponent", inlineImage), 0);
    // A stencil's samples are one bit whatever its BitsPerComponent says.
    if (mask)
        bits = 1;
    plane.Decode = NumberArray(GetImageValue(dictionary, "Decode", inlineImage));

    const std::vector<TPDFFilterStep> filters = ReadFilterChain(dictionary, inlineImage);
    const TPDFFilterStep* codec = nullptr;
    // The first image codec ends the chain; filters after it are warned about and left out.
    for (const TPDFFilterStep& step : filters)
        if (IsPDFImageCodec(step.Filter)) {
            codec = &step;
            break;
        }
    if (codec && codec != &filters.back())
        FContext->Warn("Filters after the image codec " + codec->Name + " are ignored", objectNumber);

    // Without a space, as for stencils or JPX data with none, one component is assumed.
    const int spaceComponents = plane.Space ? plane.Space->Components() : 1;
    const bool sizeOk = width > 0 && height > 0 && width <= std::numeric_limits<int32_t>::max() &&
                        height <= std::numeric_limits<int32_t>::max();

    // The stages before the codec stop at what the samples can use.
    std::size_t limit = NoCallerLimit;
    if (!codec) {
        if (!sizeOk || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) || spaceComponents <= 0) {
            FContext->Warn("Image with a size of " + std::to_string(width) + " x " + std::to_string(height) + " and " +
                               std::to_string(bits) + " bits per component is not decoded",
                           objectNumber);
            return false;
        }
        samples.Width = int32_t(width);
        samples.Height = int32_t(height);
        samples.Components = spaceComponents;
        samples.BitsPerComponent = int32_t(bits);
        uint64_t total = 0;
        const std::size_t rowBytes = samples.RowBytes();
        // The filtered data may reach twice the samples' size plus 4096 bytes. A 100 × 100 RGB
        // image at 8 bits is 30000 bytes, which gives a limit of 64096.
        if (rowBytes != 0 && Multiply(rowBytes, uint64_t(height), total) && total < (uint64_t(1) << 62))
            limit = std::size_t(total * 2 + 4096);
    }
    // Samples without a codec are read as the filters decode them.
    if (!codec) {
        samples.Stream = OpenFilterStream(*FContext, raw, filters, limit, objectNumber);
        return true;
    }
    // Data that no filter came before the codec is read where the stream keeps it.
    std::size_t codecStep = 0;
    std::string data;
    // codecStep stays 0 when the codec is the first filter, and then the raw stream data is handed
    // to the codec without a copy.
    if (codec != &filters.front())
        data = DecodeFilterChain(*FContext, std::string(raw), filters, limit, objectNumber, &codecStep);
    const std::string_view encoded = codecStep == 0 ? std::string_view(raw) : std::string_view(data);

    const TPDFDictionary* parms = ParmsOf(*codec);
    const auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(encoded.data()), encoded.size());
    switch (codec->Filter) {
    case TPDFFilter::DCT:
        if (!DecodeJPEG(encoded, parms, objectNumber, plane, samples))
            return false;
        // DecodeJPEG either draws the plane's picture or leaves 8-bit samples for the checks below
        // and for DecodeRows.
        if (samples.Pictured)
            return true;
        break;
    case TPDFFilter::JPX: {
        TJpeg2000Bitmap bitmap{TCodecLimits(*FContext)};
        // Four-component spaces ask the codec for CMYK output.
        bitmap.SetUseCMYK(spaceComponents == 4);
        // A lower level averages samples: fine for colours and opacity, not for indices or keys.
        if (plane.ColorKey.empty() && !(plane.Space && plane.Space->Family() == TPDFColorFamily::Indexed))
            bitmap.SetDrawnSize(FDrawn.Width, FDrawn.Height);
        try {
            bitmap.LoadFromStream(bytes);
        } catch (const ECodecError& error) {
            FContext->Warn(std::string("JPEG 2000 image not decoded: ") + error.what(), objectNumber);
            return false;
        }
        // FCodecScale is 2 to the power of the level the codec dropped for drawing, capped at 2^30
        // to fit int32_t; level 2 gives 4.
        if (plane.Role == TRole::Image)
            FCodecScale = int32_t(1) << std::min<uint32_t>(bitmap.DrawnReduction(), 30);
        // Levels beyond those chosen for drawing were dropped for the pixel cap.
        if (bitmap.Reduction() > bitmap.DrawnReduction()) {
            FContext->Warn("JPEG 2000 image decoded at a reduced size (" + std::to_string(bitmap.Width()) + " x " +
                               std::to_string(bitmap.Height()) + ") to stay within the picture size limit",
                           objectNumber);
            plane.Reduced = true;
        }
        const int n = bitmap.BytesPerPixel();
        samples.Width = bitmap.Width();
        samples.Height = bitmap.Height();
        samples.Components = n;
        samples.BitsPerComponent = 8;
        // Four channels are three colours and opacity where the image's space
        // has three colours, or, without one, where the data says so; else CMYK.
        if (n == 4 && plane.Role == TRole::Image) {
            const TJpeg2000Space space = bitmap.Space();
            samples.Alpha = plane.Space
                                ? plane.Space->Components() == 3
                                : bitmap.HasAlpha() || space == TJpeg2000Space::RGB || space == TJpeg2000Space::YCC;
        }
        // The bitmap holds its components last first, or blue, green, red and
        // opacity; samples go in PDF order, opacity last.
        static constexpr int Reversed[4] = {3, 2, 1, 0}, Opacity[4] = {2, 1, 0, 3};
        // With n = 3 and no alpha, the order is Reversed + 1 = {2, 1, 0}, so the bitmap's third,
        // second and first bytes become components 0, 1 and 2. With alpha, {2, 1, 0, 3} puts
        // opacity last.
        const int* order = bitmap.HasAlpha() ? Opacity : Reversed + (4 - n);
        if (plane.Role == TRole::Image && plane.ColorKey.empty() && !samples.Alpha && plane.Space &&
            plane.Space->Components() == n) {
            // Colours alone go a row at a time through the space's byte-row converter into the picture.
            plane.Picture = QImage(samples.Width, samples.Height, QImage::Format_RGB32);
            if (plane.Picture.isNull())
                return false;
            // DecodePairs gets no /Decode numbers here, so only the space's defaults or 0 1 shape
            // the table.
            const std::unique_ptr<TPDFByteRowConverter> converter =
                plane.Space->ByteRowConverter(DecodeTable(DecodePairs({}, plane.Space.get(), n, 8), n, 8));
            std::vector<uint8_t> row(std::size_t(samples.Width) * std::size_t(n));
            for (int32_t y = 0; y < samples.Height; ++y) {
                const uint8_t* pixels = bitmap.ScanLine(y);
                for (std::size_t i = 0; i < row.size(); i += std::size_t(n))
                    for (int c = 0; c < n; ++c)
                        row[i + std::size_t(c)] = pixels[i + std::size_t(order[c])];
                converter->Convert(row.data(), reinterpret_cast<uint32_t*>(plane.Picture.scanLine(y)), samples.Width);
            }
            samples.Pictured = true;
            return true;
        }
        // Otherwise the reordered samples are copied for DecodeRows, which also handles colour
        // keys and opacity.
        samples.Data.resize(bitmap.Pixels().size());
        for (std::size_t i = 0; i < bitmap.Pixels().size(); i += std::size_t(n))
            for (int c = 0; c < n; ++c)
                samples.Data[i + std::size_t(c)] = char(bitmap.Pixels()[i + std::size_t(order[c])]);
        // The codestream's values are final: /Decode does not apply to JPEG 2000.
        plane.Decode.clear();
        break;
    }
    case TPDFFilter::CCITTFax: {
        // Missing Columns default to the image width, or to 1728 without one, and missing Rows to
        // the height. EndOfBlock is the one flag that defaults to true.
        TCCITTParams params;
        params.K = int32_t(ParmInteger(parms, "K", 0));
        params.Columns =
            int32_t(std::clamp<int64_t>(ParmInteger(parms, "Columns", width > 0 ? width : 1728),
                                        std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        params.Rows =
            int32_t(std::clamp<int64_t>(ParmInteger(parms, "Rows", height > 0 ? height : 0),
                                        std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        params.EncodedByteAlign = ParmBoolean(parms, "EncodedByteAlign", false);
        params.EndOfLine = ParmBoolean(parms, "EndOfLine", false);
        params.EndOfBlock = ParmBoolean(parms, "EndOfBlock", true);
        params.BlackIs1 = ParmBoolean(parms, "BlackIs1", false);
        // A negative DamagedRowsBeforeError is clamped to 0.
        params.DamagedRowsBeforeError = int32_t(std::clamp<int64_t>(ParmInteger(parms, "DamagedRowsBeforeError", 0), 0,
                                                                    std::numeric_limits<int32_t>::max()));
        // A fax image is bilevel, a bit a pixel: capped by its bytes.
        TCodecLimits limits(*FContext);
        // limits is a local copy, so the bilevel cap replaces the general one for this decode
        // only.
        limits.MaxImagePixels = BilevelPixelCap(limits);
        TCCITTImage image;
        try {
            image = DecodeCCITTFax(bytes, params, limits);
        } catch (const ECodecError& error) {
            FContext->Warn(std::string("CCITT fax image not decoded: ") + error.what(), objectNumber);
            return false;
        }
        // Ending early without an error, and ending with damage, are warned about separately; in
        // both cases the rows decoded are kept.
        if (image.RowsDecoded < image.Height && image.Error.empty())
            FContext->Warn("CCITT fax image ends after " + std::to_string(image.RowsDecoded) + " of " +
                               std::to_string(image.Height) + " rows",
                           objectNumber);
        if (!image.Error.empty())
            FContext->Warn("CCITT fax image damaged after " + std::to_string(image.RowsDecoded) +
                               " rows: " + image.Error,
                           objectNumber);
        // The decoder's own width and height replace the dictionary's.
        samples.Width = image.Width;
        samples.Height = image.Height;
        samples.Components = 1;
        samples.BitsPerComponent = 1;
        samples.Data.assign(reinterpret_cast<const char*>(image.Rows.data()), image.Rows.size());
        break;
    }
    case TPDFFilter::JBIG2: {
        std::string globals;
        // The globals are read from their stream decoded; without them an empty span is passed.
        if (parms)
            if (auto* stream = PDFCast<TPDFStream>(parms->GetValue("JBIG2Globals", true)))
                globals = stream->GetDecodedData();
        TLPLJBIG2Decoder decoder{TCodecLimits(*FContext)};
        const int decoded = decoder.DecodeWithGlobals(
            bytes, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(globals.data()), globals.size()));
        if (!decoder.LastError().empty())
            FContext->Warn("JBIG2 image damaged: " + decoder.LastError(), objectNumber);
        // A result of zero means no image came out, and any error message has already been warned
        // about.
        if (!decoded)
            return false;
        samples.Width = decoder.Width();
        samples.Height = decoder.Height();
        samples.Components = 1;
        samples.BitsPerComponent = 1;
        const std::size_t stride = samples.RowBytes();
        // Rows are copied only when the decoder's stride equals the packed PDF stride, (Width + 7)
        // / 8 bytes; a width of 100 gives 13.
        if (stride != decoder.PackedStride())
            return false;
        samples.Data.assign(stride * std::size_t(samples.Height), '\0');
        // JBIG2 marks black with 1; PDF samples of DeviceGray mark it with 0.
        for (int32_t y = 0; y < samples.Height; ++y) {
            const uint8_t* row = decoder.PackedRow(y);
            char* out = samples.Data.data() + std::size_t(y) * stride;
            for (std::size_t i = 0; i < stride; ++i)
                out[i] = char(~row[i]);
        }
        break;
    }
    default:
        // Any other codec is not decoded, and the plane fails.
        return false;
    }

    // The codec's colour count, without its opacity, must match the space, or MatchSpace puts a
    // device space of that count in its place.
    if (!MatchSpace(plane, samples.Components - (samples.Alpha ? 1 : 0), objectNumber))
        return false;
    // A stencil whose codec gave more than one bit a sample, with no /Decode, gets 0 1 so that its
    // samples still decode.
    if (mask && samples.BitsPerComponent != 1 && plane.Decode.empty())
        plane.Decode = {0.0, 1.0};
    return true;
}

// Masks must have exactly one component. An image whose space has a different count, or none, gets
// a device space of the codec's count, and its /Decode is dropped; a warning is given only when a
// space existed. False means no device space was found for that count.
bool TPDFImageDecoder::MatchSpace(TPlane& plane, int colours, int64_t objectNumber)
{
    if (plane.Role != TRole::Image) {
        if (colours == 1)
            return true;
        FContext->Warn("Image mask with more than one component", objectNumber);
        return false;
    }
    if (!plane.Space || plane.Space->Components() != colours) {
        if (plane.Space)
            FContext->Warn("Image codec delivers " + std::to_string(colours) +
                               " colour components where the colour space has " +
                               std::to_string(plane.Space->Components()),
                           objectNumber);
        plane.Space = FResolver->DeviceSpace(colours);
        plane.Decode.clear();
        if (!plane.Space)
            return false;
    }
    return true;
}

// A JPEG image's rows decoded straight into the plane's picture: as pixels
// where the codec's own colours are the image's, else through the space's
// row converter (in place where a pixel takes no more room than its samples).
// With a band, the picture holds that many rows at a time, each full band
// handed to Flush.
struct TPDFImageDecoder::TJPEGSink : TPDFJPEGRowSink {
    // A subclass overrides BandRows and Flush to draw bands; this base keeps the whole picture in
    // one band.
    TJPEGSink(TPDFImageDecoder& decoder, TPlane& plane, int64_t objectNumber)
        : Decoder(decoder), Plane(plane), ObjectNumber(objectNumber)
    {
    }

    // The rows a band holds for this layout; 0 refuses the layout.
    virtual int32_t BandRows(const TPDFJPEGSamples& layout) { return layout.Height; }
    // Rows first .. first + count - 1, in the picture's top rows.
    virtual bool Flush(int32_t, int32_t) { return true; }

    // Called once the JPEG layout is known. It picks the band height, matches the space to the
    // codec's components, and prepares any conversion before the picture is sized.
    bool Begin(const TPDFJPEGSamples& layout) override
    {
        Layout = layout;
        Band = BandRows(layout);
        if (Band <= 0 || !Decoder.MatchSpace(Plane, layout.FileComponents, ObjectNumber))
            return false;
        const bool image = Plane.Role == TRole::Image;
        const int colours = layout.FileComponents;
        // Without ready pixels, image samples go through a byte-row converter, and mask samples
        // through a 256-entry opacity table used only when it changes some value. With the default
        // 0 1 every sample maps to itself and Mapped stays false; with /Decode 1 0, sample 0 maps
        // to 255.
        if (!layout.Pixels) {
            const std::vector<double> table =
                DecodeTable(DecodePairs(Plane.Decode, Plane.Space.get(), colours, 8), colours, 8);
            if (image) {
                Converter = Plane.Space->ByteRowConverter(table);
            } else {
                Mapped = false;
                for (int s = 0; s < 256; ++s) {
                    const double v = table[std::size_t(s)];
                    Opacity[std::size_t(s)] = uint8_t(std::nearbyint((v < 0 ? 0 : v > 1 ? 1 : v) * 255));
                    Mapped = Mapped || Opacity[std::size_t(s)] != s;
                }
            }
        }
        // A band shorter than the image sizes the picture to one band; 0 asks for the whole
        // picture.
        if (!Rows.Begin({layout.Width, layout.Height, layout.Components, false},
                        image ? TPDFRowPictureKind::Colour : TPDFRowPictureKind::Opacity, {}, Converter.get(),
                        Band < layout.Height ? Band : 0)) {
            Decoder.FContext->Warn("No memory for an image of " + std::to_string(layout.Width) + " x " +
                                       std::to_string(layout.Height),
                                   ObjectNumber);
            return false;
        }
        return true;
    }
    // The codec writes each row into the room that TPDFPictureRows hands out, and Room is kept so
    // that Done can remap it.
    unsigned char* Row(int32_t) override { return Room = Rows.Room(); }
    // With bands of 64 rows over 150 rows, Flush is called after row 63 (first 0, 64 rows), row
    // 127 (64, 64) and row 149 (128, 22). Errors while pushing a row are warned about and stop
    // decoding.
    bool Done(int32_t y) override
    {
        if (Mapped)
            for (int32_t x = 0; x < Layout.Width; ++x)
                Room[x] = Opacity[Room[x]];
        try {
            Rows.Push(Room);
        } catch (const PDFError& error) {
            Decoder.FContext->Warn(std::string("Image colours not converted: ") + error.what(), ObjectNumber);
            return false;
        } catch (const std::bad_alloc&) {
            Decoder.FContext->Warn("Image colours not converted: out of memory", ObjectNumber);
            return false;
        }
        // A full band, or the last rows.
        if (Band < Layout.Height && ((y + 1) % Band == 0 || y + 1 == Layout.Height))
            return Flush(y - y % Band, y % Band + 1);
        return true;
    }
    // Rows the file never delivered take samples of zero.
    bool Finish(int32_t rows)
    {
        // rows is how many rows the codec delivered. Each missing row is filled with 0xff000000
        // pixels or zero samples and passed through Done, so the last band is still flushed.
        for (int32_t y = std::max(rows, 0); y < Layout.Height; ++y) {
            unsigned char* row = Row(y);
            if (Layout.Pixels)
                std::fill_n(reinterpret_cast<uint32_t*>(row), Layout.Width, 0xff000000u);
            else
                std::memset(row, 0, std::size_t(Layout.Width) * std::size_t(Layout.Components));
            if (!Done(y))
                return false;
        }
        return true;
    }
    QImage& Picture() { return Rows.Picture(); }

    TPDFImageDecoder& Decoder;
    TPlane& Plane;
    int64_t ObjectNumber;
    TPDFJPEGSamples Layout;
    int32_t Band = 0;
    std::unique_ptr<TPDFByteRowConverter> Converter;
    std::array<uint8_t, 256> Opacity{};
    bool Mapped = false;
    TPDFPictureRows Rows;
    unsigned char* Room = nullptr;
};

namespace {

// Pictures of at least this many bytes are drawn in bands when they can be.
constexpr uint64_t BandedPictureBytes = uint64_t(32) << 20;

// True within 1e-6 of an integer.
bool Whole(double v)
{
    return std::abs(v - std::nearbyint(v)) < 1e-6;
}

} // namespace

// Draws a large DCT image straight from the decoder, a band of rows at a time, without keeping the
// whole picture. It only does so for an unmasked image that is not a stencil, has DCT as its only
// filter, takes at least BandedPictureBytes at four bytes a pixel, and stays within the pixel cap.
// It returns whether any band was drawn, and sets pixels to the decoded size.
bool TPDFImageDecoder::DrawJPEGInBands(TPDFGenericCanvas& canvas, const TPDFStream& stream,
                                       const TPDFDictionary* resources, const TPDFMatrix& matrix, uint64_t& pixels)
{
    pixels = 0;
    const TPDFDictionary* dictionary = stream.GetDictionary();
    if (!dictionary || BooleanValue(dictionary->GetValue("ImageMask", true)) || dictionary->GetValue("SMask", true) ||
        dictionary->GetValue("Mask", true) || dictionary->GetValue("SMaskInData", true))
        return false;
    const std::vector<TPDFFilterStep> filters = ReadFilterChain(*dictionary, false);
    if (filters.size() != 1 || filters.front().Filter != TPDFFilter::DCT)
        return false;
    const int64_t width = IntegerValue(dictionary->GetValue("Width", true), 0);
    const int64_t height = IntegerValue(dictionary->GetValue("Height", true), 0);
    // 3000 × 3000 is 36,000,000 bytes at four a pixel, over the 33,554,432 of BandedPictureBytes,
    // so it qualifies; 2000 × 2000, at 16,000,000, does not.
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * 4 < BandedPictureBytes ||
        uint64_t(width) * uint64_t(height) > FContext->Limits().MaxImagePixels)
        return false;
    // Rows run down the page, or across it when turned by a quarter.
    const TPDFPoint upperLeft = TransformPoint(matrix, {0, 1});
    const TPDFPoint upperRight = TransformPoint(matrix, {1, 1});
    const TPDFPoint lowerLeft = TransformPoint(matrix, {0, 0});
    constexpr double Straight = 1e-9;
    // down means the top edge is horizontal and the left edge vertical, and across means the
    // reverse, a quarter turn. Skewed and other rotated placements are refused.
    const bool down = std::abs(upperRight.y - upperLeft.y) < Straight && std::abs(lowerLeft.x - upperLeft.x) < Straight;
    const bool across =
        std::abs(upperRight.x - upperLeft.x) < Straight && std::abs(lowerLeft.y - upperLeft.y) < Straight;
    // The edge where the bands start must lie on a whole device coordinate, so that band edges can
    // too.
    if ((!down && !across) || !Whole(down ? upperLeft.y : upperLeft.x))
        return false;
    // Signed: it is negative when rows run up or to the left.
    const double rowsLength = down ? lowerLeft.y - upperLeft.y : lowerLeft.x - upperLeft.x;

    const int64_t objectNumber = stream.IsIndirect() ? stream.ObjectNumber() : -1;
    // The same state that Load resets is reset here, but the picture is drawn band by band and not
    // kept in FPicture.
    FPicture = QImage();
    FStencil = false;
    FReduced = false;
    FCodecScale = 1;
    FDrawn = DrawnSizeOf(matrix);
    TPlane plane;
    plane.Role = TRole::Image;
    if (TPDFObject* space = dictionary->GetValue("ColorSpace", true))
        plane.Space = FResolver->Resolve(space, resources, false, objectNumber);
    if (!plane.Space)
        return false;
    plane.Decode = NumberArray(dictionary->GetValue("Decode", true));

    // Each band is drawn as the part of the parallelogram that its rows cover.
    struct TBandSink final : TJPEGSink {
        using TJPEGSink::TJPEGSink;
        // Picks the smallest band of 64 to 512 rows, shorter than the image, whose length on the
        // page is whole; 0 refuses banding. For 4000 rows over 2000 units each row is 0.5, so 64
        // rows span 32 units and 64 is chosen.
        int32_t BandRows(const TPDFJPEGSamples& layout) override
        {
            // Bands whose edges fall on whole pixels paint what the whole picture would.
            const double step = RowsLength / layout.Height;
            for (int32_t rows = 64; rows <= 512 && rows < layout.Height; ++rows)
                if (Whole(step * rows))
                    return rows;
            return 0;
        }
        // Maps the band to its strip of the parallelogram: the fractions top and bottom of the
        // image's height move the upper corners along the left edge. Rows 64..127 of 256 are the
        // strip from 0.25 to 0.5.
        bool Flush(int32_t first, int32_t count) override
        {
            const double top = double(first) / Layout.Height, bottom = double(first + count) / Layout.Height;
            const auto along = [&](const TPDFPoint& from, double t) {
                return TPDFPoint{from.x + (LowerLeft.x - UpperLeft.x) * t, from.y + (LowerLeft.y - UpperLeft.y) * t};
            };
            const TPDFPoint a = along(UpperLeft, top), b = along(UpperRight, top), c = along(UpperLeft, bottom);
            const QImage& picture = Picture();
            // The view shares the picture's bytes, so it must be drawn before the next band
            // overwrites them.
            const QImage rows(picture.constBits(), Layout.Width, count, picture.bytesPerLine(), picture.format());
            try {
                Canvas->DrawGraphic(rows, a.x, a.y, b.x, b.y, c.x, c.y);
            } catch (const std::bad_alloc&) {
                // Running out of memory returns false. Drawn keeps its value, so bands drawn
                // earlier still count.
                return false;
            }
            Drawn = true;
            return true;
        }
        TPDFGenericCanvas* Canvas = nullptr;
        TPDFPoint UpperLeft, UpperRight, LowerLeft;
        double RowsLength = 0;
        bool Drawn = false;
    };
    TBandSink sink(*this, plane, objectNumber);
    sink.Canvas = &canvas;
    sink.UpperLeft = upperLeft;
    sink.UpperRight = upperRight;
    sink.LowerLeft = lowerLeft;
    sink.RowsLength = rowsLength;
    TPDFJPEGDecodeOptions options;
    options.MaxPixels = FContext->Limits().MaxImagePixels;
    // -1 is the value DecodeJPEG passes when /DecodeParms gives no ColorTransform; this path reads
    // no parameters.
    options.ColorTransform = -1;
    options.DrawnWidth = FDrawn.Width;
    options.DrawnHeight = FDrawn.Height;
    // Plain grey or RGB spaces let the decoder deliver pixels directly.
    options.Pixels = PlainDeviceSpace(plane);
    int32_t rows = 0;
    try {
        // Finish pads rows that the file did not deliver, which also flushes the last band.
        if (DecodeJPEGRows(*FContext, stream.GetRawData(), options, sink, rows, objectNumber))
            sink.Finish(rows);
    } catch (const PDFError& error) {
        FContext->Warn(std::string("Image not drawn: ") + error.what(), objectNumber);
    } catch (const std::bad_alloc&) {
        FContext->Warn("Image not drawn: out of memory", objectNumber);
    }
    // pixels is the decoded layout's size, possibly reduced for drawing, and it is set only when a
    // band was drawn.
    if (sink.Drawn)
        pixels = uint64_t(sink.Layout.Width) * uint64_t(sink.Layout.Height);
    return sink.Drawn;
}

// True for DeviceGray, DeviceRGB, CalGray or CalRGB when every decode pair, given or default, is 0
// 1, so the samples need no conversion. DeviceRGB with /Decode 1 0 1 0 1 0 is not plain.
bool TPDFImageDecoder::PlainDeviceSpace(const TPlane& plane)
{
    if (!plane.Space)
        return false;
    const TPDFColorFamily family = plane.Space->Family();
    const int colours = plane.Space->Components();
    const bool device = family == TPDFColorFamily::DeviceGray || family == TPDFColorFamily::DeviceRGB ||
                        family == TPDFColorFamily::CalGray || family == TPDFColorFamily::CalRGB;
    const std::vector<double> decode = DecodePairs(plane.Decode, plane.Space.get(), colours, 8);
    bool plain = true;
    for (int c = 0; c < colours; ++c)
        plain = plain && decode[std::size_t(2 * c)] == 0 && decode[std::size_t(2 * c + 1)] == 1;
    return device && plain;
}

bool TPDFImageDecoder::DecodeJPEG(std::string_view bytes, const TPDFDictionary* parms, int64_t objectNumber,
                                  TPlane& plane, TPDFImageSamples& samples)
{
    TPDFJPEGDecodeOptions options;
    options.MaxPixels = FContext->Limits().MaxImagePixels;
    const int transform = int(ParmInteger(parms, "ColorTransform", -1));
    // A missing or negative ColorTransform is passed as -1.
    options.ColorTransform = transform < 0 ? -1 : transform;
    options.DrawnWidth = FDrawn.Width;
    options.DrawnHeight = FDrawn.Height;
    // A colour key compares raw samples, which only the general conversion keeps.
    const bool keyed = plane.Role == TRole::Image && !plane.ColorKey.empty();
    // Soft masks, and images with a space and no colour key, decode straight into a picture
    // through TJPEGSink. Stencils, keyed images and images without a space keep raw 8-bit samples
    // through TSamplesSink for DecodeRows.
    const bool direct = plane.Role == TRole::SoftMask || (plane.Role == TRole::Image && !keyed && plane.Space);
    // Grey and RGB samples of the plain ranges are the decoder's own pixels.
    if (direct && plane.Role == TRole::Image)
        options.Pixels = PlainDeviceSpace(plane);
    int32_t rows = 0;
    bool decoded = false;
    if (direct) {
        TJPEGSink sink(*this, plane, objectNumber);
        // A failed decode, or a Finish that fails, leaves the picture unset.
        decoded = DecodeJPEGRows(*FContext, bytes, options, sink, rows, objectNumber) && sink.Finish(rows);
        if (!decoded)
            return false;
        plane.Picture = std::move(sink.Picture());
        samples.Width = sink.Layout.Width;
        samples.Height = sink.Layout.Height;
        samples.Components = sink.Layout.FileComponents;
        samples.BitsPerComponent = 8;
        samples.Pictured = true;
        // Pixels decoded straight into a picture are counted here; samples left for DecodeRows are
        // counted there.
        FDecodedPixels += uint64_t(sink.Layout.Width) * uint64_t(sink.Layout.Height);
        NoteScale(sink.Layout, plane);
        return true;
    }
    TSamplesSink sink(samples);
    if (!DecodeJPEGRows(*FContext, bytes, options, sink, rows, objectNumber))
        return false;
    NoteScale(sink.Layout(), plane);
    return true;
}

void TPDFImageDecoder::NoteScale(const TPDFJPEGSamples& layout, TPlane& plane)
{
    // The reduction for the drawn size, apart from any for the pixel cap.
    const int32_t drawing = JPEGScaleForDrawing(layout.FileWidth, layout.FileHeight, FDrawn.Width, FDrawn.Height);
    // Only the image plane sets FCodecScale; a mask's scale does not count toward Serves.
    if (plane.Role == TRole::Image)
        FCodecScale = drawing;
    // A larger scale than the drawing one, or output smaller than the file size divided by the
    // scale, means pixels were also dropped for the cap. A 4000-wide file at scale 2 should give
    // 2000 columns, so 1900 marks the plane Reduced.
    if (layout.Scale > drawing || int64_t(layout.Width) * layout.Scale < layout.FileWidth ||
        int64_t(layout.Height) * layout.Scale < layout.FileHeight)
        plane.Reduced = true;
}

// Decodes an inline image with a resolver of its own, at LoadInlineImage's default drawn size;
// none is returned on failure.
std::unique_ptr<TPDFImageDecoder> DecodeInlineImage(TPDFContext& context, const TPDFDictionary& dictionary,
                                                    std::string_view data, const TPDFDictionary* resources,
                                                    TPDFSimpleColorManager* manager)
{
    auto decoder = std::make_unique<TPDFImageDecoder>(context, manager);
    if (!decoder->LoadInlineImage(dictionary, data, resources))
        return nullptr;
    return decoder;
}

// Like the overload above, but it borrows the caller's resolver and decodes for the given drawn
// size.
std::unique_ptr<TPDFImageDecoder> DecodeInlineImage(TPDFContext& context, const TPDFDictionary& dictionary,
                                                    std::string_view data, const TPDFDictionary* resources,
                                                    TPDFColorSpaceResolver& resolver, TPDFDrawnSize drawn)
{
    auto decoder = std::make_unique<TPDFImageDecoder>(context, resolver);
    if (!decoder->LoadInlineImage(dictionary, data, resources, drawn))
        return nullptr;
    return decoder;
}

} // namespace pw::pdf
