// Marked content and optional content of a content run: BMC and BDC open a
// sequence, EMC closes it; a /OC sequence whose group or membership is off
// hides what is painted until its EMC.

#include "pdf/render/PDFContentRun.h"

#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFOptionalContent.h"

namespace pw::pdf {

const TPDFOptionalContent& TPDFContentRun::Optional() const
{
    // Without the document's configuration, each group's own usage decides.
    static const TPDFOptionalContent unconfigured;
    return FOptional ? *FOptional : unconfigured;
}

bool TPDFContentRun::OptionalVisible(const TPDFDictionary& dictionary) const
{
    const TPDFObject* marker = dictionary.GetValue("OC");
    return !marker || Optional().Visible(marker);
}

void TPDFContentRun::BeginMarkedContent(const std::string& tag, const TPDFOperand* properties)
{
    if (tag == "OC" && FHiddenFrom == NotHidden && properties) {
        // The group or membership dictionary is named in /Properties; an
        // inline dictionary cannot refer to a group and changes nothing.
        const TPDFObject* marker = nullptr;
        if (properties->IsName() && FResources)
            if (auto* named = PDFCast<TPDFDictionary>(FResources->GetValue("Properties", true)))
                marker = named->GetValue(properties->Bytes, true);
        if (!marker && properties->IsName())
            FContext.Warn("Optional content /" + properties->Bytes + " not found in the resources", -1,
                          int64_t(FReader.OperatorPosition()));
        if (marker && !Optional().Visible(marker))
            FHiddenFrom = FMarkedDepth;
    }
    ++FMarkedDepth;
}

void TPDFContentRun::EndMarkedContent()
{
    if (FMarkedDepth == 0) {
        WarnOnce(FWarnedMarked, "EMC without its BMC or BDC ignored");
        return;
    }
    --FMarkedDepth;
    if (FMarkedDepth == FHiddenFrom)
        FHiddenFrom = NotHidden;
}

} // namespace pw::pdf
