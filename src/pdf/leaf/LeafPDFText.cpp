#include "pdf/leaf/LeafPDF.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFOptionalContent.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/fonts/LeafPDFExtractor.h"
#include "pdf/fonts/LeafPDFFontCollection.h"

#include <memory>

namespace pw::pdf {

std::string TLeafPDF::ReadPageText(int options)
{
    FLastError = LeafErrorNone;
    // Options 3 to 6 ask for the renderer's text funnel, which is not built:
    // they give the empty text like every option outside 0 to 2.
    if (options < 0 || options > 2 || !FSelected)
        return {};
    try {
        TPDFPageTree& tree = FSelected->PageTree();
        if (tree.SelectedPage() == 0)
            return {};
        const std::string content = tree.JoinedContent();
        // The resources as the page has them: reading text changes nothing.
        const auto* resources = PDFCast<TPDFDictionary>(InheritedPageValue(tree.SelectedPageDictionary(), "Resources"));
        TEntry& entry = FDocuments[static_cast<std::size_t>(IndexOf(FSelected))];
        // Kept with the document, so that each font is loaded once for all
        // its pages; a record depends only on its font's objects, so what a
        // page reads does not depend on the pages read before it. The
        // rasterizers are asked for as the renderer asks: a stand-in's
        // widths and a program's readability decide the text too.
        if (!entry.TextFonts) {
            entry.TextFonts = std::make_unique<TPDFFontCollection>(*entry.Context);
            entry.TextFonts->LoadRasterizers = true;
            entry.TextFonts->DeferGlyphPrograms = true;
        }
        TPDFFontCollection& fonts = *entry.TextFonts;
        // Text draws no glyph, so the fonts grow only by the ones loaded:
        // they are weighed again only when some were.
        if (fonts.Loads() != entry.TextFontsWeighedAt) {
            fonts.DropLeastRecentlyUsed(entry.Context->Limits().FontCacheBytes, {});
            entry.TextFontsWeighedAt = fonts.Loads();
        }
        TPDFExtractor extractor(FSelected->Context(), resources, fonts);
        // The text that the page shows: its annotations' appearances come after its content.
        extractor.SetPage(tree.SelectedPageDictionary(), PDFOptionalContentProperties(FSelected->GetCatalog()));
        const std::u16string text = extractor.ExtractText(content, options == 1 ? ExtractPlainText : options);
        std::string utf8;
        UTF16ToUTF8(text, utf8, UNICODE_FORM_UTF16, UNICODE_FORM_UTF8, 0, 3);
        return utf8;
    } catch (...) {
        return {};
    }
}

} // namespace pw::pdf
