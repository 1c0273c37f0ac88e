// The annotations of a page, drawn after its content: each one's shown
// appearance (PDFAnnots.h), which the page text reads as well.

#include "pdf/render/PDFRenderer.h"

#include "pdf/document/PDFAnnots.h"
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFOptionalContent.h"
#include "pdf/render/PDFContentRun.h"

#include <exception>

namespace pw::pdf {

// Draws every annotation in the page's /Annots array that PDFShownAppearance accepts. All of them
// go through one content run that shares the page's resources and current matrix. When /Annots is
// missing or is not an array, nothing is drawn.
void TPDFRenderer::DrawAnnotations(TPDFGenericCanvas& canvas, const TPDFDictionary& page,
                                   const TPDFDictionary* resources)
{
    auto* annotations = PDFCast<TPDFArray>(page.GetValue("Annots", true));
    if (!annotations)
        return;
    TPDFContentRun run(FContext, canvas, *FResolver, *FScratch, resources, FCTM);
    Prepare(run);
    for (int i = 0; i < annotations->Count(); ++i) {
        TPDFObject* item = annotations->GetItem(i);
        // The annotation's object number when it is held by reference, or -1 for a direct
        // dictionary, so that a warning can name it.
        const int64_t annotationNumber = PDFCast<TPDFIndRef>(item) ? PDFCast<TPDFIndRef>(item)->ReferencedNumber() : -1;
        // An exception from one annotation skips only that annotation; the loop goes on with the
        // rest.
        try {
            TPDFShownAppearance shown;
            if (PDFShownAppearance(item, *FOptional, shown))
                run.DrawForm(*shown.Form, shown.Placement, shown.ObjectNumber);
        } catch (const std::exception& error) {
            FContext.Warn(std::string("Annotation not drawn: ") + error.what(), annotationNumber);
        }
    }
}

} // namespace pw::pdf
