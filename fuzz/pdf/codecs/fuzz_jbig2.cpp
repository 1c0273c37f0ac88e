// Decodes arbitrary data as a JBIG2 stream. The first two bytes give how many
// of the following bytes are the global segments; the rest is the page data.
#include "pdf/codecs/LeafPDFJBIG2.h"

#include <cstddef>
#include <cstdint>

using namespace pw::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    size_t globals = static_cast<size_t>(data[0]) << 8 | data[1];
    data += 2;
    size -= 2;
    if (globals > size)
        globals = size;
    TCodecLimits limits;
    limits.MaxImagePixels = 1u << 20;
    TLPLJBIG2Decoder decoder(limits);
    if (decoder.DecodeWithGlobals({data + globals, size - globals}, {data, globals})) {
        TJBIG2ByteArray row;
        for (int32_t y = 0; y < decoder.Height(); ++y)
            decoder.GetScanline(y, row);
    }
    return 0;
}
