#pragma once

// Byte and bit reader over JBIG2 data; reads beyond the end give 0 and mark
// the reader exhausted.

#include <cstdint>
#include <span>

namespace pw::pdf {

class TStreamReader {
public:
    explicit TStreamReader(std::span<const uint8_t> data) : FData(data) {}

    std::span<const uint8_t> Data() const { return FData; }
    size_t Position() const { return FPos; }
    void Seek(size_t pos) { FPos = pos, FBit = 7; }
    bool AtEnd() const { return FPos >= FData.size(); }
    bool Exhausted() const { return FExhausted; }
    // Bits read or skipped so far.
    uint64_t BitPosition() const
    {
        return uint64_t(FPos < FData.size() ? FPos : FData.size()) * 8 + uint64_t(7 - FBit);
    }
    size_t Remaining() const { return FPos < FData.size() ? FData.size() - FPos : 0; }
    // The bytes from the position on, at most count of them.
    std::span<const uint8_t> Rest(size_t count = SIZE_MAX) const
    {
        if (FPos >= FData.size())
            return {};
        return FData.subspan(FPos, count < FData.size() - FPos ? count : FData.size() - FPos);
    }

    uint8_t ReadByte()
    {
        AlignToByte();
        if (FPos < FData.size())
            return FData[FPos++];
        FExhausted = true;
        ++FPos;
        return 0;
    }
    uint16_t ReadUInt16() { return static_cast<uint16_t>(ReadByte() << 8 | ReadByte()); }
    uint32_t ReadUInt32()
    {
        const uint32_t high = ReadUInt16();
        return high << 16 | ReadUInt16();
    }
    int8_t ReadInt8() { return static_cast<int8_t>(ReadByte()); }
    void Skip(size_t bytes)
    {
        AlignToByte();
        FPos = bytes > SIZE_MAX - FPos ? SIZE_MAX : FPos + bytes;
    }

    int ReadBit()
    {
        if (FPos >= FData.size())
            FExhausted = true;
        const int bit = FPos < FData.size() ? (FData[FPos] >> FBit) & 1 : 0;
        if (FBit == 0) {
            FBit = 7;
            ++FPos;
        } else {
            --FBit;
        }
        return bit;
    }
    uint32_t ReadBits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | static_cast<uint32_t>(ReadBit());
        return v;
    }
    // Moves on to the next byte when inside one.
    void AlignToByte()
    {
        if (FBit != 7) {
            FBit = 7;
            ++FPos;
        }
    }

private:
    std::span<const uint8_t> FData;
    size_t FPos = 0;
    int FBit = 7;
    bool FExhausted = false;
};

} // namespace pw::pdf
