/*
 * Packs and unpacks SWF bit fields over a QIODevice. WriteBits and ReadUBits move bits most
 * significant first through a one-byte buffer with a count of pending bits, and FlushBits ends a
 * bit run so the next field starts on a byte boundary. WriteRect and ReadRect store a rectangle as
 * a five-bit width followed by four signed fields of that width, then flush. ReadWord reads two
 * bytes, low byte first, straight from the stream. Reading and writing share the same buffer and
 * count.
 */
#include "storage/uBitsEngine.h"

#include "storage/StorageError.h"

#include <QIODevice>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace pw {

namespace {

// The bits needed for value's magnitude: the smallest c with |value| < 2^c.
int MagnitudeBits(std::int32_t value)
{
    // Widening to 64 bits lets the magnitude of INT32_MIN fit without overflow; -5 gives 5, which
    // needs 3 bits.
    std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(value));
    int bits = 0;
    while (magnitude > 0) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

} // namespace

TBitsEngine::TBitsEngine(QIODevice* stream) : FStream(stream)
{
}

void TBitsEngine::WriteRawByte(std::uint8_t value)
{
    const char c = static_cast<char>(value);
    if (!FStream->putChar(c))
        throw StorageError("Cannot write SWF data");
}

void TBitsEngine::WriteBits(std::uint32_t value, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        // The pending bits sit in the buffer's low FBitCount bits until eight have gathered.
        FBitBuffer = static_cast<std::uint8_t>((FBitBuffer << 1) | ((value >> i) & 1u));
        if (++FBitCount == 8) {
            WriteRawByte(FBitBuffer);
            FBitBuffer = 0;
            FBitCount = 0;
        }
    }
}

void TBitsEngine::FlushBits(bool complete)
{
    // Pads a partial byte with zero bits on the right: three pending bits 101 are written as
    // 10100000.
    if (complete && FBitCount > 0)
        WriteRawByte(static_cast<std::uint8_t>(FBitBuffer << (8 - FBitCount)));
    FBitBuffer = 0;
    FBitCount = 0;
}

void TBitsEngine::WriteRect(const TSWFRect& rect)
{
    const std::int32_t xMin = std::min(rect.Left, rect.Right);
    const std::int32_t xMax = std::max(rect.Left, rect.Right);
    const std::int32_t yMin = std::min(rect.Top, rect.Bottom);
    const std::int32_t yMax = std::max(rect.Top, rect.Bottom);
    const int widest = std::max({MagnitudeBits(xMin), MagnitudeBits(xMax), MagnitudeBits(yMin), MagnitudeBits(yMax)});
    // One extra bit holds the sign; when all four values are 0 the width is 0 and only the
    // five-bit count is written. For example, xMax 100 needs 7 bits, so n is 8.
    const int n = widest == 0 ? 0 : widest + 1;
    // The bit count has five bits; values this wide cannot be stored.
    if (n > 31)
        throw StorageError("SWF frame rectangle out of range");
    WriteBits(static_cast<std::uint32_t>(n), 5);
    for (const std::int32_t v : {xMin, xMax, yMin, yMax})
        WriteBits(static_cast<std::uint32_t>(v), n);
    FlushBits(true);
}

std::uint32_t TBitsEngine::ReadUBits(int n)
{
    if (n < 1)
        return 0;
    if (n > 32)
        throw StorageError("SWF bit field too wide");
    std::uint64_t result = 0;
    for (int i = 0; i < n; ++i) {
        if (FBitCount == 0) {
            FBitBuffer = ReadByte();
            FBitCount = 8;
        }
        --FBitCount;
        result = (result << 1) | ((FBitBuffer >> FBitCount) & 1u);
    }
    return static_cast<std::uint32_t>(result);
}

std::int32_t TBitsEngine::ReadSBits(int n)
{
    std::uint32_t value = ReadUBits(n);
    // Sign extension: with n 4, the value 1100 has its top bit set, so the higher bits are filled
    // with ones and it reads as -4.
    if (n > 0 && n < 32 && (value & (1u << (n - 1))))
        value |= ~((1u << n) - 1u);
    return static_cast<std::int32_t>(value);
}

TSWFRect TBitsEngine::ReadRect()
{
    const int n = static_cast<int>(ReadUBits(5));
    TSWFRect rect;
    rect.Left = ReadSBits(n);
    rect.Right = ReadSBits(n);
    rect.Top = ReadSBits(n);
    rect.Bottom = ReadSBits(n);
    // Passing false drops the rest of the current byte, so the next read starts on a byte
    // boundary.
    FlushBits(false);
    return rect;
}

std::uint8_t TBitsEngine::ReadByte()
{
    char c = 0;
    if (!FStream->getChar(&c))
        throw StorageError("Unexpected end of SWF data");
    return static_cast<std::uint8_t>(c);
}

std::uint16_t TBitsEngine::ReadWord()
{
    const std::uint8_t low = ReadByte();
    const std::uint8_t high = ReadByte();
    return static_cast<std::uint16_t>(low | (high << 8));
}

} // namespace pw
