// Renders the first page of arbitrary bytes read as a PDF file at a low
// resolution: its content with forms, images, optional content and the
// annotations' appearances, under small limits. The renderer must keep the
// painter's clip stack balanced and stay within the page bitmap.
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFPageTree.h"
#include "pdf/render/PDFRenderer.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

using namespace pw::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TPDFLimits limits;
    limits.MaxImagePixels = uint64_t(1) << 18;
    limits.DecodedStreamLimit = std::size_t(4) << 20;
    limits.ContentOperatorLimit = 200000;
    TPDFContext context(limits);
    TPDFDocument document(context);
    try {
        if (!document.LoadFromString(std::string(reinterpret_cast<const char*>(data), size)))
            return 0;
        TPDFDictionary* page = document.PageTree().GetPageDictionary(1);
        if (!page)
            return 0;
        TPDFRenderer renderer(context);
        renderer.SetResolution(18);
        renderer.SetPage(page);
        if (TPDFDictionary* catalog = document.GetCatalog())
            renderer.SetOptionalContent(PDFCast<TPDFDictionary>(catalog->GetValue("OCProperties", true)));
        renderer.RenderPage();
        if (uint64_t(renderer.Bitmap().width()) * uint64_t(renderer.Bitmap().height()) > PDFMaxBitmapPixels)
            __builtin_trap();
    } catch (const std::exception&) {
        // The document reader may refuse what it cannot read; rendering itself reports by its error text.
    }
    return 0;
}
