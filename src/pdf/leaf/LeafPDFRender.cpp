#include "pdf/leaf/LeafPDF.h"

namespace pw::pdf {

int TLeafPDF::RenderPageImageToFile(double /*resolution*/, int32_t /*page*/, int /*outputKind*/,
                                    std::string_view /*fileName*/)
{
    FRenderErrorText = "Page rendering is not available.";
    return 0;
}

} // namespace pw::pdf
