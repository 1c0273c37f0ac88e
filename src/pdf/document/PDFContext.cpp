#include "pdf/document/PDFContext.h"

namespace pw::pdf {

void TPDFContext::Warn(std::string message, int64_t objectNumber, int64_t offset)
{
    ++FWarningCount;
    // A crafted file can hold millions of damaged places: keep a bounded few.
    if (FWarnings.size() >= FLimits.MaxWarnings)
        return;
    FWarnings.push_back({std::move(message), objectNumber, offset});
    if (FOnWarning)
        FOnWarning(FWarnings.back());
}

void TPDFContext::ClearWarnings()
{
    FWarnings.clear();
    FWarningCount = 0;
}

bool TPDFContext::EnterLoad()
{
    if (FLoadDepth >= FLimits.LoadDepthLimit)
        return false;
    ++FLoadDepth;
    return true;
}

void TPDFContext::LeaveLoad()
{
    if (FLoadDepth > 0)
        --FLoadDepth;
}

} // namespace pw::pdf
