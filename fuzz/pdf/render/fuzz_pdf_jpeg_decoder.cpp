// Decodes arbitrary bytes as a JPEG picture, as stored and with direct CMYK,
// under a small picture limit so that hostile headers meet the size check.
#include "pdf/document/PDFContext.h"
#include "pdf/render/LeafPDFJPEG.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pw::pdf::TPDFLimits limits;
    limits.MaxImagePixels = uint64_t(4) << 20;
    pw::pdf::TPDFContext context(limits);
    pw::pdf::TPDFJPEGImage picture(context);
    picture.LoadFromStream(std::string_view(reinterpret_cast<const char*>(data), size));
    const QImage& bitmap = picture.GetBitmap();
    if (!bitmap.isNull() && (bitmap.width() != picture.GetWidth() || bitmap.height() != picture.GetHeight()))
        __builtin_trap();
    picture.DecodeDirectCMYK();
    return 0;
}
