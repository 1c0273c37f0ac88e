#pragma once

// The data tables of the font library, generated at build time by
// gen/make_font_tables.py. Read them through LeafPDFFontConst.h and
// LeafPDFCMap.h; they are constant data, so every thread may read them.

#include <cstddef>
#include <cstdint>

namespace pw::pdf::fonttables {

inline constexpr std::size_t StandardGlyphCount = 229;
inline constexpr std::size_t ExpertGlyphCount = 93;
// Per-code widths of Symbol and ZapfDingbats cover codes 32 to 254.
inline constexpr int SymbolicFirstCode = 32;
inline constexpr std::size_t SymbolicCodeCount = 223;

// Column order of TStandardGlyph::Code.
inline constexpr int ColumnStandard = 0;
inline constexpr int ColumnMacRoman = 1;
inline constexpr int ColumnWinAnsi = 2;
inline constexpr int ColumnPDFDoc = 3;

struct TStandardGlyph {
    const char* Name;
    int16_t Code[4]; // -1 where the encoding has no code for the glyph
    uint16_t Unicode;
};

struct TExpertGlyph {
    const char* Name;
    uint8_t Code;
};

struct TSymbolGlyph {
    const char* Name;
    int16_t Width;
};

struct TGlyphListEntry {
    uint32_t NameOffset; // into GlyphListNames
    uint8_t NameLength;
    uint16_t Value;
};

// Codes First..Last (of Width bytes) map to CID + (code - First).
struct TCodeRange {
    uint32_t First;
    uint32_t Last;
    uint8_t Width;
    uint16_t CID;
};

// CIDs First..Last map to TextLength units from Japan1Texts[TextOffset], the
// last unit counting up with the CID.
struct TCIDTextRange {
    uint16_t First;
    uint16_t Last;
    uint32_t TextOffset;
    uint8_t TextLength;
};

// In ascending byte order of their names; glyph number = index + 1.
extern const TStandardGlyph StandardGlyphs[StandardGlyphCount];
extern const TExpertGlyph ExpertGlyphs[ExpertGlyphCount];
// Standard fonts 1 to 12, one width per standard glyph.
extern const int16_t LatinWidths[12][StandardGlyphCount];
// In ascending byte order of their names.
extern const TSymbolGlyph SymbolGlyphs[];
extern const std::size_t SymbolGlyphCount;
extern const int16_t SymbolCodeWidths[SymbolicCodeCount];
extern const int16_t DingbatsCodeWidths[SymbolicCodeCount];
extern const char* const SymbolCodeNames[SymbolicCodeCount];
extern const char* const DingbatsCodeNames[SymbolicCodeCount];

// In ascending byte order of their names.
extern const char GlyphListNames[];
extern const TGlyphListEntry GlyphList[];
extern const std::size_t GlyphListCount;

// Sorted by First, without overlaps.
extern const TCodeRange RKSJ90msRanges[];
extern const std::size_t RKSJ90msRangeCount;
extern const TCodeRange RKSJ90mspRanges[];
extern const std::size_t RKSJ90mspRangeCount;
extern const char16_t Japan1Texts[];
extern const TCIDTextRange Japan1ToUnicode[];
extern const std::size_t Japan1ToUnicodeCount;
// The Adobe-Japan1 CID widths of the HeiseiKakuGo-W5 stand-in, zlib-compressed
// blocks of TPDFFontCollection::ReadPackedCIDWidths.
extern const unsigned char JapaneseGothicCIDWidths[];
extern const std::size_t JapaneseGothicCIDWidthsSize;

} // namespace pw::pdf::fonttables
