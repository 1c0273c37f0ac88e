#pragma once

// Reads an sfnt font file (TrueType, OpenType CFF, or one font of a
// collection) into memory tables: directory, head, maxp, loca, glyf, post,
// cmap, hhea and hmtx. Damaged files are read as far as the data allows.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

struct TTrueTypeTableEntry {
    uint32_t Tag = 0;
    std::string TagText;
    uint32_t CheckSum = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;
};

struct TTrueTypeHeadInfo {
    int32_t Version = 0;
    int32_t FontRevision = 0;
    uint16_t Flags = 0;
    uint16_t UnitsPerEm = 2048;
    uint32_t Created = 0;
    uint32_t Modified = 0;
    int16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    uint16_t MacStyle = 0;
    int16_t IndexToLocFormat = 0;
    int16_t GlyphDataFormat = 0;
};

struct TTrueTypeComponent {
    uint16_t Flags = 0;
    uint16_t GlyphIndex = 0;
    int32_t Argument1 = 0;
    int32_t Argument2 = 0;
    double XScale = 1, YScale = 1, Scale01 = 0, Scale10 = 0;
};

struct TTrueTypeGlyph {
    int16_t NumberOfContours = 0;
    int16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    std::vector<uint16_t> EndPoints;
    std::vector<int32_t> X;
    std::vector<int32_t> Y;
    std::vector<uint8_t> Flags;
    std::vector<TTrueTypeComponent> Components;

    bool IsComposite() const { return NumberOfContours <= 0 && !Components.empty(); }
};

struct TTrueTypeCmap {
    uint16_t PlatformID = 0;
    uint16_t EncodingID = 0;
    uint32_t Offset = 0;
    uint16_t Format = 0;
    uint16_t Language = 0;
    std::vector<uint32_t> Codes;
    std::vector<uint16_t> Glyphs;
};

// Composite component flags.
inline constexpr uint16_t TT_ARG_1_AND_2_ARE_WORDS = 0x0001;
inline constexpr uint16_t TT_ARGS_ARE_XY_VALUES = 0x0002;
inline constexpr uint16_t TT_WE_HAVE_A_SCALE = 0x0008;
inline constexpr uint16_t TT_MORE_COMPONENTS = 0x0020;
inline constexpr uint16_t TT_WE_HAVE_AN_X_AND_Y_SCALE = 0x0040;
inline constexpr uint16_t TT_WE_HAVE_A_TWO_BY_TWO = 0x0080;

// The 258 standard Macintosh glyph names of the post table, in order.
std::string_view StandardMacGlyphName(int index);

class TPDFTrueTypeParser {
public:
    // A unitsPerEm outside 16..16384 reads as this.
    static constexpr uint16_t DefaultUnitsPerEm = 2048;

    // With directoryOnly only the table directory is read.
    void SetDirectoryOnly(bool directoryOnly) { FDirectoryOnly = directoryOnly; }
    // For data that is one font cut out of a collection file: the offset of
    // that font in the file, which the directory's offsets count from.
    void SetCollectionOffset(uint32_t offset) { FCollectionOffset = offset; }
    // Which font of a whole collection file ("ttcf") is read.
    void SetCollectionIndex(uint32_t index) { FCollectionIndex = index; }

    // Reads a font file; earlier tables are dropped first. The data is kept
    // (glyphs are decoded from it on request).
    void LoadFromString(std::string data);
    // The same for bytes shared with others, such as an installed font's
    // file: data lies in what keeper holds, which the parser keeps; nothing
    // is copied.
    void LoadShared(std::string_view data, std::shared_ptr<const void> keeper);
    // Reads only the table directory of data, which the parser does not keep.
    void LoadDirectory(std::string_view data);

    // The offset of the "CFF " table, 0 when there is none.
    uint32_t IsCFF() const;
    // The offset and length of a table, false when the directory lacks it.
    bool FindTable(std::string_view tag, uint32_t& offset, uint32_t& length) const;
    // The index of the last cmap subtable with this pair, -1 when none.
    int FindCmap(int platformID, int encodingID) const;
    TTrueTypeCmap GetCmap(int index) const;
    const std::vector<TTrueTypeCmap>& Cmaps() const { return FCmaps; }
    // The glyph of a code in cmap subtable index, the subtable's first entry
    // for the code winning; 0 when it has none.
    uint16_t CmapGlyph(int index, uint32_t code) const;
    // The glyph of the last entry of cmap subtable index whose code has this
    // low byte; 0 when none has.
    uint16_t CmapLowByteGlyph(int index, uint8_t lowByte) const;
    // A decoded glyph record (NumberOfContours 0 and no components outside
    // the range or for damaged data).
    TTrueTypeGlyph GetGlyph(int glyphIndex) const;
    int GlyphCount() const { return FNumGlyphs; }
    int NameCount() const { return int(FNames.size()); }
    // The glyph's post name; it lies in the kept data or in static storage.
    std::string_view GlyphName(int glyphIndex) const;
    // The last glyph whose post name is exactly name, -1 when none.
    int GlyphIndexOfName(std::string_view name) const;
    // Advance in 1/1000 em; beyond the last long metric the last advance;
    // 750 when the font has no metrics.
    int GetAdvance(int glyphIndex) const;
    const TTrueTypeHeadInfo& GetHeadInfo() const { return FHead; }
    uint16_t UnitsPerEm() const { return FHead.UnitsPerEm; }

    // The font data read last (empty after LoadDirectory).
    std::string_view Data() const { return FData; }
    int32_t SfntVersion() const { return FSfntVersion; }
    const std::string& SfntTag() const { return FSfntTag; }
    const std::vector<TTrueTypeTableEntry>& Tables() const { return FTables; }
    const std::vector<uint32_t>& GlyphOffsets() const { return FLoca; }
    int16_t Ascender() const { return FAscender; }
    int16_t Descender() const { return FDescender; }
    int32_t ItalicAngle() const { return FItalicAngle; }
    uint16_t NumberOfHMetrics() const { return FNumberOfHMetrics; }

private:
    void Clear();
    void ReadTables();
    void ReadHead(uint32_t at, uint32_t length);
    void ReadMaxp(uint32_t at, uint32_t length);
    void ReadLoca(uint32_t at, uint32_t length);
    void ReadPost(uint32_t at, uint32_t length);
    void ReadCmap(uint32_t at, uint32_t length);
    void IndexCmaps();
    void ReadHhea(uint32_t at, uint32_t length);
    void ReadHmtx(uint32_t at, uint32_t length);

    // What holds the bytes, and the font's data in them.
    std::shared_ptr<const void> FKeeper;
    std::string_view FData;
    bool FDirectoryOnly = false;
    uint32_t FCollectionOffset = 0;
    uint32_t FCollectionIndex = 0;
    int32_t FSfntVersion = 0;
    std::string FSfntTag;
    uint16_t FNumTables = 0, FSearchRange = 0, FEntrySelector = 0, FRangeShift = 0;
    std::vector<TTrueTypeTableEntry> FTables;
    int32_t FMaxpVersion = 0;
    int FNumGlyphs = 0;
    TTrueTypeHeadInfo FHead;
    std::vector<uint32_t> FLoca;
    // The glyf table's place; every glyph lies inside it.
    uint32_t FGlyfOffset = 0;
    uint32_t FGlyfLength = 0;
    int32_t FPostVersion = 0;
    int32_t FItalicAngle = 0;
    int16_t FUnderlinePosition = 0, FUnderlineThickness = 0;
    uint32_t FIsFixedPitch = 0;
    std::vector<std::string_view> FNames;
    uint16_t FCmapVersion = 0;
    std::vector<TTrueTypeCmap> FCmaps;
    // Per cmap subtable, made once with it: the entries in the order of
    // their codes (empty when the codes ascend already, as in sound fonts)
    // and the glyph of each low byte.
    struct TCmapIndex {
        std::vector<uint32_t> Order;
        std::array<uint16_t, 256> LowByte{};
    };
    std::vector<TCmapIndex> FCmapIndexes;
    int16_t FAscender = 0, FDescender = 0, FLineGap = 0;
    uint16_t FAdvanceWidthMax = 0;
    int16_t FMinLeftSideBearing = 0, FMinRightSideBearing = 0, FXMaxExtent = 0;
    int16_t FCaretSlopeRise = 0, FCaretSlopeRun = 0, FCaretOffset = 0, FReserved = 0;
    uint16_t FNumberOfHMetrics = 0;
    std::vector<int> FAdvances;
};

} // namespace pw::pdf
