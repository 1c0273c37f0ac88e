// Decodes arbitrary data as a CCITTFaxDecode stream. The first four bytes
// choose K, the flags, Columns and Rows; the rest is the stream's data.
#include "pdf/codecs/LeafPDFCCITT.h"

#include <cstddef>
#include <cstdint>

using namespace pw::pdf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    TCCITTParams params;
    params.K = static_cast<int32_t>(data[0] % 4) - 1;
    params.EncodedByteAlign = data[0] & 0x10;
    params.BlackIs1 = data[0] & 0x20;
    params.EndOfBlock = data[0] & 0x40;
    params.DamagedRowsBeforeError = (data[0] & 0x80) ? 3 : 0;
    params.Columns = 1 + ((data[1] << 4 | data[2] >> 4) & 0xFFF);
    params.Rows = (data[2] & 0x0F) << 8 | data[3];
    TCodecLimits limits;
    limits.MaxImagePixels = 1u << 22;
    try {
        const TCCITTImage image = DecodeCCITTFax({data + 4, size - 4}, params, limits);
        if (image.Rows.size() != static_cast<size_t>(image.Height) * ((image.Width + 7) / 8))
            __builtin_trap();
    } catch (const ECodecError&) {
    }
    return 0;
}
