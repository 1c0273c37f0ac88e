/*
 * Tracks the open marked-content sequences with a depth counter and records the depth at which the
 * first hidden /OC sequence began. Begin looks up a named properties operand in the resources'
 * /Properties and asks the optional-content state whether the marker is visible. End clears the
 * hiding only at the EMC that closes that sequence, so everything nested inside it stays hidden.
 */
#include "pdf/document/PDFMarkedContent.h"

#include "pdf/document/PDFContentReader.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFOptionalContent.h"

namespace pw::pdf {

const TPDFObject* TPDFMarkedContent::OptionalMarker(const TPDFOperand& properties, const TPDFDictionary* resources)
{
    if (!properties.IsName() || !resources)
        return nullptr;
    const auto* named = PDFCast<TPDFDictionary>(resources->GetValue("Properties", true));
    return named ? named->GetValue(properties.Bytes, true) : nullptr;
}

bool TPDFMarkedContent::Begin(std::string_view tag, const TPDFOperand* properties, const TPDFDictionary* resources,
                              const TPDFOptionalContent& optional)
{
    bool found = true;
    // Inside hidden content nothing more can hide it, nor show it.
    if (tag == "OC" && !Hidden() && properties) {
        const TPDFObject* marker = OptionalMarker(*properties, resources);
        // A property list written inline (not a name) counts as found even though it yields no
        // marker and hides nothing.
        found = marker || !properties->IsName();
        // The depth is recorded before the increment. For example, at depth 2 a hidden BDC sets
        // FHiddenFrom to 2 and the depth to 3. Its EMC then brings the depth back to 2 and ends
        // the hiding.
        if (marker && !optional.Visible(marker))
            FHiddenFrom = FDepth;
    }
    ++FDepth;
    return found;
}

bool TPDFMarkedContent::End()
{
    if (FDepth == 0)
        return false;
    --FDepth;
    if (FDepth == FHiddenFrom)
        FHiddenFrom = NotHidden;
    return true;
}

} // namespace pw::pdf
