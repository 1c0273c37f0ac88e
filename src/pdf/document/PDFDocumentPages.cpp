// The document's side of its page tree.
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"

namespace pw::pdf {

void TPDFDocument::MakePageTree(TPDFDictionary* root)
{
    TPDFPageTree::TCallbacks callbacks;
    callbacks.ObjectCount = [this] { return IndObjCount(); };
    FPageTree = std::make_unique<TPDFPageTree>(root, *FStore, std::move(callbacks));
}

int32_t TPDFDocument::PageCount()
{
    return FPageTree->PageCount();
}

int32_t TPDFDocument::PageNumberOfPage(const TPDFDictionary* page)
{
    if (!page)
        return 0;
    if (const int32_t number = FPageTree->PageNumberOf(page))
        return number;
    // Another object with the same numbers stands for the same page.
    TPDFIndObj* indirect = page->IsIndirect() ? FindIndObj(page->ObjectNumber()) : nullptr;
    if (!indirect || indirect->Generation() != page->Generation() || !indirect->IsLoaded())
        return 0;
    return FPageTree->PageNumberOf(PDFCast<TPDFDictionary>(indirect->GetObject()));
}

} // namespace pw::pdf
