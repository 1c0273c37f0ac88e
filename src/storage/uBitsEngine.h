#pragma once

#include <cstdint>

class QIODevice;

namespace pw {

// An SWF RECT in twips: Left = Xmin, Top = Ymin, Right = Xmax, Bottom = Ymax.
struct TSWFRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

// Bit-level reading and writing over a byte stream (not owned), most
// significant bit first, as the SWF header packs its rectangle.
class TBitsEngine {
public:
    explicit TBitsEngine(QIODevice* stream);

    // Appends the low n bits of value; n = 0 writes nothing.
    void WriteBits(std::uint32_t value, int n);
    // With completion asked for, pending bits are padded with zeros and
    // written; the partial byte is cleared in any case.
    void FlushBits(bool complete = true);
    void WriteRect(const TSWFRect& rect);

    // 0 for n < 1. Raises StorageError when the stream ends.
    std::uint32_t ReadUBits(int n);
    std::int32_t ReadSBits(int n);
    // Leaves the stream on the byte after the rectangle.
    TSWFRect ReadRect();
    std::uint8_t ReadByte();
    std::uint16_t ReadWord();

private:
    void WriteRawByte(std::uint8_t value);

    QIODevice* FStream;
    std::uint8_t FBitBuffer = 0;
    int FBitCount = 0;
};

} // namespace pw
