/*
 * Keeps one document's fonts and glyph masks from page to page, pruning them when each page
 * starts.
 */
#include "pdf/render/PDFRenderCache.h"

#include "pdf/document/PDFContext.h"

namespace pw::pdf {

TPDFRenderCache::TPDFRenderCache(TPDFContext& context)
    : FContext(context), FFonts(context), FGlyphs(context.Limits().GlyphMaskCacheBytes)
{
    FFonts.LoadRasterizers = true;
}

void TPDFRenderCache::BeginPage()
{
    FFonts.ForEachRecord([](TPDFFontCollectionData& font) {
        if (font.Type3)
            font.Rasterizer.reset();
    });
    // Every font dropped to meet the byte limit has its cached glyph masks removed too, so no mask
    // outlives its font.
    FFonts.DropLeastRecentlyUsed(FContext.Limits().FontCacheBytes,
                                 [this](const TPDFFontCollectionData& font) { FGlyphs.DropFont(&font); });
}

} // namespace pw::pdf
