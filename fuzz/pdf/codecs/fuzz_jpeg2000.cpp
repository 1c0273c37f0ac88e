// Loads arbitrary data as a JPEG 2000 file or codestream.
#include "pdf/codecs/LeafPDFJpeg2000Bitmap.h"

#include <cstddef>
#include <cstdint>

using namespace pw::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TCodecLimits limits;
    limits.MaxImagePixels = 1u << 20;
    TJpeg2000Bitmap bitmap(limits);
    try {
        // A returned image must hold exactly Stride bytes for each of Height rows, or the trap
        // records a crash; EJpeg2000Error counts as an accepted outcome.
        bitmap.LoadFromStream({data, size});
        if (bitmap.Pixels().size() != bitmap.Stride() * static_cast<size_t>(bitmap.Height()))
            __builtin_trap();
    } catch (const EJpeg2000Error&) {
    }
    return 0;
}
