/*
 * Builds the per-code glyph names, widths and texts of simple fonts from constant tables. An
 * encoding number, or a standard font's built-in encoding, fills a 256-entry name array, and a
 * /Differences array then overrides some entries. The names are then looked up in the sorted
 * standard glyph table to get widths, WinAnsi bytes and Unicode values. Name lookups use binary
 * search, so every table passed to FindByName must stay sorted by name. Standard fonts are
 * numbered from 1 by their order in StandardFonts, and the dingbats program is read from disk once
 * and kept for the process.
 */
#include "pdf/fonts/LeafPDFFontConst.h"

#include "pdf/document/PDFObjects.h"
#include "pdf/fonts/FontTables.h"
#include "pdf/fonts/InstalledFonts.h"

#include <algorithm>
#include <fstream>

namespace pw::pdf {

namespace tables = fonttables;

namespace {

// The order of the records sets the font numbers 1 to 14 that StandardFontRecord and
// StandardFontOfAlias use, so Courier is 1 and ZapfDingbats is 14. The six numbers after the
// substitute name fill BBoxLeft, BBoxBottom, BBoxRight, BBoxTop, Ascent and Descent, in that
// order.
const TStandardFontRecord StandardFonts[StandardFontTotal] = {
    {"Courier", "Courier*CourierNew*CourierNewPSMT*CourierNewPS*", "CourierNew", -28, -250, 628, 805, 629, -157},
    {"Courier-Bold",
     "Courier-Bold*Courier,Bold*CourierNew-Bold*CourierNew,Bold*CourierNewPS,BoldMT*CourierNewPS,Bold*"
     "CourierNewPS,BoldMT,Bold*",
     "CourierNew,Bold", -113, -250, 749, 801, 626, -142},
    {"Courier-BoldOblique",
     "Courier-BoldOblique*Courier,BoldItalic*CourierNew-BoldItalic*CourierNew,BoldItalic*CourierNewPS-BoldItalicMT*",
     "CourierNew,BoldItalic", -56, -250, 868, 801, 626, -142},
    {"Courier-Oblique",
     "Courier-Oblique*Courier,Italic*CourierNew-Italic*CourierNew,Italic*CourierNewPS-ItalicMT*"
     "CourierNewPS,ItalicMT,Italic*",
     "CourierNew,Italic", -28, -250, 742, 805, 629, -157},
    {"Helvetica", "Helvetica*Arial*ArialMT*HelveticaNeue-Roman*HelveticaNeue-UltraLight*Arial,BoldMT,Bold*", "Arial",
     -166, -225, 1000, 931, 718, -207},
    {"Helvetica-Bold", "Helvetica-Bold*Helvetica,Bold*Arial-Bold*Arial,Bold*Arial-BoldMT*HelveticaNeue,Bold*",
     "Arial,Bold", -170, -228, 1003, 962, 718, -207},
    {"Helvetica-BoldOblique",
     "Helvetica-BoldOblique*Helvetica-BoldItalic*Helvetica,BoldItalic*Arial-BoldItalic*Arial,BoldItalic*"
     "Arial-BoldItalicMT*",
     "Arial,BoldItalic", -174, -228, 1114, 962, 718, -207},
    {"Helvetica-Oblique",
     "Helvetica-Oblique*Helvetica-Italic*Helvetica,Italic*Arial-Italic*Arial,Italic*Arial-ItalicMT*", "Arial,Italic",
     -170, -225, 1116, 931, 718, -207},
    {"Times-Roman", "Times-Roman*TimesNewRoman*TimesNewRomanPS*TimesNewRomanPSMT*", "TimesNewRoman", -168, -218, 1000,
     898, 683, -217},
    {"Times-Bold",
     "Times-Bold*TimesNewRoman-Bold*TimesNewRoman,Bold*TimesNewRomanPS-Bold*TimesNewRomanPS-BoldMT*"
     "TimesNewRomanPS,Bold*TimesNewRomanPS,BoldMT*",
     "TimesNewRoman,Bold", -168, -218, 1000, 935, 676, -205},
    {"Times-Italic",
     "Times-Italic*TimesNewRoman-Italic*TimesNewRoman,Italic*TimesNewRomanPS-Italic*TimesNewRomanPS-ItalicMT*",
     "TimesNewRoman,Italic", -169, -217, 1010, 883, 683, -205},
    {"Times-BoldItalic",
     "Times-BoldItalic*TimesNewRoman-BoldItalic*TimesNewRoman,BoldItalic*TimesNewRomanPS-BoldItalic*"
     "TimesNewRomanPS-BoldItalicMT*",
     "TimesNewRoman,BoldItalic", -200, -218, 996, 921, 699, -205},
    {"Symbol", "Symbol*", "Symbol", -180, -293, 1090, 1010, 699, -205},
    {"ZapfDingbats", "ZapfDingbats*", "ZapfDingbats", -180, -293, 1090, 1010, 699, -205},
};

// Index of the entry with this name in a table sorted by name, or -1.
template <class Entry, class NameOf>
int FindByName(const Entry* first, std::size_t count, std::string_view name, NameOf nameOf)
{
    const Entry* last = first + count;
    // Binary search with entry < key. It finds names only when the table is sorted in
    // std::string_view byte order, and an exact match is still checked afterwards because
    // lower_bound also returns the next greater entry.
    const Entry* found = std::lower_bound(
        first, last, name, [&](const Entry& entry, std::string_view key) { return nameOf(entry) < key; });
    return found != last && nameOf(*found) == name ? int(found - first) : -1;
}

std::string_view GlyphListName(const tables::TGlyphListEntry& entry)
{
    // Names are stored as an offset and a length into one shared character pool rather than as
    // terminated strings.
    return std::string_view(tables::GlyphListNames + entry.NameOffset, entry.NameLength);
}

int SymbolGlyphWidth(std::string_view name)
{
    const int index = FindByName(tables::SymbolGlyphs, tables::SymbolGlyphCount, name,
                                 [](const tables::TSymbolGlyph& g) { return std::string_view(g.Name); });
    // A Symbol glyph that is missing from its width table gets the same 750 that
    // GetStandardFontWidths gives a missing Latin glyph.
    return index < 0 ? MissingStandardWidth : tables::SymbolGlyphs[index].Width;
}

std::string ReadWholeFile(const std::string& path)
{
    // A font file larger than this is not the dingbats font.
    constexpr std::streamoff MaxFontFile = std::streamoff(16) << 20;
    // The file is opened at its end, so tellg gives its size before the whole file is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so a failed position, an empty file and a file over 16 MiB all
    // yield an empty program.
    if (size <= 0 || size > MaxFontFile)
        return {};
    std::string bytes(std::size_t(size), '\0');
    in.seekg(0);
    // A short read returns nothing rather than a partly filled buffer.
    if (!in.read(bytes.data(), size))
        return {};
    return bytes;
}

} // namespace

const TStandardFontRecord* StandardFontRecord(int fontNumber)
{
    // Font numbers start at 1, so 0, negative numbers and numbers above 14 give null.
    return fontNumber >= 1 && fontNumber <= StandardFontTotal ? &StandardFonts[fontNumber - 1] : nullptr;
}

int StandardFontOfAlias(std::string_view name)
{
    if (name.empty())
        return 0;
    // Each alias is the text up to the next "*". For example, "Arial" matches the "Arial" alias of
    // Helvetica (5) but not "Arial,Bold", since aliases are compared whole.
    for (int number = StandardFontTotal; number >= 1; --number) {
        std::string_view aliases = StandardFonts[number - 1].Aliases;
        while (!aliases.empty()) {
            const std::size_t end = aliases.find('*');
            if (aliases.substr(0, end) == name)
                return number;
            // A last alias without a trailing "*" is still compared before the loop stops.
            if (end == std::string_view::npos)
                break;
            // After the final "*" the view becomes empty, which ends the loop for this record.
            aliases.remove_prefix(end + 1);
        }
    }
    return 0;
}

void BuildSymbolicGlyphNames(int fontNumber, TGlyphNames& names)
{
    const char* const* table = fontNumber == STANDARD_FONT_SYMBOL         ? tables::SymbolCodeNames
                               : fontNumber == STANDARD_FONT_ZAPFDINGBATS ? tables::DingbatsCodeNames
                                                                          : nullptr;
    if (!table)
        return;
    // Every code is cleared first, so codes outside the built-in table get an empty name rather
    // than ".notdef". The table then covers SymbolicCodeCount codes from SymbolicFirstCode on.
    names.fill(std::string());
    for (std::size_t i = 0; i < tables::SymbolicCodeCount; ++i)
        names[tables::SymbolicFirstCode + i] = table[i];
}

void BuildEncodingGlyphNames(int encoding, TGlyphNames& names)
{
    if (encoding < ENCODING_STANDARD || encoding > ENCODING_MACEXPERT)
        encoding = ENCODING_STANDARD;
    // A null entry marks a code to which the encoding's table assigns no glyph; the fill loop
    // below decides those codes.
    std::array<const char*, 256> glyphs{};
    if (encoding == ENCODING_MACEXPERT) {
        // MacExpert codes come from their own table. The other encodings take each glyph's code
        // from its per-encoding column, where a code outside 0..255 means the glyph has no place
        // in that encoding.
        for (const tables::TExpertGlyph& glyph : tables::ExpertGlyphs)
            glyphs[glyph.Code] = glyph.Name;
    } else {
        for (const tables::TStandardGlyph& glyph : tables::StandardGlyphs) {
            const int code = glyph.Code[encoding];
            if (code >= 0 && code <= 255)
                glyphs[code] = glyph.Name;
        }
    }
    // For codes with no glyph, WinAnsi gives ".notdef" below 33, "space" at 160, "hyphen" at 173
    // and "bullet" elsewhere, and MacRoman gives "space" at 202. Every other such code becomes
    // ".notdef".
    for (int code = 0; code < 256; ++code) {
        if (glyphs[code])
            names[code] = glyphs[code];
        else if (encoding == ENCODING_WINANSI)
            names[code] = code < 33 ? ".notdef" : code == 160 ? "space" : code == 173 ? "hyphen" : "bullet";
        else if (encoding == ENCODING_MACROMAN && code == 202)
            names[code] = "space";
        else
            names[code] = ".notdef";
    }
}

void ApplyDifferences(TGlyphNames& names, const TPDFArray* differences)
{
    if (!differences)
        return;
    // Names that come before any number are stored from code 0 on.
    int64_t code = 0;
    for (int i = 0; i < differences->Count(); ++i) {
        const TPDFObject* item = differences->GetItem(i);
        if (const TPDFNumeric* number = PDFCast<TPDFNumeric>(item)) {
            code = number->GetInt64();
        } else if (const TPDFName* name = PDFCast<TPDFName>(item)) {
            // A negative code stores nothing but still advances. For example, after -2, three
            // names store only the third one, at code 0. Items that are neither numbers nor names
            // are skipped without moving the code.
            if (code >= 0 && code <= 255)
                names[std::size_t(code)] = name->GetValue();
            if (code <= 255) // codes beyond never come back into range
                ++code;
        }
    }
}

void GlyphNamesToAnsiText(const TGlyphNames& names, TAnsiTexts& texts)
{
    for (int code = 0; code < 256; ++code) {
        const std::string& name = names[code];
        std::string& text = texts[code];
        // The text is cleared first, so a name outside the standard glyph set leaves empty text.
        text.clear();
        const int glyph = StandardGlyphIndex(name);
        if (!glyph)
            continue;
        // "fi" and "fl" are stored as their two-letter names. Any other glyph without a WinAnsi
        // code stays empty.
        if (name == "fi" || name == "fl")
            text = name;
        else if (name == "minus")
            text = "-";
        else if (const int winAnsi = StandardGlyphCode(glyph, ENCODING_WINANSI); winAnsi >= 0)
            text.assign(1, char(winAnsi));
    }
}

void GlyphNamesToUnicode(const TGlyphNames& names, TUnicodeTexts& texts)
{
    for (int code = 0; code < 256; ++code) {
        texts[code].clear();
        // StandardGlyphIndex gives 0 for a name it does not know, so only standard glyphs get a
        // value, one UTF-16 unit each.
        if (const int glyph = StandardGlyphIndex(names[code]))
            texts[code].assign(1, StandardGlyphUnicode(glyph));
    }
}

void GetStandardFontWidths(int fontNumber, const TGlyphNames& names, TGlyphWidths& widths)
{
    // Only 1 to 13 are handled, so ZapfDingbats (14) leaves the widths as they were.
    if (fontNumber < 1 || fontNumber > STANDARD_FONT_SYMBOL)
        return;
    for (int code = 0; code < 256; ++code) {
        if (fontNumber == STANDARD_FONT_SYMBOL) {
            // Symbol widths are looked up by glyph name in their own table. Latin fonts index
            // LatinWidths by font row and glyph column; for example, Helvetica (5) with glyph 3
            // reads LatinWidths[4][2].
            widths[code] = SymbolGlyphWidth(names[code]);
        } else {
            const int glyph = StandardGlyphIndex(names[code]);
            widths[code] = glyph ? tables::LatinWidths[fontNumber - 1][glyph - 1] : MissingStandardWidth;
        }
    }
}

int StandardGlyphIndex(std::string_view name)
{
    // FindByName gives -1 for an absent name, so adding 1 turns absence into 0 and index i into
    // glyph number i+1.
    return FindByName(tables::StandardGlyphs, tables::StandardGlyphCount, name,
                      [](const tables::TStandardGlyph& g) { return std::string_view(g.Name); }) +
           1;
}

std::string_view StandardGlyphName(int glyphNumber)
{
    return glyphNumber >= 1 && glyphNumber <= StandardGlyphTotal ? tables::StandardGlyphs[glyphNumber - 1].Name
                                                                 : std::string_view();
}

int StandardGlyphCode(int glyphNumber, int encoding)
{
    // MacExpert (4) is refused here, although BuildEncodingGlyphNames accepts it through its own
    // table.
    if (glyphNumber < 1 || glyphNumber > StandardGlyphTotal || encoding < ENCODING_STANDARD ||
        encoding > ENCODING_PDFDOC)
        return -1;
    return tables::StandardGlyphs[glyphNumber - 1].Code[encoding];
}

char16_t StandardGlyphUnicode(int glyphNumber)
{
    return glyphNumber >= 1 && glyphNumber <= StandardGlyphTotal ? tables::StandardGlyphs[glyphNumber - 1].Unicode : 0;
}

char16_t GlyphNameToUnicode(std::string_view name)
{
    int index = FindByName(tables::GlyphList, tables::GlyphListCount, name, GlyphListName);
    if (index >= 0)
        return tables::GlyphList[index].Value;
    // A variant's suffix ("a.sc", "uniBD88.alt") names the same character.
    if (const std::size_t period = name.find('.'); period != std::string_view::npos && period > 0) {
        name = name.substr(0, period);
        index = FindByName(tables::GlyphList, tables::GlyphListCount, name, GlyphListName);
        if (index >= 0)
            return tables::GlyphList[index].Value;
    }
    // Names that spell their character: "uni" and four upper-case hexadecimal
    // digits, or "u" and four; characters beyond the first plane are left out.
    std::string_view digits;
    // The lengths are exact. For example, "uni20AC" gives 0x20AC, while a "u" name with five or
    // six digits fails the length test and gives 0. Lower-case hexadecimal digits also give 0.
    if (name.size() == 7 && name.substr(0, 3) == "uni")
        digits = name.substr(3);
    else if (name.size() == 5 && name[0] == 'u')
        digits = name.substr(1);
    if (digits.empty())
        return 0;
    unsigned value = 0;
    for (const char c : digits) {
        if (c >= '0' && c <= '9')
            value = value * 16 + unsigned(c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + unsigned(c - 'A' + 10);
        else
            return 0;
    }
    // A surrogate value cannot stand alone as one character, so "uniD835", for example, gives 0.
    return value >= 0xD800 && value <= 0xDFFF ? 0 : char16_t(value);
}

const std::string& GetDingbatsFontProgram()
{
    // Read once and kept to the end of the process: fonts on other threads may still use it.
    static const std::string* const program =
        new std::string(ReadWholeFile(TFontconfigFontSource().FindFontFile("D050000L", false, false)));
    return *program;
}

const std::vector<std::string>& GetInstalledFontFamilies(int charSet)
{
    return InstalledFontCache().Families(charSet);
}

} // namespace pw::pdf
