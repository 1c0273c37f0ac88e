#pragma once

#include "pdf/document/PDFMatrix.h"
#include "pdf/document/PDFObjects.h"

#include <cstdint>

namespace pw::pdf {

class TPDFOptionalContent;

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

// The appearance of an annotation that a viewer shows on screen: a form
// whose bounding box, as its own /Matrix turns it, fills the annotation's
// rectangle. The renderer draws it and the page text reads it.
struct TPDFShownAppearance {
    const TPDFStream* Form = nullptr;
    // The form's object number; 0 for a direct one.
    int64_t ObjectNumber = 0;
    // From the form's space after its /Matrix to the page's space.
    TPDFMatrix Placement;
};

// The shown appearance of an item of a page's /Annots: its normal
// appearance (/AP /N, or the entry of /N that /AS names). None when the
// Hidden or NoView flag is set, optional content (of the annotation or the
// appearance) is off, or there is no rectangle, appearance, box or area to see.
bool PDFShownAppearance(const TPDFObject* item, const TPDFOptionalContent& optional, TPDFShownAppearance& shown);

} // namespace pw::pdf
