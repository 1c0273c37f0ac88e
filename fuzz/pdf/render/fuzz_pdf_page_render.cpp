// Renders the first page of an arbitrary file opened as a document: the
// page's boxes, rotation, content streams and resources (colour spaces,
// graphics states, XObjects, fonts, shadings and patterns) are whatever the
// file holds. The page is drawn at a low resolution under small limits, so
// a huge page, image or content costs little, with the catalog's optional
// content and the annotations' appearances; the bitmap must keep within the
// limits. With a second page, that page and then the first again are drawn
// with the fonts and masks the renders keep, and the first must come out as
// before.
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/render/PDFRenderCache.h"
#include "pdf/render/PDFRenderer.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

using namespace pw::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TPDFLimits limits;
    limits.DecodedStreamLimit = std::size_t(4) << 20;
    limits.MaxImagePixels = uint64_t(1) << 18;
    limits.ContentOperatorLimit = 200'000;
    limits.ContentOperandLimit = std::size_t(1) << 14;
    limits.MaxPageBitmapPixels = uint64_t(1) << 18;
    limits.ShadingSampleLimit = 1024;
    limits.PatternTilePixelLimit = uint64_t(1) << 16;
    TPDFContext context(limits);
    TPDFDocument document(context);
    try {
        if (!document.LoadFromString(std::string(reinterpret_cast<const char*>(data), size)))
            return 0;
        if (document.PageCount() < 1)
            return 0;
        TPDFPageTree& tree = document.PageTree();
        tree.SelectPage(1);
        TPDFDictionary* page = tree.SelectedPageDictionary();
        if (!page)
            return 0;
        const TPDFDictionary* properties = nullptr;
        if (TPDFDictionary* catalog = document.GetCatalog())
            properties = PDFCast<TPDFDictionary>(catalog->GetValue("OCProperties", true));
        // Fonts and glyph masks kept from page to page, as a page thread of the import keeps them.
        TPDFRenderCache cache(context);
        const auto render = [&](TPDFDictionary* dictionary, TPDFRenderCache& kept) {
            TPDFRenderer renderer(context);
            renderer.SetCache(&kept);
            renderer.SetResolution(36);
            renderer.SetPage(dictionary);
            renderer.SetOptionalContent(properties);
            renderer.RenderPage();
            const QImage bitmap = renderer.Bitmap();
            if (!bitmap.isNull() && (bitmap.width() > PDFMaxBitmapSide || bitmap.height() > PDFMaxBitmapSide ||
                                     uint64_t(bitmap.width()) * uint64_t(bitmap.height()) > limits.MaxPageBitmapPixels))
                __builtin_trap();
            return bitmap;
        };
        render(page, cache);
        // The page again after another: what the cache kept must not change
        // its pixels. It is held to the page drawn with an empty cache at the
        // same time, since the document may have read its objects differently
        // once the other page reached them first.
        if (document.PageCount() >= 2) {
            tree.SelectPage(2);
            if (TPDFDictionary* second = tree.SelectedPageDictionary())
                render(second, cache);
            TPDFRenderCache empty(context);
            if (render(page, cache) != render(page, empty))
                __builtin_trap();
        }
    } catch (const std::exception&) {
        // The document reader may refuse what it cannot read; rendering itself reports by its error text.
    }
    return 0;
}
