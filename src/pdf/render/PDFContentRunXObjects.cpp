// Contents inside contents and pictures: nested runs, Form and Image
// XObjects (the Do operator) and inline images.

#include "pdf/render/PDFContentRun.h"

#include "pdf/document/PDFGenericCanvas.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFImageCache.h"
#include "pdf/render/PDFImageDecoder.h"
#include "pdf/render/PDFType3Rasterizer.h"

#include <algorithm>
#include <cmath>

namespace pw::pdf {

bool TPDFContentRun::RunNested(const std::vector<std::string_view>& streams, const TPDFDictionary* resources,
                               const TPDFMatrix& matrix, int64_t objectNumber)
{
    return RunNestedClipped(streams, resources, matrix, objectNumber, nullptr);
}

bool TPDFContentRun::MayNest(int64_t objectNumber)
{
    const int64_t at = int64_t(FReader.OperatorPosition());
    if (FDepth >= PDFNestingLimit) {
        FContext.Warn("Contents nested more than " + std::to_string(PDFNestingLimit) +
                          " deep; the deeper one is not drawn",
                      objectNumber > 0 ? objectNumber : -1, at);
        return false;
    }
    if (objectNumber > 0)
        for (const TPDFContentRun* run = this; run; run = run->FParent)
            if (run->FObjectNumber == objectNumber) {
                FContext.Warn("Object " + std::to_string(objectNumber) +
                                  " is drawn inside itself; the inner one is not drawn",
                              objectNumber, at);
                return false;
            }
    // Over the budget: the warning was given when it ran out.
    return FShared->Work < FContext.Limits().ContentOperatorLimit;
}

bool TPDFContentRun::RunNestedClipped(const std::vector<std::string_view>& streams, const TPDFDictionary* resources,
                                      const TPDFMatrix& matrix, int64_t objectNumber, const TClipBox* clip)
{
    if (!MayNest(objectNumber))
        return false;
    // Reading content is work too: the budget counts its bytes as well.
    std::size_t bytes = 0;
    for (std::string_view stream : streams)
        bytes += stream.size();
    if (!Charge(bytes / PDFContentBytesPerOperator))
        return false;
    TPDFMatrix ctm;
    MatrixMultiply(ctm, matrix, FState.CTM);
    if (!MatrixIsFinite(ctm)) {
        WarnOnce(FWarnedMatrix, "A matrix that leaves the number range is ignored");
        return false;
    }

    // A path being built cannot outlive a content drawn on the same canvas.
    if (FPathOpen) {
        FCanvas.EndPath();
        FPathOpen = false;
    }
    TPDFContentRun nested(FContext, FCanvas, FResolver, FScratch, resources ? resources : FResources, ctm);
    nested.FState = FState;
    nested.FState.CTM = ctm;
    nested.FHiddenByCaller = Hidden();
    Adopt(nested, objectNumber);

    // The nested run's own q ... Q are balanced by Run; this pair restores
    // the clip it started with, the bounding box's included.
    struct TClipScope {
        TPDFGenericCanvas& Canvas;
        explicit TClipScope(TPDFGenericCanvas& canvas) : Canvas(canvas) { Canvas.PushClip(); }
        ~TClipScope() { Canvas.PopClip(); }
    } scope(FCanvas);
    if (clip)
        nested.ClipRectangle(*clip);
    return nested.Run(streams);
}

void TPDFContentRun::Adopt(TPDFContentRun& nested, int64_t objectNumber)
{
    nested.FParent = this;
    nested.FDepth = FDepth + 1;
    nested.FObjectNumber = objectNumber;
    nested.FShared = FShared;
    nested.FImages = &Images();
    nested.FOptional = FOptional;
    nested.FPatternDepth = FPatternDepth;
    nested.SetFonts(FFonts, FGlyphs);
    nested.FReader.SetObjectNumber(objectNumber > 0 ? objectNumber : -1);
    nested.FReader.SetOperatorBudget(FContext.Limits().ContentOperatorLimit - FShared->Work);
}

void TPDFContentRun::ClipRectangle(const TClipBox& box)
{
    const TPDFPoint corners[4] = {ToDevice(box.X1, box.Y1), ToDevice(box.X2, box.Y1), ToDevice(box.X2, box.Y2),
                                  ToDevice(box.X1, box.Y2)};
    if (!Usable({corners[0], corners[1], corners[2], corners[3]}))
        return;
    FCanvas.BeginPath();
    FCanvas.MoveTo(corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i)
        FCanvas.LineTo(corners[i].x, corners[i].y);
    FCanvas.ClosePath();
    FCanvas.ClipPath(1);
    FCanvas.EndPath();
}

bool TPDFContentRun::DrawForm(const TPDFStream& form, const TPDFMatrix& placement, int64_t objectNumber)
{
    const TPDFDictionary* dictionary = form.GetDictionary();
    if (!dictionary)
        return false;
    TPDFMatrix matrix = placement;
    double values[6];
    if (PDFFixedNumbers(dictionary->GetValue("Matrix"), values, 6))
        MatrixMultiply(matrix, TPDFMatrix{values[0], values[1], values[2], values[3], values[4], values[5]}, placement);
    TClipBox box{};
    const bool clipped = PDFFixedNumbers(dictionary->GetValue("BBox"), values, 4);
    if (clipped)
        box = {std::min(values[0], values[2]), std::min(values[1], values[3]), std::max(values[0], values[2]),
               std::max(values[1], values[3])};
    // A form without resources of its own uses those of the content that draws it.
    const auto* resources = PDFCast<TPDFDictionary>(dictionary->GetValue("Resources", true));
    // Refused before its content is decoded, which a form drawn many times is only once.
    if (!MayNest(objectNumber))
        return false;
    const std::shared_ptr<const std::string> data = DecodedContent(form, objectNumber);
    return RunNestedClipped({*data}, resources, matrix, objectNumber, clipped ? &box : nullptr);
}

std::shared_ptr<const std::string> TPDFContentRun::DecodedContent(const TPDFStream& stream, int64_t objectNumber)
{
    if (objectNumber > 0)
        if (auto found = FShared->Contents.find(objectNumber); found != FShared->Contents.end())
            return found->second;
    auto data = std::make_shared<const std::string>(stream.GetDecodedData());
    if (objectNumber > 0 && FShared->ContentBytes + data->size() <= PDFFormContentCacheLimit) {
        FShared->Contents.emplace(objectNumber, data);
        FShared->ContentBytes += data->size();
    }
    return data;
}

void TPDFContentRun::DrawXObject(const std::string& name)
{
    auto* xobjects = FResources ? PDFCast<TPDFDictionary>(FResources->GetValue("XObject", true)) : nullptr;
    TPDFObject* entry = xobjects ? xobjects->GetValue(name) : nullptr;
    int32_t objectNumber = 0, generation = 0;
    if (auto* reference = PDFCast<TPDFIndRef>(entry)) {
        objectNumber = reference->ReferencedNumber();
        generation = reference->ReferencedGeneration();
        entry = reference->Resolve();
    }
    auto* stream = PDFCast<TPDFStream>(entry);
    if (!stream || !stream->GetDictionary()) {
        FContext.Warn("XObject /" + name + " not found in the resources", -1, int64_t(FReader.OperatorPosition()));
        return;
    }
    if (objectNumber <= 0 && stream->IsIndirect()) {
        objectNumber = stream->ObjectNumber();
        generation = stream->Generation();
    }
    const TPDFDictionary& dictionary = *stream->GetDictionary();
    if (!OptionalVisible(dictionary))
        return;
    auto* subtype = PDFCast<TPDFName>(dictionary.GetValue("Subtype", true));
    const std::string kind = subtype ? subtype->GetValue() : std::string();
    if (kind == "Form")
        DrawForm(*stream, TPDFMatrix{}, objectNumber);
    else if (kind == "Image")
        DrawImage(*stream, objectNumber, generation);
    // PostScript XObjects are for printers of old and are not drawn.
}

TPDFImageCache& TPDFContentRun::Images()
{
    if (!FImages) {
        FOwnImages = std::make_unique<TPDFImageCache>();
        FImages = FOwnImages.get();
    }
    return *FImages;
}

void TPDFContentRun::DrawImage(const TPDFStream& image, int32_t objectNumber, int32_t generation)
{
    TPDFDrawnSize drawn = DrawnSizeOf(FState.CTM);
    const TPDFImageDecoder* decoder = objectNumber > 0 ? Images().Find(objectNumber, generation) : nullptr;
    // A picture decoded for a smaller draw is decoded again for this one,
    // large enough for both, and takes the first one's place.
    if (decoder && !decoder->Serves(drawn)) {
        const TPDFDrawnSize before = decoder->DrawnFor();
        if (drawn.Width > 0 && drawn.Height > 0)
            drawn = {std::max(drawn.Width, before.Width), std::max(drawn.Height, before.Height)};
        decoder = nullptr;
    }
    std::unique_ptr<TPDFImageDecoder> direct;
    if (!decoder) {
        // A photo drawn at about its pixels goes from the codec to the page
        // in bands, without a whole picture of its own; it is not kept.
        TPDFImageDecoder banded(FContext, FResolver);
        FCanvas.SetFillAlpha(FState.FillAlpha);
        uint64_t pixels = 0;
        if (banded.DrawJPEGInBands(FCanvas, image, FResources, FState.CTM, pixels)) {
            Charge(pixels / PDFPixelsPerOperator);
            return;
        }
        auto made = std::make_unique<TPDFImageDecoder>(FContext, FResolver);
        made->LoadFromStream(image, FResources, drawn);
        ChargePicture(*made);
        // One that failed is kept as well, so that it fails only once.
        if (objectNumber > 0) {
            decoder = Images().Add(objectNumber, generation, std::move(made));
        } else {
            direct = std::move(made);
            decoder = direct.get();
        }
    }
    PaintImage(*decoder);
}

bool TPDFContentRun::ChargePicture(const TPDFImageDecoder& decoder)
{
    // The samples decoded, which a picture made smaller for its draw may hold far fewer of.
    const QImage& picture = decoder.Picture();
    return Charge(std::max(uint64_t(picture.width()) * uint64_t(picture.height()), decoder.DecodedPixels()) /
                  PDFPixelsPerOperator);
}

void TPDFContentRun::PaintImage(const TPDFImageDecoder& decoder)
{
    // A stencil paints in the fill colour; in a pattern it paints nothing.
    if (!decoder.Ready() || (decoder.IsStencil() && (!Paints(FState.FillSpace.get()) ||
                                                     FState.FillSpace->Family() == TPDFColorFamily::Pattern)))
        return;
    FCanvas.SetFillAlpha(FState.FillAlpha);
    decoder.Draw(FCanvas, FState.CTM, FState.FillColor);
}

void TPDFContentRun::InlineImage(const TPDFInlineImage& image)
{
    // The reader has consumed the data whether or not the image is drawn.
    if (Hidden() || !image.Dictionary)
        return;
    if (!Charge(1))
        return;
    // A glyph procedure's images are decoded once for the font.
    if (TPDFType3Rasterizer* font = FParent ? FParent->FType3Showing : nullptr) {
        const TPDFImageDecoder* decoder = font->FindImage(FParent->FType3Glyph, image.Position);
        if (!decoder) {
            auto decoded = DecodeInlineImage(FContext, *image.Dictionary, image.Data, FResources, FResolver);
            if (!decoded)
                return;
            decoder = &font->AddImage(FParent->FType3Glyph, image.Position, std::move(decoded));
        }
        if (ChargePicture(*decoder))
            PaintImage(*decoder);
        return;
    }
    if (auto decoder =
            DecodeInlineImage(FContext, *image.Dictionary, image.Data, FResources, FResolver, DrawnSizeOf(FState.CTM)))
        if (ChargePicture(*decoder))
            PaintImage(*decoder);
}

} // namespace pw::pdf
