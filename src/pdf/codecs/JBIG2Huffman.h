#pragma once

// Huffman tables of JBIG2: the standard tables B.1 to B.15 and tables built
// from code lengths, with canonical code assignment.

#include "pdf/codecs/JBIG2StreamReader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pw::pdf {

struct THuffmanLine {
    enum TKind : uint8_t { Normal, Lower, Upper, OutOfBand };
    int32_t PrefixLength;
    int32_t RangeLength;
    int32_t RangeLow;
    TKind Kind = Normal;
};

class THuffmanTable {
public:
    THuffmanTable() = default;
    explicit THuffmanTable(std::vector<THuffmanLine> lines);

    // Nothing for the out-of-band value; raises ECodecError for a code that is not in the table.
    std::optional<int32_t> Decode(TStreamReader& reader) const;
    const std::vector<THuffmanLine>& Lines() const { return FLines; }
    bool Empty() const { return FLines.empty(); }

    // Table B.n, n from 1 to 15.
    static const THuffmanTable& Standard(int n);

private:
    std::vector<THuffmanLine> FLines;
    int32_t FMaxLength = 0;
    // Per prefix length: the first code and the lines with that length, in order.
    std::vector<uint32_t> FFirstCode;
    std::vector<std::vector<uint32_t>> FByLength;
};

} // namespace pw::pdf
