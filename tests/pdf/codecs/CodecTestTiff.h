/*
 * Makes 1-bit pictures into fax-coded test data by way of the tiffcp tool. WriteTiff lays a
 * TPicture out as an uncompressed one-strip TIFF. EncodeWithTiffcp has tiffcp recompress it in a
 * temporary folder with a given codec. ReadTiffStrip then pulls the single compressed strip back
 * out, so a decoder's output can be set against tiffcp's encoder.
 */
#pragma once

// A 1-bit picture and its round trip through tiffcp's fax coders.

#include "pdf/codecs/CodecTestTools.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pw::test {

// A 1-bit picture, rows of (width + 7) / 8 bytes, 1 = black.
struct TPicture {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Bits;

    // Bytes per row, rounded up: width 37 gives 5, the last 3 bits of each row being pad.
    size_t Stride() const { return (static_cast<size_t>(Width) + 7) / 8; }
    void Set(int32_t x, int32_t y)
    {
        // Bits run most significant first: x = 10 lies in byte 1 under mask 0x80 >> 2 = 0x20. Bits
        // must already hold Stride() * Height bytes.
        Bits[static_cast<size_t>(y) * Stride() + static_cast<size_t>(x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    bool Get(int32_t x, int32_t y) const
    {
        return (Bits[static_cast<size_t>(y) * Stride() + static_cast<size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
    }
};

// Low byte first, matching the little-endian "II" header that WriteTiff writes.
inline void Put16(QByteArray& b, int v)
{
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}

inline void Put32(QByteArray& b, uint32_t v)
{
    Put16(b, static_cast<int>(v & 0xFFFF));
    Put16(b, static_cast<int>(v >> 16));
}

// An uncompressed little-endian bilevel TIFF (0 = white) in one strip.
inline QByteArray WriteTiff(const TPicture& p)
{
    QByteArray b("II*\0", 4);
    Put32(b, 8);
    const int entries = 9;
    // The 8-byte header, 2-byte entry count, nine 12-byte entries and 4-byte next-directory offset
    // put the pixel data at byte 122.
    const uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
    Put16(b, entries);
    auto entry = [&](int tag, int type, uint32_t value) {
        Put16(b, tag);
        Put16(b, type);
        Put32(b, 1);
        // A type 3 value takes 16 bits, padded with two zero bytes to fill the 4-byte value field;
        // other types take all 32 bits.
        if (type == 3) {
            Put16(b, static_cast<int>(value));
            Put16(b, 0);
        } else {
            Put32(b, value);
        }
    };
    entry(256, 4, static_cast<uint32_t>(p.Width));
    entry(257, 4, static_cast<uint32_t>(p.Height));
    entry(258, 3, 1);
    entry(259, 3, 1);
    entry(262, 3, 0);
    entry(273, 4, dataOffset);
    entry(277, 3, 1);
    entry(278, 4, static_cast<uint32_t>(p.Height));
    entry(279, 4, static_cast<uint32_t>(p.Bits.size()));
    // A zero next-directory offset ends the chain after this one directory.
    Put32(b, 0);
    b.append(reinterpret_cast<const char*>(p.Bits.data()), static_cast<qsizetype>(p.Bits.size()));
    return b;
}

// The single strip of a TIFF that tiffcp wrote.
inline std::vector<uint8_t> ReadTiffStrip(const QByteArray& tiff)
{
    const auto* d = reinterpret_cast<const uint8_t*>(tiff.constData());
    const size_t size = static_cast<size_t>(tiff.size());
    if (size < 8)
        return {};
    // The first byte sets the byte order: 'I' means little-endian, anything else big-endian.
    const bool little = d[0] == 'I';
    auto get = [&](size_t at, int bytes) -> uint32_t {
        // A read past the end gives 0, so a short file yields offset and length 0 and an empty
        // strip instead of reading outside the buffer.
        if (at + static_cast<size_t>(bytes) > size)
            return 0;
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint32_t>(d[at + (little ? i : bytes - 1 - i)]) << (8 * (little ? i : bytes - 1 - i));
        return v;
    };
    const size_t ifd = get(4, 4);
    const uint32_t count = get(ifd, 2);
    uint32_t offset = 0, length = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t e = ifd + 2 + i * 12;
        const uint32_t tag = get(e, 2), type = get(e + 2, 2), n = get(e + 4, 4);
        const uint32_t value = type == 3 ? get(e + 8, 2) : get(e + 8, 4);
        // Every entry is expected to hold one value, so tags 273 and 279 give a single strip
        // offset and length.
        EXPECT_EQ(n, 1u) << "more than one strip";
        if (tag == 273)
            offset = value;
        if (tag == 279)
            length = value;
    }
    // A strip that would run past the end of the file gives an empty vector.
    if (static_cast<size_t>(offset) + length > size)
        return {};
    return std::vector<uint8_t>(d + offset, d + offset + length);
}

// Encodes the picture with tiffcp's codec option ("g3", "g3:2d", "g4", ...).
inline std::vector<uint8_t> EncodeWithTiffcp(const TPicture& p, const char* codec)
{
    pw::test::TempFolder folder;
    pw::test::WriteFileBytes(folder.file("in.tif"), WriteTiff(p));
    std::string error;
    const bool ok =
        RunTool(FindTool("tiffcp"),
                {"-c", codec, "-r", QString::number(p.Height), folder.file("in.tif"), folder.file("out.tif")}, &error);
    // A failed run is reported with the tool's output, but the strip is still read and may then be
    // empty.
    EXPECT_TRUE(ok) << error;
    return ReadTiffStrip(pw::test::ReadFileBytes(folder.file("out.tif")));
}

} // namespace pw::test
