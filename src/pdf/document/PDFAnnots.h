#pragma once

#include "pdf/document/PDFObjects.h"

namespace pw::pdf {

// The selected page's /Annots array; none when the page has none.
class TPDFAnnots {
public:
    void SetArray(TPDFArray* array) { FArray = array; }
    void Clear() { FArray = nullptr; }
    TPDFArray* Array() const { return FArray; }
    int Count() const { return FArray ? FArray->Count() : 0; }

private:
    TPDFArray* FArray = nullptr;
};

} // namespace pw::pdf
