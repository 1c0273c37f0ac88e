/*
 * Builds an empty one-frame movie: TBitWriter packs the stage rectangle's bit fields, AppendU16
 * and AppendU32 add little-endian numbers, and MinimalSwf puts the uncompressed header in front.
 */
#include "SwfWriter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pw::res {

namespace {

class TBitWriter {
public:
    // Writes the lowest bits of value, most significant first; Finish pads the last byte with zero
    // bits.
    void Put(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            FCurrent = static_cast<std::uint8_t>((FCurrent << 1) | ((value >> i) & 1u));
            if (++FFill == 8)
                Flush();
        }
    }
    QByteArray Finish()
    {
        if (FFill > 0) {
            FCurrent = static_cast<std::uint8_t>(FCurrent << (8 - FFill));
            Flush();
        }
        return FBytes;
    }

private:
    void Flush()
    {
        FBytes.append(static_cast<char>(FCurrent));
        FCurrent = 0;
        FFill = 0;
    }
    QByteArray FBytes;
    std::uint8_t FCurrent = 0;
    int FFill = 0;
};

void AppendU16(QByteArray& out, std::uint16_t value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

void AppendU32(QByteArray& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray MinimalSwf(int width, int height)
{
    // 20 twips per pixel, so 900 pixels give 18000.
    const std::uint32_t xmax = static_cast<std::uint32_t>(width) * 20;
    const std::uint32_t ymax = static_cast<std::uint32_t>(height) * 20;
    // Signed fields: one bit more than the largest value needs.
    int bits = 1;
    // Counts until the shifted value reaches zero, which is one past its bit length; 18000 needs
    // 15 bits, so bits ends at 16.
    while ((std::max(xmax, ymax) >> (bits - 1)) != 0)
        ++bits;
    TBitWriter rect;
    rect.Put(static_cast<std::uint32_t>(bits), 5);
    rect.Put(0, bits);
    rect.Put(xmax, bits);
    rect.Put(0, bits);
    rect.Put(ymax, bits);

    QByteArray body = rect.Finish();
    AppendU16(body, 24 << 8); // 24 frames a second, 8.8 fixed point
    AppendU16(body, 1);       // one frame
    // Short tag header: code 1 shifted past the six length bits, with length 0.
    AppendU16(body, 1 << 6);  // ShowFrame
    AppendU16(body, 0);       // End

    QByteArray swf("FWS");
    swf.append(static_cast<char>(10));
    // The length counts the whole file, the 8 header bytes included.
    AppendU32(swf, static_cast<std::uint32_t>(8 + body.size()));
    return swf + body;
}

} // namespace pw::res
