#pragma once

// Process-wide, read-only tables of simple (single-byte) PDF fonts: the Latin
// glyph set and its encodings, the Unicode value of glyph names, the metrics
// of the fourteen standard fonts, the ZapfDingbats substitute program and the
// installed font families. Every table is constant data or built once at
// first use under a lock, and none is freed before the process ends, so any
// thread may use them at any time.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pw::pdf {

class TPDFArray;

using TGlyphNames = std::array<std::string, 256>;
using TAnsiTexts = std::array<std::string, 256>;
using TUnicodeTexts = std::array<std::u16string, 256>;
using TGlyphWidths = std::array<double, 256>;

// Encoding numbers of BuildEncodingGlyphNames.
inline constexpr int ENCODING_STANDARD = 0;
inline constexpr int ENCODING_MACROMAN = 1;
inline constexpr int ENCODING_WINANSI = 2;
inline constexpr int ENCODING_PDFDOC = 3;
inline constexpr int ENCODING_MACEXPERT = 4;

inline constexpr int StandardGlyphTotal = 229;
inline constexpr int StandardFontTotal = 14;
inline constexpr int STANDARD_FONT_SYMBOL = 13;
inline constexpr int STANDARD_FONT_ZAPFDINGBATS = 14;
// Width of a glyph that the standard font's table does not hold.
inline constexpr int MissingStandardWidth = 750;

// One of the fourteen standard fonts, numbered 1 to 14: the Courier family
// (1-4), Helvetica (5-8), Times (9-12), Symbol and ZapfDingbats.
struct TStandardFontRecord {
    const char* Name;
    // Each alias followed by "*".
    const char* Aliases;
    const char* Substitute;
    int BBoxLeft, BBoxBottom, BBoxRight, BBoxTop;
    int Ascent, Descent;
};

// Record 1 to 14, or none.
const TStandardFontRecord* StandardFontRecord(int fontNumber);
// The number of the standard font that has this alias, 0 when none does.
// Aliases are compared whole and exactly; the highest number wins.
int StandardFontOfAlias(std::string_view name);

// The glyph name of every code of encoding 0 to 4 (ENCODING_...); any
// other number gives StandardEncoding.
void BuildEncodingGlyphNames(int encoding, TGlyphNames& names);
// Applies a /Differences array: a number sets the current code, a name is
// stored there and moves the code on; codes outside 0..255 store nothing.
void ApplyDifferences(TGlyphNames& names, const TPDFArray* differences);
// The WinAnsi byte of each code's glyph ("fi", "fl" and "-" for minus), or empty.
void GlyphNamesToAnsiText(const TGlyphNames& names, TAnsiTexts& texts);
// The Unicode value of each code's standard glyph, or empty.
void GlyphNamesToUnicode(const TGlyphNames& names, TUnicodeTexts& texts);
// Widths of standard font 1 to 13 for the codes' glyphs, 750 for a glyph it
// lacks; other font numbers leave the widths as they are.
void GetStandardFontWidths(int fontNumber, const TGlyphNames& names, TGlyphWidths& widths);

// The built-in encoding of Symbol (13) or ZapfDingbats (14): the glyph name
// of each code; other font numbers leave the names as they are.
void BuildSymbolicGlyphNames(int fontNumber, TGlyphNames& names);
// The glyph number (1-229) of a standard glyph name, 0 when it is not one.
int StandardGlyphIndex(std::string_view name);
// The name of standard glyph 1 to 229, empty otherwise.
std::string_view StandardGlyphName(int glyphNumber);
// The code of standard glyph 1 to 229 in encoding 0 to 3, -1 when it has none.
int StandardGlyphCode(int glyphNumber, int encoding);
// The Unicode value of standard glyph 1 to 229 ("minus" is U+002D), 0 otherwise.
char16_t StandardGlyphUnicode(int glyphNumber);
// The Adobe Glyph List value of a name (a variant suffix after a period
// left out), or the character that a "uniXXXX" or "uXXXX" name spells; 0 when none.
char16_t GlyphNameToUnicode(std::string_view name);

// The program of the font that stands in for ZapfDingbats, read once from
// the installed URW D050000L; empty when it is not installed.
const std::string& GetDingbatsFontProgram();

// GDI character sets that GetInstalledFontFamilies knows.
inline constexpr int ANSI_CHARSET = 0;
inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int SYMBOL_CHARSET = 2;
inline constexpr int SHIFTJIS_CHARSET = 128;
inline constexpr int HANGUL_CHARSET = 129;
inline constexpr int GB2312_CHARSET = 134;
inline constexpr int CHINESEBIG5_CHARSET = 136;
inline constexpr int GREEK_CHARSET = 161;
inline constexpr int TURKISH_CHARSET = 162;
inline constexpr int HEBREW_CHARSET = 177;
inline constexpr int ARABIC_CHARSET = 178;
inline constexpr int BALTIC_CHARSET = 186;
inline constexpr int RUSSIAN_CHARSET = 204;
inline constexpr int THAI_CHARSET = 222;
inline constexpr int EASTEUROPE_CHARSET = 238;

// The installed font families that cover a character set, sorted without
// regard to case, through fontconfig; see InstalledFonts.h.
const std::vector<std::string>& GetInstalledFontFamilies(int charSet);

} // namespace pw::pdf
