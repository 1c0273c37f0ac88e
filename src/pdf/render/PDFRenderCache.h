#pragma once

// What the page renders of one document on one thread keep from page to
// page: the fonts with their parsed programs, and their glyph masks. A
// renderer without one keeps its own for its one page. Each page thread has
// its own, so a page draws the same pixels on one thread or many.

#include "pdf/fonts/LeafPDFFontCollection.h"
#include "pdf/render/PDFGlyphCache.h"

namespace pw::pdf {

class TPDFContext;

class TPDFRenderCache {
public:
    // The limits are the context's; the context and the document whose
    // fonts are kept must outlive the cache.
    explicit TPDFRenderCache(TPDFContext& context);
    TPDFRenderCache(const TPDFRenderCache&) = delete;
    TPDFRenderCache& operator=(const TPDFRenderCache&) = delete;

    TPDFFontCollection& Fonts() { return FFonts; }
    TPDFGlyphCache& Glyphs() { return FGlyphs; }

    // Before a page, however the one before ended: the fonts used least
    // recently go, with their masks, until the rest are within the limit.
    // Type 3 fonts start each page afresh, as their procedures' images
    // depend on the resources of the page that draws them.
    void BeginPage();

private:
    TPDFContext& FContext;
    TPDFFontCollection FFonts;
    TPDFGlyphCache FGlyphs;
};

} // namespace pw::pdf
