/*
 * Renders one page into an RGB32 bitmap. RenderPage clears the last result, fits the resolution to
 * the bitmap caps, fills a white bitmap and builds the page's base matrix into FCTM. It then
 * decodes the content streams and runs them through RunContent on a TPDFPicasso over that bitmap,
 * then draws annotations. Each run is given the fonts and glyph masks of FCache (the renderer's
 * own, or one set by SetCache), the page's image cache and the optional-content states. SetPage
 * and SetResolution must come before RenderPage.
 */
#include "pdf/render/PDFRenderer.h"

#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFOptionalContent.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/fonts/LeafPDFFontCollection.h"
#include "pdf/render/PDFColorSpace.h"
#include "pdf/render/PDFContentRun.h"
#include "pdf/render/PDFGlyphCache.h"
#include "pdf/render/PDFImageCache.h"
#include "pdf/render/PDFPageBitmapPool.h"
#include "pdf/render/PDFRenderCache.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace pw::pdf {

namespace {

// A /Parent chain longer than this is taken as a loop.
constexpr int InheritanceDepthLimit = 64;

// An indirect reference is followed once; any other object comes back as given.
TPDFObject* Resolved(TPDFObject* object)
{
    if (auto* reference = PDFCast<TPDFIndRef>(object))
        return reference->Resolve();
    return object;
}

// Pixels for a length in points at a resolution: rounded up, so the page is covered.
double PixelsFor(double points, double resolution)
{
    const double exact = points * resolution;
    // Nearest whole number, stepped up when it falls short, gives the ceiling: 595 pt at 100 dpi
    // is 826.39, rounded to 826, and 826 x 72 < 59500, so 827.
    double pixels = std::nearbyint(exact / 72);
    if (pixels * 72 < exact)
        pixels += 1;
    // A zero or negative length still gets one pixel.
    return std::max(pixels, 1.0);
}

} // namespace

TPDFRenderer::TPDFRenderer(TPDFContext& context)
    : FContext(context), FResolver(std::make_unique<TPDFColorSpaceResolver>(context)),
      FScratch(std::make_unique<TPDFStructure>(context)), FOwnCache(std::make_unique<TPDFRenderCache>(context)),
      FCache(FOwnCache.get()), FImages(std::make_unique<TPDFImageCache>()),
      FOptional(std::make_unique<TPDFOptionalContent>())
{
}

TPDFRenderer::~TPDFRenderer() = default;

void TPDFRenderer::SetCache(TPDFRenderCache* cache)
{
    // A null cache returns to the renderer's own, so FCache is never null.
    FCache = cache ? cache : FOwnCache.get();
}

TPDFFontCollection& TPDFRenderer::Fonts()
{
    return FCache->Fonts();
}

const TPDFGlyphCache& TPDFRenderer::Glyphs() const
{
    return FCache->Glyphs();
}

void TPDFRenderer::SetOptionalContent(const TPDFDictionary* properties)
{
    // Runs prepared after this see the new states.
    FOptional = std::make_unique<TPDFOptionalContent>(properties);
}

TPDFObject* TPDFRenderer::InheritedValue(const TPDFDictionary& dictionary, std::string_view key)
{
    const TPDFDictionary* at = &dictionary;
    // A /Parent that is not a dictionary ends the walk; after 64 dictionaries a loop is assumed
    // and nullptr comes back as if the key were absent.
    for (int depth = 0; at && depth < InheritanceDepthLimit; ++depth) {
        if (TPDFObject* value = at->GetValue(key, true))
            return value;
        at = PDFCast<TPDFDictionary>(Resolved(at->GetValue("Parent", true)));
    }
    return nullptr;
}

void TPDFRenderer::Prepare(TPDFContentRun& run)
{
    // With glyph masks off, the run is given no glyph cache.
    run.SetFonts(&FCache->Fonts(), FGlyphMasks ? &FCache->Glyphs() : nullptr);
    run.SetImageCache(FImages.get());
    run.SetOptionalContent(FOptional.get());
}

bool TPDFRenderer::RunContent(TPDFGenericCanvas& canvas, const std::vector<std::string_view>& streams,
                              const TPDFDictionary* resources)
{
    FErrorText.clear();
    // The run starts from FCTM, so SetCTM before this sets its starting matrix.
    TPDFContentRun run(FContext, canvas, *FResolver, *FScratch, resources, FCTM);
    Prepare(run);
    try {
        run.Run(streams);
        return true;
    } catch (const std::exception& error) {
        // The position is shown one-based: a failure at position 0 reads "Token position 1".
        FErrorText = std::string("Rendering exception: ") + error.what() + "\r\nToken position " +
                     std::to_string(run.Position() + 1);
        return false;
    }
}

void TPDFRenderer::RenderPage()
{
    // A render that fails early leaves a null bitmap and a rendered resolution of 0; decoded
    // images are per page, while fonts stay in the cache.
    FErrorText.clear();
    FBitmap = QImage();
    FRenderedResolution = 0;
    FImages->Clear();
    if (!FPage) {
        FErrorText = "No page to render";
        return;
    }
    FCache->BeginPage();
    // NaN, infinite, zero or negative resolutions become 1 dpi.
    double resolution = FResolution > 0 && std::isfinite(FResolution) ? FResolution : 1;

    // The crop box within the media box, else the media box, else a letter page.
    const TPDFPageBox page = DrawnPageBox(FPage);
    const double llx = page.Left, lly = page.Bottom;
    const int rotate = page.Rotate;
    const double width = page.DrawnWidth(), height = page.DrawnHeight();

    // The bitmap stays within its caps: the resolution is lowered to fit.
    const double maxPixels =
        double(std::max<uint64_t>(1, std::min(PDFMaxBitmapPixels, FContext.Limits().MaxPageBitmapPixels)));
    double pixelsX = PixelsFor(width, resolution), pixelsY = PixelsFor(height, resolution);
    const auto tooLarge = [&] {
        return pixelsX > PDFMaxBitmapSide || pixelsY > PDFMaxBitmapSide || pixelsX * pixelsY > maxPixels;
    };
    if (tooLarge()) {
        const double asked = resolution;
        const double exactX = width * resolution / 72, exactY = height * resolution / 72;
        // With the caps at their largest, a 612 x 792 page at 2400 dpi (20400 x 26400 pixels) is
        // scaled by min(1, 0.803, 0.621, 0.353), to about 847 dpi.
        resolution *= std::min(
            {1.0, PDFMaxBitmapSide / exactX, PDFMaxBitmapSide / exactY, std::sqrt(maxPixels / (exactX * exactY))});
        for (int i = 0; i < 64; ++i) {
            pixelsX = PixelsFor(width, resolution);
            pixelsY = PixelsFor(height, resolution);
            if (!tooLarge())
                break;
            // Rounding up can still leave a size over a cap; each pass lowers the resolution by
            // 0.1%, for at most 64 passes, and the last size stands.
            resolution *= 0.999;
        }
        FContext.Warn("Page bitmap too large at " + std::to_string(asked) + " dpi; rendered at " +
                      std::to_string(resolution) + " dpi");
    }
    FRenderedResolution = resolution;

    FBitmap = MakePageBitmap(int(pixelsX), int(pixelsY), QImage::Format_RGB32);
    if (FBitmap.isNull()) {
        FErrorText = "No memory for a page bitmap of " + std::to_string(int(pixelsX)) + " x " +
                     std::to_string(int(pixelsY)) + " pixels";
        return;
    }
    FBitmap.fill(Qt::white);

    // Page space to device pixels: the translation to the box's corner, the
    // rotation, then the flip and scale, concatenated in that order. The
    // page's top edge is the bitmap's: the part of a pixel that rounding the
    // size up adds lies below the page, as it lies right of it.
    const double scale = resolution / 72;
    // The flip's origin is the page's height in pixels, never past the bitmap: 595 pt at 100 dpi
    // puts the top at 826.39 in a 827-row bitmap.
    TPDFMatrix ctm{scale, 0, 0, -scale, 0, std::min(pixelsY, height * scale)};
    TPDFMatrix rotation;
    switch (rotate) {
    case 90:
        rotation = {0, -1, 1, 0, 0, height};
        break;
    case 180:
        rotation = {-1, 0, 0, -1, width, height};
        break;
    case 270:
        rotation = {0, 1, -1, 0, width, 0};
        break;
    // Any other Rotate value leaves the identity, drawing the page unrotated.
    default:
        break;
    }
    MatrixMultiply(ctm, rotation, ctm);
    MatrixMultiply(ctm, TPDFMatrix{1, 0, 0, 1, -llx, -lly}, ctm);
    FCTM = ctm;

    // The content: one stream, or an array of streams run as one.
    std::vector<std::string> decoded;
    try {
        // Missing contents, or contents of another type, give no streams: the page stays white and
        // annotations are still drawn; array items that are not streams are skipped.
        TPDFObject* contents = Resolved(FPage->GetValue("Contents", true));
        if (auto* stream = PDFCast<TPDFStream>(contents)) {
            decoded.push_back(stream->GetDecodedData());
        } else if (auto* array = PDFCast<TPDFArray>(contents)) {
            for (int i = 0; i < array->Count(); ++i)
                if (auto* part = PDFCast<TPDFStream>(Resolved(array->GetItem(i))))
                    decoded.push_back(part->GetDecodedData());
        }
    } catch (const std::exception& error) {
        // The bitmap, already filled white, is kept.
        FErrorText = std::string("Page content not read: ") + error.what();
        return;
    }
    // The views point into decoded, which lives until the render returns.
    std::vector<std::string_view> streams(decoded.begin(), decoded.end());
    // Null when no dictionary is found up the /Parent chain.
    const auto* resources = PDFCast<TPDFDictionary>(Resolved(InheritedValue(*FPage, "Resources")));

    TPDFPicasso painter;
    painter.UseCanvas(FBitmap, FSettings);
    // A page whose content failed gets no annotations on top.
    if (RunContent(painter, streams, resources))
        DrawAnnotations(painter, *FPage, resources);
    // Painting on FBitmap ends here, before Bitmap() hands it out.
    painter.End();
}

} // namespace pw::pdf
