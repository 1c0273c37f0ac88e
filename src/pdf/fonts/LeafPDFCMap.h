#pragma once

// The predefined CMaps of composite fonts: "Identity-H" and "Identity-V" by
// rule, the Shift-JIS CMaps "90ms-RKSJ-H" and "90msp-RKSJ-H", and the
// Adobe-Japan1 CID-to-Unicode map, each built once at first use and kept for
// the life of the process.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

// Numbers of the predefined maps.
inline constexpr int CMAP_ADOBE_JAPAN1_UNICODE = 11101;
inline constexpr int CMAP_90MSP_RKSJ_H = 11102;
inline constexpr int CMAP_90MS_RKSJ_H = 11103;

// Sections of keys of one byte width, each key with a value of ValueSize
// bytes: big-endian 16-bit units, a CID or UTF-16 text.
class TLeafPDFCMap {
public:
    struct TSection {
        uint32_t KeyWidth = 0;
        uint32_t ValueSize = 0;
        std::vector<uint32_t> Keys; // ascending
        std::string Values;         // ValueSize bytes per key, in key order
    };

    void Clear() { FSections.clear(); }
    // Clears the map and reads the packed form: u32 section count, then per
    // section u32 KeyWidth, u32 ValueSize, u32 Count, Count key deltas (1, 2
    // or 4 bytes by KeyWidth) and Count values, all little-endian. A section
    // with KeyWidth over 4, ValueSize over 64 or Count over 65535 stays empty;
    // data cut short keeps the whole entries read before the cut.
    void LoadFromStream(std::string_view data);
    // Adds a section; keys need not be sorted (the first of equal keys wins).
    void AddSection(uint32_t keyWidth, uint32_t valueSize, std::vector<uint32_t> keys, std::string values);

    bool HasKey(uint32_t keyWidth, uint32_t key) const;
    // The 16-bit value of the first section of that key width (0: any) that
    // holds the key; 0 when none does or its values are not 1 or 2 bytes.
    uint16_t GetCode(uint32_t keyWidth, uint32_t key) const;
    // The text of the first section of that key width that holds the key.
    std::u16string GetText(uint32_t keyWidth, uint32_t key) const;

    const std::vector<TSection>& Sections() const { return FSections; }

private:
    // The section and the position of the key in it, or false.
    bool Find(uint32_t keyWidth, uint32_t key, const TSection*& section, std::size_t& index) const;

    std::vector<TSection> FSections;
};

// One of the predefined maps by number, or none.
const TLeafPDFCMap* LoadPredefinedCMap(int resourceNumber);

// The Unicode text of a character code under a predefined CMap and a
// character collection (such as "Adobe-Japan1-6"); empty when unknown.
std::u16string CMapCodeToUnicode(std::string_view cmapName, std::string_view collection, uint32_t code);
// Whether CMapSplitCodes knows the code lengths of the CMap, so that no
// other map of the font need tell them.
bool CMapKnowsCodeLengths(std::string_view cmapName);
// The character codes of a shown string; 1 when the CMap is a known one,
// else 0 with no codes.
int CMapSplitCodes(std::string_view cmapName, std::string_view collection, std::string_view bytes,
                   std::vector<uint32_t>& codes);

} // namespace pw::pdf
