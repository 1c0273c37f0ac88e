/*
 * Builds JBIG2 Huffman tables and decodes signed values with them. Each line gives a prefix
 * length, a count of extra bits and a base value. The constructor assigns canonical prefix codes
 * to the lines, ordered by length and then by table order. Decode reads a prefix bit by bit, finds
 * its line, and adds or subtracts the extra bits. The fifteen standard tables are built once into
 * a static array on first use, and Standard returns references to them.
 */
#include "pdf/codecs/JBIG2Huffman.h"

#include "pdf/codecs/CodecLimits.h"

#include <algorithm>
#include <array>

namespace pw::pdf {

namespace {

using L = THuffmanLine;

// Lines of standard table B.n, each written as prefix length, range length, range low and kind.
// Out-of-band lines read no range bits. Any n outside 1 to 15 yields an empty list.
std::vector<THuffmanLine> StandardLines(int n)
{
    switch (n) {
    case 1:
        return {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {3, 32, 65808, L::Upper}};
    case 2:
        return {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {6, 32, 75, L::Upper}, {6, 0, 0, L::OutOfBand}};
    case 3:
        return {{8, 8, -256},
                {1, 0, 0},
                {2, 0, 1},
                {3, 0, 2},
                {4, 3, 3},
                {5, 6, 11},
                {8, 32, -257, L::Lower},
                {7, 32, 75, L::Upper},
                {6, 0, 0, L::OutOfBand}};
    case 4:
        return {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {5, 32, 76, L::Upper}};
    case 5:
        return {{7, 8, -255},         {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {7, 32, -256, L::Lower},
                {6, 32, 76, L::Upper}};
    case 6:
        return {{5, 10, -2048},
                {4, 9, -1024},
                {4, 8, -512},
                {4, 7, -256},
                {5, 6, -128},
                {5, 5, -64},
                {4, 5, -32},
                {2, 7, 0},
                {3, 7, 128},
                {3, 8, 256},
                {4, 9, 512},
                {4, 10, 1024},
                {6, 32, -2049, L::Lower},
                {6, 32, 2048, L::Upper}};
    case 7:
        return {{4, 9, -1024},
                {3, 8, -512},
                {4, 7, -256},
                {5, 6, -128},
                {5, 5, -64},
                {4, 5, -32},
                {4, 5, 0},
                {5, 5, 32},
                {5, 6, 64},
                {4, 7, 128},
                {3, 8, 256},
                {3, 9, 512},
                {3, 10, 1024},
                {5, 32, -1025, L::Lower},
                {5, 32, 2048, L::Upper}};
    case 8:
        return {{8, 3, -15},
                {9, 1, -7},
                {8, 1, -5},
                {9, 0, -3},
                {7, 0, -2},
                {4, 0, -1},
                {2, 1, 0},
                {5, 0, 2},
                {6, 0, 3},
                {3, 4, 4},
                {6, 1, 20},
                {4, 4, 22},
                {4, 5, 38},
                {5, 6, 70},
                {5, 7, 134},
                {6, 7, 262},
                {7, 8, 390},
                {6, 10, 646},
                {9, 32, -16, L::Lower},
                {9, 32, 1670, L::Upper},
                {2, 0, 0, L::OutOfBand}};
    case 9:
        return {{8, 4, -31},
                {9, 2, -15},
                {8, 2, -11},
                {9, 1, -7},
                {7, 1, -5},
                {4, 1, -3},
                {3, 1, -1},
                {3, 1, 1},
                {5, 1, 3},
                {6, 1, 5},
                {3, 5, 7},
                {6, 2, 39},
                {4, 5, 43},
                {4, 6, 75},
                {5, 7, 139},
                {5, 8, 267},
                {6, 8, 523},
                {7, 9, 779},
                {6, 11, 1291},
                {9, 32, -32, L::Lower},
                {9, 32, 3339, L::Upper},
                {2, 0, 0, L::OutOfBand}};
    case 10:
        return {{7, 4, -21},
                {8, 0, -5},
                {7, 0, -4},
                {5, 0, -3},
                {2, 2, -2},
                {5, 0, 2},
                {6, 0, 3},
                {7, 0, 4},
                {8, 0, 5},
                {2, 6, 6},
                {5, 5, 70},
                {6, 5, 102},
                {6, 6, 134},
                {6, 7, 198},
                {6, 8, 326},
                {6, 9, 582},
                {6, 10, 1094},
                {7, 11, 2118},
                {8, 32, -22, L::Lower},
                {8, 32, 4166, L::Upper},
                {2, 0, 0, L::OutOfBand}};
    case 11:
        return {{1, 0, 1},
                {2, 1, 2},
                {4, 0, 4},
                {4, 1, 5},
                {5, 1, 7},
                {5, 2, 9},
                {6, 2, 13},
                {7, 2, 17},
                {7, 3, 21},
                {7, 4, 29},
                {7, 5, 45},
                {7, 6, 77},
                {7, 32, 141, L::Upper}};
    case 12:
        return {{1, 0, 1},
                {2, 0, 2},
                {3, 1, 3},
                {5, 0, 5},
                {5, 1, 6},
                {6, 1, 8},
                {7, 0, 10},
                {7, 1, 11},
                {7, 2, 13},
                {7, 3, 17},
                {7, 4, 25},
                {8, 5, 41},
                {8, 32, 73, L::Upper}};
    case 13:
        return {{1, 0, 1},
                {3, 0, 2},
                {4, 0, 3},
                {5, 0, 4},
                {4, 1, 5},
                {3, 3, 7},
                {6, 1, 15},
                {6, 2, 17},
                {6, 3, 21},
                {6, 4, 29},
                {6, 5, 45},
                {7, 6, 77},
                {7, 32, 141, L::Upper}};
    case 14:
        return {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}};
    case 15:
        return {{7, 4, -24},
                {6, 2, -8},
                {5, 1, -4},
                {4, 0, -2},
                {3, 0, -1},
                {1, 0, 0},
                {3, 0, 1},
                {4, 0, 2},
                {5, 1, 3},
                {6, 2, 5},
                {7, 4, 9},
                {7, 32, -25, L::Lower},
                {7, 32, 25, L::Upper}};
    default:
        return {};
    }
}

} // namespace

THuffmanTable::THuffmanTable(std::vector<THuffmanLine> lines) : FLines(std::move(lines))
{
    for (const THuffmanLine& line : FLines) {
        // Capping range lengths at 32 keeps every later ReadBits call within the 32 bits its
        // uint32_t result holds.
        if (line.PrefixLength < 0 || line.PrefixLength > 32 || line.RangeLength < 0 || line.RangeLength > 32)
            throw ECodecError("JBIG2 Huffman table line out of range");
        FMaxLength = std::max(FMaxLength, line.PrefixLength);
    }
    std::vector<uint32_t> counts(static_cast<size_t>(FMaxLength) + 1, 0);
    for (const THuffmanLine& line : FLines)
        ++counts[static_cast<size_t>(line.PrefixLength)];
    // Lines with prefix length 0 are never coded, so they must take no code space in the canonical
    // assignment below.
    counts[0] = 0;
    FFirstCode.assign(static_cast<size_t>(FMaxLength) + 1, 0);
    FByLength.assign(static_cast<size_t>(FMaxLength) + 1, {});
    uint64_t first = 0;
    // Canonical assignment: the first code of length n is the first code of length n-1 plus the
    // number of codes of length n-1, shifted left once. For table B.14 (lengths 3,3,1,3,3): length
    // 1 starts at 0 and gives code 0. Length 2 starts at (0+1)<<1 = 2 and has no codes. Length 3
    // starts at (2+0)<<1 = 4, and 4+4 = 8 fits in 3 bits, so codes 100 to 111 go to -2, -1, 1 and
    // 2 in table order.
    for (int32_t length = 1; length <= FMaxLength; ++length) {
        first = (first + counts[static_cast<size_t>(length) - 1]) << 1;
        // Lengths that overflow their code space make the table unusable.
        if (first + counts[static_cast<size_t>(length)] > (uint64_t(1) << length))
            throw ECodecError("JBIG2 Huffman code lengths are not a prefix code");
        FFirstCode[static_cast<size_t>(length)] = static_cast<uint32_t>(first);
    }
    // Indices are kept in table order, so the k-th code of a given length maps to the k-th line of
    // that length.
    for (uint32_t i = 0; i < FLines.size(); ++i)
        if (FLines[i].PrefixLength > 0)
            FByLength[static_cast<size_t>(FLines[i].PrefixLength)].push_back(i);
}

std::optional<int32_t> THuffmanTable::Decode(TStreamReader& reader) const
{
    // The code grows most significant bit first. After each bit it is matched against the codes of
    // exactly that many bits.
    uint32_t code = 0;
    for (int32_t length = 1; length <= FMaxLength; ++length) {
        code = (code << 1) | static_cast<uint32_t>(reader.ReadBit());
        const auto& lines = FByLength[static_cast<size_t>(length)];
        const uint32_t index = code - FFirstCode[static_cast<size_t>(length)];
        // When code is below the first code, the unsigned subtraction wraps, so the comparison
        // must be checked explicitly rather than trusting index alone.
        if (code < FFirstCode[static_cast<size_t>(length)] || index >= lines.size())
            continue;
        const THuffmanLine& line = FLines[lines[index]];
        switch (line.Kind) {
        case THuffmanLine::OutOfBand:
            return std::nullopt;
        // Lower lines count downward from RangeLow and upper lines count upward. Every result is
        // clamped to INT32_MIN+1 .. INT32_MAX. For example, B.1's upper line adds up to 32 bits to
        // 65808, which can exceed INT32_MAX and is then held at INT32_MAX.
        case THuffmanLine::Lower:
            return static_cast<int32_t>(
                std::max<int64_t>(int64_t(line.RangeLow) - reader.ReadBits(line.RangeLength), INT32_MIN + 1));
        case THuffmanLine::Upper:
            return static_cast<int32_t>(
                std::min<int64_t>(int64_t(line.RangeLow) + reader.ReadBits(line.RangeLength), INT32_MAX));
        case THuffmanLine::Normal:
            return static_cast<int32_t>(std::clamp<int64_t>(int64_t(line.RangeLow) + reader.ReadBits(line.RangeLength),
                                                            INT32_MIN + 1, INT32_MAX));
        }
    }
    // Reached when no prefix up to the longest length matched. This is also the only outcome for
    // an empty table, whose loop never runs. Reads past the data yield zero bits, so truncated
    // input either decodes zeros or ends here.
    throw ECodecError("JBIG2 Huffman code not in its table");
}

const THuffmanTable& THuffmanTable::Standard(int n)
{
    // Initialized once on the first call. Slot 0 stays a default, empty table.
    static const std::array<THuffmanTable, 16> tables = [] {
        std::array<THuffmanTable, 16> t;
        for (int i = 1; i <= 15; ++i)
            t[static_cast<size_t>(i)] = THuffmanTable(StandardLines(i));
        return t;
    }();
    // n is clamped: 0 or below selects the empty table, whose Decode always raises, and anything
    // above 15 selects B.15.
    return tables[static_cast<size_t>(std::clamp(n, 0, 15))];
}

} // namespace pw::pdf
