#include "pdf/leaf/LeafPDF.h"

namespace pw::pdf {

std::string TLeafPDF::ReadPageText(int /*options*/)
{
    FLastError = LeafErrorNone;
    return {};
}

} // namespace pw::pdf
