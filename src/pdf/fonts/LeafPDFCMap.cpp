/*
 * Maps PDF character codes to CIDs, and CIDs to Unicode text, through sections of sorted keys;
 * each section has one key width and one fixed value size. LoadFromStream fills the sections by
 * parsing a packed little-endian format. AddSection builds the predefined Shift-JIS and
 * Adobe-Japan1 maps from the fonttables ranges. Find searches the sections in the order they were
 * added, with a binary search in each. GetCode and GetText read the value found, as a big-endian
 * number or as UTF-16 text, and CMapCodeToUnicode chains a code-to-CID map with a CID-to-text map.
 */
#include "pdf/fonts/LeafPDFCMap.h"

#include "pdf/fonts/FontTables.h"

#include <algorithm>
#include <numeric>

namespace pw::pdf {

namespace tables = fonttables;

namespace {

// These bound one section of a stream. A section past any bound is added with no keys, so no
// lookup matches it.
constexpr uint32_t MaxKeyWidth = 4;
constexpr uint32_t MaxValueSize = 64;
constexpr uint32_t MaxSectionKeys = 65535;

// Reads little-endian numbers and never past the end of its data.
class TPackedReader {
public:
    explicit TPackedReader(std::string_view data) : FData(data) {}
    std::size_t Remaining() const { return FData.size() - FPosition; }
    // Assembles width bytes least significant first, so the bytes 0x34 0x12 with width 2 give
    // 0x1234. With too few bytes left it returns false and leaves both value and the position
    // unchanged.
    bool Read(uint32_t width, uint32_t& value)
    {
        if (Remaining() < width)
            return false;
        value = 0;
        for (uint32_t i = 0; i < width; ++i)
            value |= uint32_t(uint8_t(FData[FPosition + i])) << (8 * i);
        FPosition += width;
        return true;
    }
    // Clamps to what is left, so a count taken from the data never reaches past its end.
    std::string_view Take(std::size_t count)
    {
        count = std::min(count, Remaining());
        const std::string_view bytes = FData.substr(FPosition, count);
        FPosition += count;
        return bytes;
    }

private:
    std::string_view FData;
    std::size_t FPosition = 0;
};

// Each unit becomes its high byte, then its low byte: U+3042 gives 0x30 0x42, the layout GetText
// reads back.
std::string BigEndianUnits(const std::u16string& units)
{
    std::string bytes;
    for (char16_t unit : units)
        bytes += {char(unit >> 8), char(unit & 0xFF)};
    return bytes;
}

// Adds one section per code width, 1 then 2, even an empty one. For example, a width-2 range with
// First 0x8140, Last 0x8142 and CID 633 adds the keys 0x8140 to 0x8142 with the CIDs 633 to 635,
// each CID as two big-endian bytes.
TLeafPDFCMap* BuildShiftJIS(const tables::TCodeRange* ranges, std::size_t count)
{
    auto* map = new TLeafPDFCMap();
    for (uint8_t width : {1, 2}) {
        std::vector<uint32_t> keys;
        std::string values;
        for (std::size_t i = 0; i < count; ++i) {
            if (ranges[i].Width != width)
                continue;
            for (uint32_t code = ranges[i].First; code <= ranges[i].Last; ++code) {
                const uint32_t cid = ranges[i].CID + (code - ranges[i].First);
                keys.push_back(code);
                values += {char(cid >> 8), char(cid & 0xFF)};
            }
        }
        map->AddSection(width, 2, std::move(keys), std::move(values));
    }
    return map;
}

// Groups the ranges by text length, 1 to 8 units, because a section holds values of one size. Each
// length in use gives a section with 2-byte keys and values of 2×length bytes.
TLeafPDFCMap* BuildJapan1ToUnicode()
{
    auto* map = new TLeafPDFCMap();
    for (uint8_t length = 1; length <= 8; ++length) {
        std::vector<uint32_t> keys;
        std::string values;
        for (std::size_t i = 0; i < tables::Japan1ToUnicodeCount; ++i) {
            const tables::TCIDTextRange& range = tables::Japan1ToUnicode[i];
            if (range.TextLength != length)
                continue;
            std::u16string text(tables::Japan1Texts + range.TextOffset, length);
            for (uint32_t cid = range.First; cid <= range.Last; ++cid) {
                keys.push_back(cid);
                values += BigEndianUnits(text);
                // Consecutive CIDs get consecutive last units: a range from 100 to 102 whose text
                // is "A" maps to "A", "B" and "C".
                ++text.back();
            }
        }
        if (!keys.empty())
            map->AddSection(2, 2u * length, std::move(keys), std::move(values));
    }
    return map;
}

bool StartsWith(std::string_view text, std::string_view head)
{
    return text.substr(0, head.size()) == head;
}

const TLeafPDFCMap* ShiftJISMap(std::string_view cmapName)
{
    if (cmapName == "90ms-RKSJ-H")
        return LoadPredefinedCMap(CMAP_90MS_RKSJ_H);
    if (cmapName == "90msp-RKSJ-H")
        return LoadPredefinedCMap(CMAP_90MSP_RKSJ_H);
    return nullptr;
}

} // namespace

// The layout is a 4-byte section count, then, for each section, its key width, value size and key
// count as 4-byte fields, followed by the keys as deltas and then the values.
void TLeafPDFCMap::LoadFromStream(std::string_view data)
{
    Clear();
    TPackedReader reader(data);
    uint32_t sectionCount = 0;
    if (!reader.Read(4, sectionCount))
        return;
    // Every section header takes 12 bytes, which bounds the loop by the data.
    for (uint32_t s = 0; s < sectionCount && reader.Remaining() >= 12; ++s) {
        uint32_t keyWidth = 0, valueSize = 0, count = 0;
        reader.Read(4, keyWidth);
        reader.Read(4, valueSize);
        reader.Read(4, count);
        TSection section;
        section.KeyWidth = keyWidth;
        section.ValueSize = valueSize;
        if (keyWidth > MaxKeyWidth || valueSize > MaxValueSize || count > MaxSectionKeys) {
            FSections.push_back(std::move(section));
            continue;
        }
        // Delta widths are 1 and 2 for 1- and 2-byte keys; every other key width, 0 and 3
        // included, uses 4.
        const uint32_t deltaWidth = keyWidth == 1 ? 1 : keyWidth == 2 ? 2 : 4;
        std::vector<uint32_t> keys;
        // The reserve is bounded by the bytes that remain, so a huge count cannot allocate memory
        // the data cannot fill.
        keys.reserve(std::min<std::size_t>(count, reader.Remaining() / deltaWidth));
        uint32_t key = 0;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t delta = 0;
            if (!reader.Read(deltaWidth, delta))
                break;
            // Deltas 5, 1 and 3 give the keys 5, 6 and 9; a sum past 0xFFFFFFFF wraps.
            key += delta;
            keys.push_back(key);
        }
        std::string values(reader.Take(std::size_t(valueSize) * keys.size()));
        // Keep the entries whose value arrived whole.
        if (valueSize > 0)
            keys.resize(std::min(keys.size(), values.size() / valueSize));
        values.resize(std::size_t(valueSize) * keys.size());
        AddSection(keyWidth, valueSize, std::move(keys), std::move(values));
    }
}

void TLeafPDFCMap::AddSection(uint32_t keyWidth, uint32_t valueSize, std::vector<uint32_t> keys, std::string values)
{
    TSection section;
    section.KeyWidth = keyWidth;
    section.ValueSize = valueSize;
    // Extra value bytes are dropped and missing ones become zero bytes, so each key owns exactly
    // one slot of valueSize bytes.
    values.resize(std::size_t(valueSize) * keys.size());
    if (!std::is_sorted(keys.begin(), keys.end())) {
        // Lookups search by halves; the stable order keeps the first of equal keys first.
        std::vector<std::size_t> order(keys.size());
        std::iota(order.begin(), order.end(), 0);
        // Sorting indexes instead of keys lets each value move along with its key.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        std::vector<uint32_t> sortedKeys;
        std::string sortedValues;
        sortedKeys.reserve(keys.size());
        sortedValues.reserve(values.size());
        for (std::size_t index : order) {
            sortedKeys.push_back(keys[index]);
            sortedValues.append(values, index * valueSize, valueSize);
        }
        keys = std::move(sortedKeys);
        values = std::move(sortedValues);
    }
    section.Keys = std::move(keys);
    section.Values = std::move(values);
    FSections.push_back(std::move(section));
}

// A keyWidth of 0 matches sections of every width. The first section holding the key wins, so in a
// Shift-JIS map a 1-byte key is found before a 2-byte one.
bool TLeafPDFCMap::Find(uint32_t keyWidth, uint32_t key, const TSection*& section, std::size_t& index) const
{
    for (const TSection& candidate : FSections) {
        if (keyWidth != 0 && candidate.KeyWidth != keyWidth)
            continue;
        const auto found = std::lower_bound(candidate.Keys.begin(), candidate.Keys.end(), key);
        if (found != candidate.Keys.end() && *found == key) {
            section = &candidate;
            index = std::size_t(found - candidate.Keys.begin());
            return true;
        }
    }
    return false;
}

bool TLeafPDFCMap::HasKey(uint32_t keyWidth, uint32_t key) const
{
    const TSection* section = nullptr;
    std::size_t index = 0;
    return Find(keyWidth, key, section, index);
}

// A missing key, or a value size other than 1 or 2, gives 0, which cannot be told apart from a
// stored 0.
uint16_t TLeafPDFCMap::GetCode(uint32_t keyWidth, uint32_t key) const
{
    const TSection* section = nullptr;
    std::size_t index = 0;
    if (!Find(keyWidth, key, section, index))
        return 0;
    const char* value = section->Values.data() + index * section->ValueSize;
    if (section->ValueSize == 1)
        return uint8_t(value[0]);
    if (section->ValueSize == 2)
        return uint16_t(uint8_t(value[0]) << 8 | uint8_t(value[1]));
    return 0;
}

std::u16string TLeafPDFCMap::GetText(uint32_t keyWidth, uint32_t key) const
{
    const TSection* section = nullptr;
    std::size_t index = 0;
    if (keyWidth == 0 || !Find(keyWidth, key, section, index))
        return {};
    const std::string_view value(section->Values.data() + index * section->ValueSize, section->ValueSize);
    if (value.size() == 1)
        return std::u16string(1, char16_t(uint8_t(value[0])));
    std::u16string text;
    for (std::size_t i = 0; i < value.size(); i += 2) {
        // Two bytes make one big-endian unit. An odd last byte becomes the high byte of a unit
        // whose low byte is 0, and a value size of 0 gives empty text.
        const uint8_t low = i + 1 < value.size() ? uint8_t(value[i + 1]) : 0;
        text += char16_t(uint8_t(value[i]) << 8 | low);
    }
    return text;
}

const TLeafPDFCMap* LoadPredefinedCMap(int resourceNumber)
{
    // Built once, under the lock of the function-local statics, and kept to
    // the end of the process: fonts on other threads may still use them.
    switch (resourceNumber) {
    case CMAP_ADOBE_JAPAN1_UNICODE: {
        static const TLeafPDFCMap* const map = BuildJapan1ToUnicode();
        return map;
    }
    case CMAP_90MSP_RKSJ_H: {
        static const TLeafPDFCMap* const map = BuildShiftJIS(tables::RKSJ90mspRanges, tables::RKSJ90mspRangeCount);
        return map;
    }
    case CMAP_90MS_RKSJ_H: {
        static const TLeafPDFCMap* const map = BuildShiftJIS(tables::RKSJ90msRanges, tables::RKSJ90msRangeCount);
        return map;
    }
    default:
        return nullptr;
    }
}

// For example, under Identity-H the code 0x0021 is CID 33, which an Adobe-Identity- collection
// turns into the single unit U+0021. A Shift-JIS code missing from its map is looked up as CID 0.
std::u16string CMapCodeToUnicode(std::string_view cmapName, std::string_view collection, uint32_t code)
{
    uint32_t cid = 0;
    if (cmapName == "Identity-H" || cmapName == "Identity-V")
        cid = code;
    else if (const TLeafPDFCMap* map = ShiftJISMap(cmapName))
        cid = map->GetCode(0, code);
    else
        return {};
    if (StartsWith(collection, "Adobe-Japan1-"))
        return LoadPredefinedCMap(CMAP_ADOBE_JAPAN1_UNICODE)->GetText(2, cid);
    if (StartsWith(collection, "Adobe-Identity-"))
        return std::u16string(1, char16_t(cid));
    return {};
}

bool CMapKnowsCodeLengths(std::string_view cmapName)
{
    return cmapName == "Identity-H" || cmapName == "Identity-V" || ShiftJISMap(cmapName);
}

// Returns 1 with codes filled for the CMap names it handles, and 0 with codes empty for any other
// name; collection is not used.
int CMapSplitCodes(std::string_view cmapName, std::string_view /*collection*/, std::string_view bytes,
                   std::vector<uint32_t>& codes)
{
    codes.clear();
    if (cmapName == "Identity-H" || cmapName == "Identity-V") {
        // Each code is two bytes, high byte first; an odd last byte is dropped.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            codes.push_back(uint32_t(uint8_t(bytes[i])) << 8 | uint8_t(bytes[i + 1]));
        return 1;
    }
    const TLeafPDFCMap* map = ShiftJISMap(cmapName);
    if (!map)
        return 0;
    // A byte is tried alone first, then with the next one; a pair that is no
    // code is skipped whole.
    std::size_t position = 0;
    uint32_t width = 1;
    // As a trace, take a map with the 1-byte key 0x41 and the 2-byte key 0x82A0. The bytes 41 82
    // A0 give 0x41; then 0x82 fails alone, width becomes 2, and 0x82A0 is taken. A failing lone
    // last byte is tried alone once more and then skipped.
    while (position < bytes.size()) {
        const bool pair = width == 2 && position + 1 < bytes.size();
        const uint32_t candidate =
            pair ? uint32_t(uint8_t(bytes[position])) << 8 | uint8_t(bytes[position + 1]) : uint8_t(bytes[position]);
        if (map->HasKey(pair ? 2 : 1, candidate)) {
            codes.push_back(candidate);
            position += pair ? 2 : 1;
            width = 1;
        } else if (width == 1) {
            width = 2;
        } else {
            position += 2;
            width = 1;
        }
    }
    return 1;
}

} // namespace pw::pdf
