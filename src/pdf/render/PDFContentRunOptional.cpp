// Marked content and optional content of a content run: BMC and BDC open a
// sequence, EMC closes it; a /OC sequence whose group or membership is off
// hides what is painted until its EMC. What hides is decided in
// TPDFMarkedContent and TPDFOptionalContent, which the text extractor shares.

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
    return Optional().Shows(dictionary);
}

void TPDFContentRun::BeginMarkedContent(const std::string& tag, const TPDFOperand* properties)
{
    if (!FMarked.Begin(tag, properties, FResources, Optional()))
        FContext.Warn("Optional content /" + properties->Bytes + " not found in the resources", -1,
                      int64_t(FReader.OperatorPosition()));
}

void TPDFContentRun::EndMarkedContent()
{
    if (!FMarked.End())
        WarnOnce(FWarnedMarked, "EMC without its BMC or BDC ignored");
}

} // namespace pw::pdf
