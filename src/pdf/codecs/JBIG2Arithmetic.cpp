/*
 * Decodes JBIG2 arithmetic-coded data. TArithmeticDecoder keeps the interval register FA, the code
 * register FC and the bit counter FCT. Each DecodeBit reads one decision under a context byte the
 * caller owns, and adapts that byte through QeTable. TIntegerDecoder and TIAIDDecoder own their
 * context arrays and call DecodeBit repeatedly, choosing each context from the bits decoded so
 * far. Several decoders may share one TArithmeticDecoder, so their Decode calls must come in the
 * order the data was coded.
 */
#include "pdf/codecs/JBIG2Arithmetic.h"

#include <algorithm>

namespace pw::pdf {

namespace {

// One probability state: Qe is its estimate, NMPS and NLPS are the next state indexes after a more
// or less probable symbol, and a set Switch flips the MPS on a less probable one.
struct TQeEntry {
    uint16_t Qe;
    uint8_t NMPS;
    uint8_t NLPS;
    uint8_t Switch;
};

// Table E.1.
constexpr TQeEntry QeTable[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

} // namespace

TArithmeticDecoder::TArithmeticDecoder(std::span<const uint8_t> data) : FData(data)
{
    // The first byte goes to bits 16 to 23, and ByteIn adds the second. After the shift by 7, FCT
    // is 1 for a plain second byte, or 0 when the second byte followed 0xFF.
    FC = static_cast<uint32_t>(ByteAt(0)) << 16;
    ByteIn();
    FC <<= 7;
    FCT -= 7;
    FA = 0x8000;
}

void TArithmeticDecoder::ByteIn()
{
    // ByteAt gives 0xFF past the end, so the end of the data acts like a marker. At a marker FPos
    // stays put and each later call feeds 0xFF00 again, which FOnesFed counts for Exhausted. Any
    // other 0xFF carries a stuffed bit, so the next byte is shifted by 9 and gives only 7 bits.
    if (ByteAt(FPos) == 0xFF) {
        if (ByteAt(FPos + 1) > 0x8F) {
            // A marker: feed 1 bits without moving on.
            FC += 0xFF00;
            FCT = 8;
            ++FOnesFed;
        } else {
            ++FPos;
            FC += static_cast<uint32_t>(ByteAt(FPos)) << 9;
            FCT = 7;
        }
    } else {
        ++FPos;
        FC += static_cast<uint32_t>(ByteAt(FPos)) << 8;
        FCT = 8;
    }
}

// The context byte packs the state index in its low 7 bits and the MPS in bit 7. When the upper
// part is chosen and FA keeps its top bit, the MPS returns at once and neither the context nor the
// registers are renormalized.
int TArithmeticDecoder::DecodeBit(uint8_t& context)
{
    ++FDecisions;
    int index = context & 0x7F;
    int mps = context >> 7;
    const TQeEntry& q = QeTable[index];
    int d;
    FA -= q.Qe;
    // The less probable symbol takes the lower part of the interval.
    if ((FC >> 16) < q.Qe) {
        // When the LPS interval Qe is larger than what remains of FA, the two symbols swap parts,
        // so the lower part then decodes as the MPS.
        if (FA < q.Qe) {
            d = mps;
            index = q.NMPS;
        } else {
            d = 1 - mps;
            if (q.Switch)
                mps = 1 - mps;
            index = q.NLPS;
        }
        FA = q.Qe;
    } else {
        FC -= static_cast<uint32_t>(q.Qe) << 16;
        if (FA & 0x8000)
            return mps;
        if (FA < q.Qe) {
            d = 1 - mps;
            if (q.Switch)
                mps = 1 - mps;
            index = q.NLPS;
        } else {
            d = mps;
            index = q.NMPS;
        }
    }
    // The context is only rewritten on paths that renormalize; the fast MPS return leaves it as it
    // was.
    context = static_cast<uint8_t>(index | (mps << 7));
    // Doubles FA until its top bit is set again, shifting FC with it and fetching a byte whenever
    // the counter reaches zero.
    do {
        if (FCT == 0)
            ByteIn();
        FA <<= 1;
        FC <<= 1;
        --FCT;
    } while ((FA & 0x8000) == 0);
    return d;
}

std::optional<int32_t> TIntegerDecoder::Decode(TArithmeticDecoder& decoder)
{
    // prev starts at 1 and gains one decoded bit per decision. Once prev reaches 256, only its low
    // 8 bits are kept, with bit 8 set, so the index stays in 256 to 511. For example, prev 300 and
    // d 1 give (601 & 511) | 256 = 345.
    uint32_t prev = 1;
    auto bit = [&] {
        const int d = decoder.DecodeBit(FContexts[prev]);
        prev = prev < 256 ? (prev << 1) | static_cast<uint32_t>(d)
                          : (((prev << 1) | static_cast<uint32_t>(d)) & 511) | 256;
        return d;
    };
    auto bits = [&](int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | static_cast<uint64_t>(bit());
        return v;
    };
    // A prefix of 1 bits picks the range: 0-3, 4-19, 20-83, 84-339, 340-4435, or 4436 and up. For
    // example, sign 0, then 1, 0, then the four bits 0101 give 5 + 4 = 9.
    const int sign = bit();
    uint64_t value;
    if (!bit())
        value = bits(2);
    else if (!bit())
        value = bits(4) + 4;
    else if (!bit())
        value = bits(6) + 20;
    else if (!bit())
        value = bits(8) + 84;
    else if (!bit())
        value = bits(12) + 340;
    else
        value = bits(32) + 4436;
    // Negative zero is the out-of-band value.
    if (sign && value == 0)
        return std::nullopt;
    // The 32-bit branch can exceed INT32_MAX (up to 2^32 - 1 + 4436), so the magnitude is clamped
    // before the sign is applied.
    const int64_t v = std::min<uint64_t>(value, INT32_MAX);
    return static_cast<int32_t>(sign ? -v : v);
}

// Indexes used by Decode stay below 2^codeLength, inside the 2^(codeLength + 1) entries. A code
// length of 0 makes Decode return 0 without reading a decision.
void TIAIDDecoder::Reset(int codeLength)
{
    FCodeLength = codeLength;
    FContexts.assign(size_t(1) << (codeLength + 1), 0);
}

uint32_t TIAIDDecoder::Decode(TArithmeticDecoder& decoder)
{
    uint32_t prev = 1;
    for (int i = 0; i < FCodeLength; ++i)
        prev = (prev << 1) | static_cast<uint32_t>(decoder.DecodeBit(FContexts[prev]));
    // Strips the leading 1. For example, code length 3 with bits 1, 0, 1 gives prev 0b1101 = 13,
    // and 13 - 8 = 5.
    return prev - (1u << FCodeLength);
}

} // namespace pw::pdf
