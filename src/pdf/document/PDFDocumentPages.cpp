// The document's side of its page tree.
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"

namespace pw::pdf {

void TPDFDocument::MakePageTree(TPDFDictionary* root)
{
    TPDFPageTree::TCallbacks callbacks;
    callbacks.PrepareObject = [this](int32_t objectNumber) {
        if (EncryptionState() == EncryptionSupported && !FFileKey.empty())
            PrepareObject(objectNumber);
    };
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
    const int32_t count = FPageTree->PageCount();
    for (int32_t n = 1; n <= count; ++n) {
        const TPDFDictionary* candidate = FPageTree->GetPageDictionary(n);
        if (candidate == page ||
            (candidate && page->IsIndirect() && candidate->IsIndirect() &&
             candidate->ObjectNumber() == page->ObjectNumber() && candidate->Generation() == page->Generation()))
            return n;
    }
    return 0;
}

} // namespace pw::pdf
