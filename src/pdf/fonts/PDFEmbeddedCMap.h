#pragma once

// A CMap written into a PDF: an embedded encoding CMap of a composite font
// or a ToUnicode map. It reads the codespace ranges, the bfchar/bfrange
// mappings to Unicode and the cidchar/cidrange (and notdef) mappings to CIDs.
// Damaged text gives whatever was read before the damage; nothing is read
// past the text. Lookups search by halves. Where Unicode mappings overlap,
// the one read last wins, as a later definition replaces an earlier one;
// where CID mappings overlap, the one read first keeps its codes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

class TPDFEmbeddedCMap {
public:
    struct TCodespaceRange {
        uint8_t Length = 0; // bytes per code, 1 to 4
        std::array<uint8_t, 4> Low{};
        std::array<uint8_t, 4> High{};
    };

    // Clears the map and reads the CMap text.
    void Parse(std::string_view text);

    // The first 256 ranges read.
    const std::vector<TCodespaceRange>& CodespaceRanges() const { return FCodespace; }
    // Whether the first codespace range is of one-byte codes.
    bool SingleByte() const { return !FCodespace.empty() && FCodespace.front().Length == 1; }
    // The character codes of a shown string by the codespace ranges; bytes
    // that match no range are taken as a code of the shortest range's
    // length. Without ranges, two bytes make a code (an odd last byte is dropped).
    std::vector<uint32_t> SplitCodes(std::string_view bytes) const;

    bool HasUnicode() const { return !FUnicodeSegments.empty(); }
    // The bfchar/bfrange text of a code, empty when none maps it.
    std::u16string CodeToUnicode(uint32_t code) const;
    // The lowest code whose text is the one unit, -1 when none has it.
    int64_t CodeOfUnit(char16_t unit) const;
    bool HasCIDs() const { return !FCIDSegments.empty(); }
    // The CID of a code, that of a notdef mapping when only one maps it, and
    // -1 when none does.
    int64_t CodeToCID(uint32_t code) const;

    const std::string& Name() const { return FName; }
    // The CMap named by "usecmap", which the caller may consult for codes this one lacks.
    const std::string& UseCMap() const { return FUseCMap; }
    int WMode() const { return FWMode; }

    // A range of codes and what its first code maps to: Unicode units in
    // FUnits (the last one counting up over the range) or a CID.
    struct TRange {
        uint32_t First = 0;
        uint32_t Last = 0;
        uint32_t Value = 0;  // CID, or offset into FUnits
        uint32_t Length = 0; // Unicode units
    };
    // Part of the code space that one range owns.
    struct TSegment {
        uint32_t First = 0;
        uint32_t Last = 0;
        uint32_t Range = 0;
    };

private:
    static const TSegment* FindSegment(const std::vector<TSegment>& segments, uint32_t code);
    // The text of a code inside a segment of range.
    std::u16string RangeText(const TRange& range, uint32_t code) const;

    std::vector<TCodespaceRange> FCodespace;
    std::vector<char16_t> FUnits;
    std::vector<TRange> FUnicodeRanges, FCIDRanges, FNotdefRanges;
    std::vector<TSegment> FUnicodeSegments, FCIDSegments, FNotdefSegments;
    std::string FName;
    std::string FUseCMap;
    int FWMode = 0;
};

} // namespace pw::pdf
