/*
 * Reads CFF font programs, bare or from the "CFF " table of an OpenType file, into the decoder's
 * glyph lists, and converts Type 2 charstrings into glyph programs. ReadCFF walks the header and
 * the four leading INDEXes. DictToText turns each DICT's bytes into object-syntax text so that
 * FStore's parser can read it, and ReadCFF then fills glyph names, charstrings, the built-in
 * encoding, FDSelect, the per-Font-DICT subroutine lists and the matrices. One byte budget, shared
 * by every ReadIndex call of a font, bounds how much the INDEXes copy. RunType2 later runs one
 * charstring on a TConversion state, adds commands to the glyph program and recurses for
 * subroutines and seac parts. LocalSubrs depends on the FCurrentFD that GetCharString sets, so
 * GetCharString must run for a glyph before its charstring is run.
 */
#include "pdf/fonts/LeafPDFType1.h"

#include "pdf/fonts/LeafPDFType1Conversion.h"

#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/fonts/LeafPDFTrueTypeParser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <new>
#include <stdexcept>

namespace pw::pdf {

using type1detail::Pop;
using type1detail::PopN;

namespace {

// Indexed by SID: entry n is the name of standard string n, so the 391 entries cover SIDs 0..390,
// and SID 391 onward index the font's own String INDEX from 0 (see sidName and DictToText).
constexpr std::array<const char*, 391> StandardStrings = {".notdef",
                                                          "space",
                                                          "exclam",
                                                          "quotedbl",
                                                          "numbersign",
                                                          "dollar",
                                                          "percent",
                                                          "ampersand",
                                                          "quoteright",
                                                          "parenleft",
                                                          "parenright",
                                                          "asterisk",
                                                          "plus",
                                                          "comma",
                                                          "hyphen",
                                                          "period",
                                                          "slash",
                                                          "zero",
                                                          "one",
                                                          "two",
                                                          "three",
                                                          "four",
                                                          "five",
                                                          "six",
                                                          "seven",
                                                          "eight",
                                                          "nine",
                                                          "colon",
                                                          "semicolon",
                                                          "less",
                                                          "equal",
                                                          "greater",
                                                          "question",
                                                          "at",
                                                          "A",
                                                          "B",
                                                          "C",
                                                          "D",
                                                          "E",
                                                          "F",
                                                          "G",
                                                          "H",
                                                          "I",
                                                          "J",
                                                          "K",
                                                          "L",
                                                          "M",
                                                          "N",
                                                          "O",
                                                          "P",
                                                          "Q",
                                                          "R",
                                                          "S",
                                                          "T",
                                                          "U",
                                                          "V",
                                                          "W",
                                                          "X",
                                                          "Y",
                                                          "Z",
                                                          "bracketleft",
                                                          "backslash",
                                                          "bracketright",
                                                          "asciicircum",
                                                          "underscore",
                                                          "quoteleft",
                                                          "a",
                                                          "b",
                                                          "c",
                                                          "d",
                                                          "e",
                                                          "f",
                                                          "g",
                                                          "h",
                                                          "i",
                                                          "j",
                                                          "k",
                                                          "l",
                                                          "m",
                                                          "n",
                                                          "o",
                                                          "p",
                                                          "q",
                                                          "r",
                                                          "s",
                                                          "t",
                                                          "u",
                                                          "v",
                                                          "w",
                                                          "x",
                                                          "y",
                                                          "z",
                                                          "braceleft",
                                                          "bar",
                                                          "braceright",
                                                          "asciitilde",
                                                          "exclamdown",
                                                          "cent",
                                                          "sterling",
                                                          "fraction",
                                                          "yen",
                                                          "florin",
                                                          "section",
                                                          "currency",
                                                          "quotesingle",
                                                          "quotedblleft",
                                                          "guillemotleft",
                                                          "guilsinglleft",
                                                          "guilsinglright",
                                                          "fi",
                                                          "fl",
                                                          "endash",
                                                          "dagger",
                                                          "daggerdbl",
                                                          "periodcentered",
                                                          "paragraph",
                                                          "bullet",
                                                          "quotesinglbase",
                                                          "quotedblbase",
                                                          "quotedblright",
                                                          "guillemotright",
                                                          "ellipsis",
                                                          "perthousand",
                                                          "questiondown",
                                                          "grave",
                                                          "acute",
                                                          "circumflex",
                                                          "tilde",
                                                          "macron",
                                                          "breve",
                                                          "dotaccent",
                                                          "dieresis",
                                                          "ring",
                                                          "cedilla",
                                                          "hungarumlaut",
                                                          "ogonek",
                                                          "caron",
                                                          "emdash",
                                                          "AE",
                                                          "ordfeminine",
                                                          "Lslash",
                                                          "Oslash",
                                                          "OE",
                                                          "ordmasculine",
                                                          "ae",
                                                          "dotlessi",
                                                          "lslash",
                                                          "oslash",
                                                          "oe",
                                                          "germandbls",
                                                          "onesuperior",
                                                          "logicalnot",
                                                          "mu",
                                                          "trademark",
                                                          "Eth",
                                                          "onehalf",
                                                          "plusminus",
                                                          "Thorn",
                                                          "onequarter",
                                                          "divide",
                                                          "brokenbar",
                                                          "degree",
                                                          "thorn",
                                                          "threequarters",
                                                          "twosuperior",
                                                          "registered",
                                                          "minus",
                                                          "eth",
                                                          "multiply",
                                                          "threesuperior",
                                                          "copyright",
                                                          "Aacute",
                                                          "Acircumflex",
                                                          "Adieresis",
                                                          "Agrave",
                                                          "Aring",
                                                          "Atilde",
                                                          "Ccedilla",
                                                          "Eacute",
                                                          "Ecircumflex",
                                                          "Edieresis",
                                                          "Egrave",
                                                          "Iacute",
                                                          "Icircumflex",
                                                          "Idieresis",
                                                          "Igrave",
                                                          "Ntilde",
                                                          "Oacute",
                                                          "Ocircumflex",
                                                          "Odieresis",
                                                          "Ograve",
                                                          "Otilde",
                                                          "Scaron",
                                                          "Uacute",
                                                          "Ucircumflex",
                                                          "Udieresis",
                                                          "Ugrave",
                                                          "Yacute",
                                                          "Ydieresis",
                                                          "Zcaron",
                                                          "aacute",
                                                          "acircumflex",
                                                          "adieresis",
                                                          "agrave",
                                                          "aring",
                                                          "atilde",
                                                          "ccedilla",
                                                          "eacute",
                                                          "ecircumflex",
                                                          "edieresis",
                                                          "egrave",
                                                          "iacute",
                                                          "icircumflex",
                                                          "idieresis",
                                                          "igrave",
                                                          "ntilde",
                                                          "oacute",
                                                          "ocircumflex",
                                                          "odieresis",
                                                          "ograve",
                                                          "otilde",
                                                          "scaron",
                                                          "uacute",
                                                          "ucircumflex",
                                                          "udieresis",
                                                          "ugrave",
                                                          "yacute",
                                                          "ydieresis",
                                                          "zcaron",
                                                          "exclamsmall",
                                                          "Hungarumlautsmall",
                                                          "dollaroldstyle",
                                                          "dollarsuperior",
                                                          "ampersandsmall",
                                                          "Acutesmall",
                                                          "parenleftsuperior",
                                                          "parenrightsuperior",
                                                          "twodotenleader",
                                                          "onedotenleader",
                                                          "zerooldstyle",
                                                          "oneoldstyle",
                                                          "twooldstyle",
                                                          "threeoldstyle",
                                                          "fouroldstyle",
                                                          "fiveoldstyle",
                                                          "sixoldstyle",
                                                          "sevenoldstyle",
                                                          "eightoldstyle",
                                                          "nineoldstyle",
                                                          "commasuperior",
                                                          "threequartersemdash",
                                                          "periodsuperior",
                                                          "questionsmall",
                                                          "asuperior",
                                                          "bsuperior",
                                                          "centsuperior",
                                                          "dsuperior",
                                                          "esuperior",
                                                          "isuperior",
                                                          "lsuperior",
                                                          "msuperior",
                                                          "nsuperior",
                                                          "osuperior",
                                                          "rsuperior",
                                                          "ssuperior",
                                                          "tsuperior",
                                                          "ff",
                                                          "ffi",
                                                          "ffl",
                                                          "parenleftinferior",
                                                          "parenrightinferior",
                                                          "Circumflexsmall",
                                                          "hyphensuperior",
                                                          "Gravesmall",
                                                          "Asmall",
                                                          "Bsmall",
                                                          "Csmall",
                                                          "Dsmall",
                                                          "Esmall",
                                                          "Fsmall",
                                                          "Gsmall",
                                                          "Hsmall",
                                                          "Ismall",
                                                          "Jsmall",
                                                          "Ksmall",
                                                          "Lsmall",
                                                          "Msmall",
                                                          "Nsmall",
                                                          "Osmall",
                                                          "Psmall",
                                                          "Qsmall",
                                                          "Rsmall",
                                                          "Ssmall",
                                                          "Tsmall",
                                                          "Usmall",
                                                          "Vsmall",
                                                          "Wsmall",
                                                          "Xsmall",
                                                          "Ysmall",
                                                          "Zsmall",
                                                          "colonmonetary",
                                                          "onefitted",
                                                          "rupiah",
                                                          "Tildesmall",
                                                          "exclamdownsmall",
                                                          "centoldstyle",
                                                          "Lslashsmall",
                                                          "Scaronsmall",
                                                          "Zcaronsmall",
                                                          "Dieresissmall",
                                                          "Brevesmall",
                                                          "Caronsmall",
                                                          "Dotaccentsmall",
                                                          "Macronsmall",
                                                          "figuredash",
                                                          "hypheninferior",
                                                          "Ogoneksmall",
                                                          "Ringsmall",
                                                          "Cedillasmall",
                                                          "questiondownsmall",
                                                          "oneeighth",
                                                          "threeeighths",
                                                          "fiveeighths",
                                                          "seveneighths",
                                                          "onethird",
                                                          "twothirds",
                                                          "zerosuperior",
                                                          "foursuperior",
                                                          "fivesuperior",
                                                          "sixsuperior",
                                                          "sevensuperior",
                                                          "eightsuperior",
                                                          "ninesuperior",
                                                          "zeroinferior",
                                                          "oneinferior",
                                                          "twoinferior",
                                                          "threeinferior",
                                                          "fourinferior",
                                                          "fiveinferior",
                                                          "sixinferior",
                                                          "seveninferior",
                                                          "eightinferior",
                                                          "nineinferior",
                                                          "centinferior",
                                                          "dollarinferior",
                                                          "periodinferior",
                                                          "commainferior",
                                                          "Agravesmall",
                                                          "Aacutesmall",
                                                          "Acircumflexsmall",
                                                          "Atildesmall",
                                                          "Adieresissmall",
                                                          "Aringsmall",
                                                          "AEsmall",
                                                          "Ccedillasmall",
                                                          "Egravesmall",
                                                          "Eacutesmall",
                                                          "Ecircumflexsmall",
                                                          "Edieresissmall",
                                                          "Igravesmall",
                                                          "Iacutesmall",
                                                          "Icircumflexsmall",
                                                          "Idieresissmall",
                                                          "Ethsmall",
                                                          "Ntildesmall",
                                                          "Ogravesmall",
                                                          "Oacutesmall",
                                                          "Ocircumflexsmall",
                                                          "Otildesmall",
                                                          "Odieresissmall",
                                                          "OEsmall",
                                                          "Oslashsmall",
                                                          "Ugravesmall",
                                                          "Uacutesmall",
                                                          "Ucircumflexsmall",
                                                          "Udieresissmall",
                                                          "Yacutesmall",
                                                          "Thornsmall",
                                                          "Ydieresissmall",
                                                          "001.000",
                                                          "001.001",
                                                          "001.002",
                                                          "001.003",
                                                          "Black",
                                                          "Bold",
                                                          "Book",
                                                          "Light",
                                                          "Medium",
                                                          "Regular",
                                                          "Roman",
                                                          "Semibold"};

// Big-endian reads within the data; past the end they give 0 and mark the reader.
class TCFFReader {
public:
    // A starting position past the end of the data makes the reader not Ok from the outset, so
    // callers check an offset against the data size before building a reader on it.
    explicit TCFFReader(std::string_view data, std::size_t pos = 0) : FData(data), FPos(pos) {}
    std::size_t Pos() const { return FPos; }
    void Seek(std::size_t pos) { FPos = pos; }
    // Only U8 moves FPos beyond the end, and then exactly to size + 1. Ok therefore turns false on
    // the first read past the end and stays false until a Seek, while a reader sitting exactly at
    // the end is still Ok.
    bool Ok() const { return FPos <= FData.size(); }
    // The bytes still readable, or 0 once the reader is at or past the end. Loops bounded by Left
    // stop before U8 would mark the reader.
    std::size_t Left() const { return FPos < FData.size() ? FData.size() - FPos : 0; }
    uint32_t U8()
    {
        // A read past the end pins the position at size + 1 instead of moving it further, so
        // repeated failed reads cannot push the position on, and Ok stays false.
        if (FPos >= FData.size()) {
            FPos = FData.size() + 1;
            return 0;
        }
        // The byte goes through uint8_t, so 0xF8 gives 248 rather than a sign-extended negative
        // value.
        return uint8_t(FData[FPos++]);
    }
    uint32_t U16()
    {
        // The high byte is read in a statement of its own because the operands of | are evaluated
        // in no set order, and two reads in one expression could swap the bytes. Bytes 01 02 give
        // 258.
        const uint32_t hi = U8();
        return hi << 8 | U8();
    }
    // Reads a big-endian integer of size bytes; with 1 to 4 bytes it fits in uint32_t. For
    // example, size 3 over 00 01 00 gives 256. A byte past the end shifts in as 0.
    uint32_t Offset(uint32_t size)
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < size; ++i)
            v = v << 8 | U8();
        return v;
    }

private:
    std::string_view FData;
    std::size_t FPos;
};

// An INDEX at the reader's position. Offsets must rise: an INDEX whose
// offsets fall is damaged and its items end before the first that does, and
// an item cut by the end of the data is its last, so no byte is taken twice
// and the items never exceed the data. Every byte taken is charged to the
// budget that the font's INDEXes share; nothing more is read once it is spent.
std::vector<std::string> ReadIndex(std::string_view data, TCFFReader& r, std::size_t& budget)
{
    std::vector<std::string> items;
    // A count of 0 is an empty INDEX that holds only its two count bytes, so the reader is left
    // right after them and the next INDEX is read from there.
    const uint32_t count = r.U16();
    if (count == 0 || !r.Ok())
        return items;
    const uint32_t offSize = r.U8();
    // An offSize outside 1..4 cannot be read. The INDEX then gives count empty items, never more
    // items than bytes left, so a huge count cannot allocate more strings than the data has bytes.
    // The reader stays just after the offSize byte.
    if (offSize < 1 || offSize > 4) {
        items.resize(std::min<std::size_t>(count, r.Left()));
        return items;
    }
    // Each offset takes offSize bytes: a count the data cannot hold is cut.
    const std::size_t offsets = std::min<std::size_t>(std::size_t(count) + 1, r.Left() / offSize);
    // Fewer than two offsets bound no item. For example, count 3 with offSize 2 and only 5 bytes
    // left gives offsets = min(4, 5 / 2) = 2, which is just one item.
    if (offsets < 2)
        return items;
    // All offsets are read before any item, because the data area, and so base, only starts after
    // the whole offset array.
    std::vector<uint32_t> offset(offsets);
    for (auto& o : offset)
        o = r.Offset(offSize);
    // Offsets count from 1, so base is the position one byte before the first data byte: offset 1
    // maps to the first byte after the offset array.
    const std::size_t base = r.Pos() - 1;
    // The loop stops at the first falling pair. With offsets 1, 5, 3, 9 only the item from offset
    // 1 to 5 is kept.
    for (std::size_t i = 0; i + 1 < offsets && offset[i + 1] >= offset[i]; ++i) {
        // Both ends are clamped to the data, so an offset past the end gives an item cut at the
        // end of the data, or an empty one, and substr never starts out of range.
        const std::size_t from = std::min<std::size_t>(base + offset[i], data.size());
        const std::size_t to = std::min<std::size_t>(base + offset[i + 1], data.size());
        // An item larger than what is left of the budget ends the INDEX. Earlier items stay, and
        // the budget is not charged for the item that did not fit.
        if (to - from > budget)
            break;
        budget -= to - from;
        items.emplace_back(data.substr(from, to - from));
        // An item cut by the end of the data is the last one taken, since the offsets after it
        // rise and lie past the end as well.
        if (base + offset[i + 1] > data.size())
            break;
    }
    // Moves the reader to where the last offset says the INDEX ends, clamped to the data. The next
    // INDEX is read from there even when the loop stopped early at a falling offset or a spent
    // budget.
    r.Seek(std::min<std::size_t>(base + offset.back(), data.size()));
    return items;
}

// One DICT operator: its code as found in the data, its key in the text that DictToText builds,
// and how that key's operands are written.
struct TDictOperator {
    int Code; // 1200 + n for escaped operators
    const char* Name;
    char Kind; // 'n' number, 's' SID string, 'a' array
};

// DictToText searches this list in order. An operator whose code is not listed writes nothing, and
// its operands are dropped all the same.
constexpr TDictOperator DictOperators[] = {
    {0, "version", 's'},
    {1, "Notice", 's'},
    {2, "FullName", 's'},
    {3, "FamilyName", 's'},
    {4, "Weight", 's'},
    {5, "FontBBox", 'a'},
    {6, "BlueValues", 'a'},
    {7, "OtherBlues", 'a'},
    {8, "FamilyBlues", 'a'},
    {9, "FamilyOtherBlues", 'a'},
    {10, "StdHW", 'n'},
    {11, "StdVW", 'n'},
    {13, "UniqueID", 'n'},
    {14, "XUID", 'a'},
    {15, "charset", 'n'},
    {16, "Encoding", 'n'},
    {17, "CharStrings", 'n'},
    {18, "Private", 'a'},
    {19, "Subrs", 'n'},
    {20, "defaultWidthX", 'n'},
    {21, "nominalWidthX", 'n'},
    {1200, "Copyright", 's'},
    {1201, "isFixedPitch", 'n'},
    {1202, "ItalicAngle", 'n'},
    {1203, "UnderlinePosition", 'n'},
    {1204, "UnderlineThickness", 'n'},
    {1205, "PaintType", 'n'},
    {1206, "CharstringType", 'n'},
    {1207, "FontMatrix", 'a'},
    {1208, "StrokeWidth", 'n'},
    {1209, "BlueScale", 'n'},
    {1210, "BlueShift", 'n'},
    {1211, "BlueFuzz", 'n'},
    {1212, "StemSnapH", 'a'},
    {1213, "StemSnapV", 'a'},
    {1214, "ForceBold", 'n'},
    {1217, "LanguageGroup", 'n'},
    {1218, "ExpansionFactor", 'n'},
    {1219, "initialRandomSeed", 'n'},
    {1220, "SyntheticBase", 'n'},
    {1221, "PostScript", 's'},
    {1222, "BaseFontName", 's'},
    {1223, "BaseFontBlend", 'a'},
    {1230, "ROS", 'a'},
    {1231, "CIDFontVersion", 'n'},
    {1232, "CIDFontRevision", 'n'},
    {1233, "CIDFontType", 'n'},
    {1234, "CIDCount", 'n'},
    {1235, "UIDBase", 'n'},
    {1236, "FDArray", 'n'},
    {1237, "FDSelect", 'n'},
    {1238, "FontName", 's'},
};

// Wraps bytes as a parenthesised string for the object parser. Parentheses and backslashes are
// escaped so that the string cannot end early: a(b) becomes (a\(b\)).
std::string LiteralString(std::string_view bytes)
{
    std::string out = "(";
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

// The Type 2 argument stack, and the stems a hint mask lists.
constexpr std::size_t MaxType2Stack = 48;
// A hintmask or cntrmask command keeps at most this many bits. Mask bytes for further stems are
// still skipped over in the charstring.
constexpr int MaxMaskBits = 96;

// The subroutine number bias, chosen by list size: fewer than 1240 subroutines give 107, fewer
// than 33900 give 1131, more give 32768. With 500 subroutines an operand of -107 calls subroutine
// 0 and 107 calls subroutine 214.
double StackBias(std::size_t count)
{
    return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

} // namespace

std::string_view CFFStandardString(int sid)
{
    // The SID is checked against the table, so a negative or too large SID gives an empty view
    // instead of a read past the table.
    return sid >= 0 && sid < int(StandardStrings.size()) ? StandardStrings[std::size_t(sid)] : std::string_view();
}

namespace {

// A DICT real such as "-1.5E-3", read with the library's number reading and
// not the C library's, which follows the process's numeric locale.
double CFFRealValue(std::string_view text)
{
    // Only an upper-case E is searched for, and that is the letter DictToText writes for nibbles B
    // and C.
    const std::size_t e = text.find('E');
    // With no E, substr(0, npos) is the whole text, so the mantissa is the full value.
    const double mantissa = PDFTextToReal(text.substr(0, e));
    if (e == std::string_view::npos)
        return mantissa;
    std::string_view digits = text.substr(e + 1);
    // DictToText writes a negative exponent as "E-", so its sign is the first character after the
    // E.
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    int exponent = 0;
    // Any non-digit in the exponent makes the whole value 0. The exponent is capped at 1000, so a
    // long run of digits cannot overflow int. 10 to the power 1000 is infinite in double, and the
    // caller turns that into 0; with a negative exponent the division gives 0 instead.
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        exponent = std::min(exponent * 10 + (c - '0'), 1000);
    }
    // Powers of ten up to 1e22 are exact, so one division or product rounds once.
    const double scale = std::pow(10.0, exponent);
    // For "-1.5E-3", the mantissa is -1.5, the exponent 3 and the scale 1000, so the result is
    // -0.0015. An empty exponent, as in "2E", leaves the scale at 1.
    return negative ? mantissa / scale : mantissa * scale;
}

// A DICT as text in the object syntax: "<< /Key value ... >>".
std::string DictToText(std::string_view dict, const std::vector<std::string>& strings)
{
    // SIDs below 391 name standard strings, and the rest index the String INDEX from 0. Anything
    // else, including the -1 passed for a missing operand, gives an empty string.
    auto sidString = [&](double sid) -> std::string {
        if (sid >= 0 && sid < 391)
            return std::string(StandardStrings[std::size_t(sid)]);
        if (sid >= 391 && sid - 391 < double(strings.size()))
            return strings[std::size_t(sid - 391)];
        return {};
    };
    // Operands pile up until an operator byte. That byte writes one key with its value and clears
    // the operands, so the result reads like << /FontBBox [0 -200 1000 900 ] /CharStrings 1234 >>.
    std::string text = "<<";
    std::vector<double> operands;
    TCFFReader r(dict);
    while (r.Left() > 0) {
        const uint32_t b0 = r.U8();
        // 28 is followed by a 16-bit signed integer: bytes 28 FF FE give -2.
        if (b0 == 28) {
            operands.push_back(int16_t(r.U16()));
        } else if (b0 == 29) {
            // 29 is followed by a 32-bit signed integer, built from two halves. The high half is
            // read first, in its own statement, for the same ordering reason as in U16.
            const uint32_t hi = r.U16();
            operands.push_back(int32_t(hi << 16 | r.U16()));
        } else if (b0 == 30) {
            // 30 starts a real of nibbles, two per byte and high nibble first, ending at an F
            // nibble or at the end of the data. Bytes 1E E2 A2 5F build "-2.25". A D nibble adds
            // nothing.
            std::string real;
            bool done = false;
            while (!done && r.Left() > 0) {
                const uint32_t byte = r.U8();
                for (const uint32_t nibble : {byte >> 4, byte & 15}) {
                    if (nibble <= 9)
                        real += char('0' + nibble);
                    else if (nibble == 0xA)
                        real += '.';
                    else if (nibble == 0xB)
                        real += 'E';
                    else if (nibble == 0xC)
                        real += "E-";
                    else if (nibble == 0xE)
                        real += '-';
                    else if (nibble == 0xF) {
                        // The break leaves the nibble loop and done ends the byte loop, so the low
                        // nibble after an F in the high half is never read.
                        done = true;
                        break;
                    }
                }
            }
            // A non-finite result, such as one from an exponent near the cap, is written as 0 so
            // that the text stays parseable.
            const double value = CFFRealValue(real);
            operands.push_back(std::isfinite(value) ? value : 0);
        } else if (b0 >= 32 && b0 <= 246) {
            // One-byte integers: 32..246 give -107..107, so 139 gives 0.
            operands.push_back(int(b0) - 139);
        } else if (b0 >= 247 && b0 <= 250) {
            // 247..250 with one more byte give 108..1131: 247 0 gives 108, and 250 255 gives 1131.
            operands.push_back((int(b0) - 247) * 256 + int(r.U8()) + 108);
        } else if (b0 >= 251 && b0 <= 254) {
            // 251..254 mirror the positive range and give -108..-1131: 251 0 gives -108.
            operands.push_back(-(int(b0) - 251) * 256 - int(r.U8()) - 108);
        } else if (b0 <= 21) {
            const int code = b0 == 12 ? 1200 + int(r.U8()) : int(b0);
            for (const TDictOperator& op : DictOperators) {
                if (op.Code != code)
                    continue;
                text += " /";
                text += op.Name;
                text += ' ';
                // A SID key takes the last operand only, with -1 when there is none, which gives
                // an empty string. A number key also takes only the last operand, 0 when there is
                // none. An array key writes every operand collected.
                if (op.Kind == 's')
                    text += LiteralString(sidString(operands.empty() ? -1 : operands.back()));
                else if (op.Kind == 'n')
                    text += FormatPDFNumber(ExactDecimals, operands.empty() ? 0 : operands.back());
                else {
                    text += '[';
                    for (double v : operands)
                        text += FormatPDFNumber(ExactDecimals, v) + ' ';
                    text += ']';
                }
                break;
            }
            // The operands are cleared after any operator byte, listed or not, so an unknown
            // operator's operands never reach the next key.
            operands.clear();
        }
        // A DICT holds at most a few dozen operands.
        if (operands.size() > 512)
            operands.erase(operands.begin());
    }
    return text + " >>";
}

// A numeric entry of a parsed DICT, or fallback when the DICT is null or the value is missing or
// not numeric. The offsets ReadCFF reads use a fallback of 0, which it then treats as absent.
double DictNumber(const TPDFDictionary* dict, std::string_view key, double fallback)
{
    const auto* number = dict ? PDFCast<TPDFNumeric>(dict->GetValue(key)) : nullptr;
    return number ? number->GetValue() : fallback;
}

} // namespace

int TPDFType1Decoder::LoadCFFStream(TPDFStream* stream)
{
    // A null stream loads nothing. Otherwise the stream is decoded under the DecodedStreamLimit of
    // the store's context.
    if (!stream)
        return 0;
    return LoadCFF(stream->GetDecodedData(FStore.Context().Limits().DecodedStreamLimit));
}

int TPDFType1Decoder::LoadCFF(std::string_view data)
{
    // Damaged data gives up quietly: an allocation that fails must not leave
    // the loader as an error, nor leave a font half read.
    try {
        // ReadCFF can throw while allocating or parsing. These three exception types are caught
        // here and end in an empty font instead of an error.
        return ReadCFF(data);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const PDFError&) {
    }
    // ClearGlyphs empties the glyph, subroutine and cache tables, so after a throw no glyph is
    // drawn from partly read data.
    ClearGlyphs();
    return 0;
}

int TPDFType1Decoder::ReadCFF(std::string_view data)
{
    std::string_view cff = data;
    // An OpenType file is recognised by its OTTO tag, and only its "CFF " table is read. A missing
    // table, or one starting past the data, gives 0. The length is not checked because substr
    // clamps it to the data.
    if (data.substr(0, 4) == "OTTO") {
        TPDFTrueTypeParser sfnt;
        sfnt.LoadDirectory(data);
        uint32_t offset = 0, length = 0;
        if (!sfnt.FindTable("CFF ", offset, length) || offset >= data.size())
            return 0;
        cff = data.substr(offset, length);
    }
    // Fewer than 4 bytes cannot hold the header.
    if (cff.size() < 4)
        return 0;
    TCFFReader r(cff);
    // The major and minor versions are read but not checked.
    r.U8(); // major
    r.U8(); // minor
    const uint32_t hdrSize = r.U8();
    // The Name INDEX starts at hdrSize, taken as at least 4, so a damaged header size cannot point
    // back into the header.
    r.Seek(std::max<uint32_t>(hdrSize, 4));
    // The INDEXes of a sound font never share bytes; twice the data leaves
    // room for odd ones while overlapping INDEXes cannot multiply it.
    std::size_t budget = 2 * cff.size();
    // The Name, Top DICT, String and Global Subr INDEXes follow one another, each read from where
    // the one before left the reader.
    const std::vector<std::string> names = ReadIndex(cff, r, budget);
    const std::vector<std::string> topDicts = ReadIndex(cff, r, budget);
    const std::vector<std::string> strings = ReadIndex(cff, r, budget);
    std::vector<std::string> globalSubrs = ReadIndex(cff, r, budget);
    // A reader that ran past the end, or a font with no Top DICT, gives 0 before any member is
    // changed, so a font loaded earlier stays as it was.
    if (!r.Ok() || topDicts.empty())
        return 0;

    // From here the decoder is reset. The width scale and matrix go back to 1 and identity, and
    // the Top DICT may then set them.
    ClearGlyphs();
    FGlobalSubrs = std::move(globalSubrs);
    FWidthScale = 1;
    FFontMatrix = TPDFMatrix();
    // A DICT's bytes become text, and FStore parses that text into a dictionary. A parse error
    // gives null, which the callers treat as a DICT without entries.
    auto parseDict = [&](std::string_view bytes) -> TPDFDictionary* {
        try {
            return PDFCast<TPDFDictionary>(FStore.ParseObject(DictToText(bytes, strings)));
        } catch (const PDFError&) {
            return nullptr; // a DICT that does not parse gives no entries
        }
    };
    // The same SID rule as in DictToText; an SID past the String INDEX gives an empty name.
    auto sidName = [&](uint32_t sid) -> std::string {
        if (sid < 391)
            return StandardStrings[sid];
        return sid - 391 < strings.size() ? strings[sid - 391] : std::string();
    };
    // The Private DICT's local subroutines, from its (size, offset) pair;
    // Font DICTs whose subroutines start at the same place share one list.
    std::map<std::size_t, int> subrsAt;
    // Gives an index into FSubrLists, or -1. The Private entry is [size offset] from the start of
    // the CFF data, and the Private DICT's Subrs value counts from the Private DICT's own start.
    auto privateSubrs = [&](const TPDFDictionary* dict) -> int {
        const auto* priv = dict ? PDFCast<TPDFArray>(dict->GetValue("Private")) : nullptr;
        if (!priv || priv->Count() < 2)
            return -1;
        const auto* sizeNumber = PDFCast<TPDFNumeric>(priv->GetItem(0));
        const auto* offsetNumber = PDFCast<TPDFNumeric>(priv->GetItem(1));
        if (!sizeNumber || !offsetNumber)
            return -1;
        const int64_t size = sizeNumber->GetInt64(), offset = offsetNumber->GetInt64();
        // Only the offset is checked against the data. The size is not limited here because substr
        // clamps it.
        if (offset < 0 || size < 0 || uint64_t(offset) >= cff.size())
            return -1;
        const std::string_view bytes = cff.substr(std::size_t(offset), std::size_t(size));
        const TPDFDictionary* privateDict = parseDict(bytes);
        const double subrsOffset = DictNumber(privateDict, "Subrs", 0);
        // Subrs of 0, or none, means no local subroutines. For example, a Private DICT at 5000
        // with Subrs 120 has its INDEX read at 5120, provided that is within the data.
        if (subrsOffset <= 0 || double(offset) + subrsOffset >= double(cff.size()))
            return -1;
        const std::size_t at = std::size_t(offset + int64_t(subrsOffset));
        // A list already read from the same position is reused. Font DICTs that share subroutines
        // then share one copy, and the budget is charged only once.
        const auto known = subrsAt.find(at);
        if (known != subrsAt.end())
            return known->second;
        TCFFReader s(cff, at);
        // The new list is added, and its index is recorded under its position for any later Font
        // DICT that points to the same place.
        FSubrLists.push_back(ReadIndex(cff, s, budget));
        return subrsAt[at] = int(FSubrLists.size()) - 1;
    };

    // Only the first Top DICT is used. If it does not parse, the function returns 1 with empty
    // glyph lists, before the mode is set to CFF.
    const TPDFDictionary* top = parseDict(topDicts[0]);
    if (!top)
        return 1;
    FFontDict = const_cast<TPDFDictionary*>(top);
    // Null when FontBBox is missing or is not an array.
    FFontBBox = PDFCast<TPDFArray>(top->GetValue("FontBBox"));
    // A CID-keyed font is told by a ROS entry alone. Its charset then gives CIDs, and its glyph
    // names become "CID:" n.
    FCIDKeyed = top->GetValue("ROS") != nullptr;
    bool topMatrix = false;
    if (const auto* matrix = PDFCast<TPDFArray>(top->GetValue("FontMatrix"))) {
        const auto* first = PDFCast<TPDFNumeric>(matrix->GetItem(0));
        // FWidthScale is the matrix's first entry times 1000, so the usual 0.001 gives 1 and
        // 0.0005 gives 0.5. A zero, missing or non-finite first entry falls back to 1.
        FWidthScale = first ? first->GetValue() * 1000 : 0;
        if (FWidthScale == 0 || !std::isfinite(FWidthScale))
            FWidthScale = 1;
        // topMatrix records whether the Top DICT's matrix was accepted. A Font DICT's matrix is
        // combined with it only in that case.
        topMatrix = ReadFontMatrix(matrix, FFontMatrix);
    }
    FMode = ModeCFF;
    std::vector<std::string> charStrings;
    // CharStrings is an offset from the start of the CFF data. An offset of 0, or one past the
    // data, leaves the font with no glyphs.
    const double charStringsOffset = DictNumber(top, "CharStrings", 0);
    if (charStringsOffset > 0 && charStringsOffset < double(cff.size())) {
        TCFFReader s(cff, std::size_t(charStringsOffset));
        charStrings = ReadIndex(cff, s, budget);
    }
    // The number of charstrings is the glyph count, and it bounds every table read below: charset,
    // encoding and FDSelect.
    const std::size_t glyphs = charStrings.size();
    if (glyphs > 0) {
        const double charset = DictNumber(top, "charset", 0);
        // Glyph 0 has no charset entry and keeps SID 0 from this fill. Entries that the charset
        // data does not reach also stay 0.
        std::vector<uint32_t> sids(glyphs, 0);
        // A charset value of 2 or less is not read from the data: glyph g takes the name of SID g,
        // so glyph 3 gets standard string 3.
        if (charset <= 2) {
            // Glyph 0 stays in the list, so that a glyph's number is its place.
            for (std::size_t g = 0; g < glyphs; ++g)
                AddGlyph(sidName(uint32_t(g)), charStrings[g]);
        } else if (charset < double(cff.size())) {
            // Charset entries start at glyph 1.
            TCFFReader s(cff, std::size_t(charset));
            const uint32_t format = s.U8();
            std::size_t g = 1;
            // Format 0 gives one two-byte SID per glyph, read while two bytes remain.
            if (format == 0) {
                for (; g < glyphs && s.Left() >= 2; ++g)
                    sids[g] = s.U16();
            } else if (format == 1 || format == 2) {
                // Formats 1 and 2 give ranges: a first SID, then a count left of one byte (format
                // 1) or two bytes (format 2). Each range covers left + 1 glyphs, so first 34 and
                // left 2 give glyphs 1, 2 and 3 the SIDs 34, 35 and 36.
                while (g < glyphs && s.Left() > 0) {
                    uint32_t first = s.U16();
                    const uint32_t left = format == 1 ? s.U8() : s.U16();
                    // A range cut by the end of the data is dropped whole.
                    if (!s.Ok())
                        break;
                    for (uint32_t i = 0; i <= left && g < glyphs; ++i)
                        sids[g++] = first++;
                }
            }
            // Glyphs are added in order, so a glyph's number is its place in the lists. An unknown
            // charset format leaves every SID at 0.
            for (std::size_t i = 0; i < glyphs; ++i)
                AddGlyph(FCIDKeyed ? "CID:" + std::to_string(sids[i]) : sidName(sids[i]), charStrings[i]);
        }
        const double encoding = DictNumber(top, "Encoding", 0);
        // An Encoding of 0 takes the standard encoding's names. Values above 1 are offsets to an
        // encoding in the data.
        if (encoding == 0) {
            BuildEncodingGlyphNames(ENCODING_STANDARD, FEncoding);
        } else if (encoding > 1 && encoding < double(cff.size())) {
            // An encoding read from the data starts with every code at .notdef, and codes it does
            // not assign keep that name.
            std::fill(FEncoding.begin(), FEncoding.end(), std::string(".notdef"));
            TCFFReader s(cff, std::size_t(encoding));
            // The high bit of the format byte is masked off, so format 0x80 reads as format 0.
            // Supplement data after the table is not read.
            const uint32_t format = s.U8() & 0x7F;
            // assign maps a code to the name of glyph n. It ignores codes above 255 and glyphs
            // beyond the name list or the charstring count.
            auto assign = [&](uint32_t code, std::size_t glyph) {
                if (code < 256 && glyph < FGlyphNames.size() && glyph < glyphs)
                    FEncoding[code] = FGlyphNames[glyph];
            };
            // Format 0 gives a count, then one code per glyph from glyph 1 on: codes 65 66 map to
            // glyphs 1 and 2.
            if (format == 0) {
                const uint32_t count = s.U8();
                for (uint32_t i = 0; i < count && s.Left() > 0; ++i)
                    assign(s.U8(), i + 1);
            } else if (format == 1) {
                // Format 1 gives ranges of a first code and a count left, each covering left + 1
                // codes on consecutive glyphs. The glyph number carries on from one range to the
                // next: ranges (65, 1) and (97, 0) give glyphs 1 and 2 to codes 65 and 66, and
                // glyph 3 to code 97.
                const uint32_t ranges = s.U8();
                std::size_t glyph = 1;
                for (uint32_t i = 0; i < ranges && s.Left() >= 2; ++i) {
                    const uint32_t first = s.U8(), left = s.U8();
                    for (uint32_t c = 0; c <= left; ++c)
                        assign(first + c, glyph++);
                }
            }
        }
        // Glyphs without a charset entry keep their number as the key.
        if (FGlyphNames.size() < glyphs)
            for (std::size_t g = FGlyphNames.size(); g < glyphs; ++g)
                AddGlyph("GID:" + std::to_string(g), charStrings[g]);
    }
    if (FCIDKeyed) {
        const double fdSelect = DictNumber(top, "FDSelect", 0);
        // FDSelect gives each glyph a Font DICT index. Glyphs it does not reach stay on Font DICT
        // 0, and no FDSelect at all leaves FFDSelect empty.
        if (fdSelect > 0 && fdSelect < double(cff.size()) && glyphs > 0) {
            FFDSelect.assign(glyphs, 0);
            TCFFReader s(cff, std::size_t(fdSelect));
            const uint32_t format = s.U8();
            // Format 0 gives one byte per glyph.
            if (format == 0) {
                for (std::size_t g = 0; g < glyphs && s.Left() > 0; ++g)
                    FFDSelect[g] = int(s.U8());
            } else if (format == 3) {
                // Format 3 gives a range count and the first glyph of the first range. Each range
                // then gives its Font DICT and the first glyph of the next range, and the last of
                // these ends the final range.
                const uint32_t ranges = s.U16();
                uint32_t first = s.U16();
                // Ranges ascend; one that goes back only covers glyphs not
                // reached yet, so the work stays within the glyph count.
                uint32_t reached = 0;
                for (uint32_t i = 0; i < ranges && s.Left() >= 3; ++i) {
                    const uint32_t fd = s.U8();
                    const uint32_t next = s.U16();
                    // Ranges (first glyph 0, Font DICT 0) and (10, Font DICT 1), ended at 25, put
                    // glyphs 0..9 on Font DICT 0 and glyphs 10..24 on 1. Glyphs at or above the
                    // glyph count are skipped.
                    for (uint32_t g = std::max(first, reached); g < next && g < glyphs; ++g)
                        FFDSelect[g] = int(fd);
                    // reached only grows, so a range whose start goes back does not write again
                    // over glyphs already set.
                    reached = std::max(reached, next);
                    first = next;
                }
            }
        }
        const double fdArray = DictNumber(top, "FDArray", 0);
        if (fdArray > 0 && fdArray < double(cff.size())) {
            TCFFReader s(cff, std::size_t(fdArray));
            // FDSelect names a Font DICT in one byte: later ones are never used.
            std::vector<std::string> fontDicts = ReadIndex(cff, s, budget);
            if (fontDicts.size() > 256)
                fontDicts.resize(256);
            // FFDSubrs and FFDMatrices get one entry per kept Font DICT, in the same order, so an
            // FDSelect value indexes both. A Font DICT that does not parse gets no subroutines and
            // the font's matrix.
            for (const std::string& fontDict : fontDicts) {
                const TPDFDictionary* dict = parseDict(fontDict);
                FFDSubrs.push_back(privateSubrs(dict));
                // A Font DICT's matrix comes first, then the Top DICT's when
                // it has one (the usual [1 0 0 1 0 0] beside a 1/1000 one).
                TPDFMatrix own;
                // A Font DICT matrix [0.001 0 0 0.001 0 0] reads as the identity. A Top DICT [1 0
                // 0 1 0 0] reads as 1000 times the identity, and dividing it, translation
                // included, by 1000 gives the identity again, so the combined matrix is the
                // identity.
                if (dict && ReadFontMatrix(PDFCast<TPDFArray>(dict->GetValue("FontMatrix")), own)) {
                    const TPDFMatrix& outer = FFontMatrix;
                    FFDMatrices.push_back(
                        topMatrix ? MatrixMultiply(own, TPDFMatrix{outer.a / 1000, outer.b / 1000, outer.c / 1000,
                                                                   outer.d / 1000, outer.e / 1000, outer.f / 1000})
                                  : own);
                } else
                    FFDMatrices.push_back(FFontMatrix);
            }
        }
    }
    // The Top DICT's own Private DICT gives FSubrs, the local list LocalSubrs falls back to when
    // no Font DICT is current. Assigning the vector copies it out of FSubrLists.
    const int topSubrs = privateSubrs(top);
    if (topSubrs >= 0)
        FSubrs = FSubrLists[std::size_t(topSubrs)];
    (void)names;
    return 1;
}

void TPDFType1Decoder::ClearGlyphs()
{
    // Empties every glyph, subroutine, Font DICT and program or shape cache table, and leaves no
    // deferred private part pending. The encoding, matrices, width scale, mode and font dictionary
    // are not touched here.
    FPrivatePending = false;
    FGlyphNames.clear();
    FCharStrings.clear();
    FGlyphIndex.clear();
    FSubrs.clear();
    FGlobalSubrs.clear();
    FFDSelect.clear();
    FFDSubrs.clear();
    FFDMatrices.clear();
    FSubrLists.clear();
    FPrograms.clear();
    FShapes.Clear();
}

const std::vector<std::string>& TPDFType1Decoder::LocalSubrs() const
{
    // The current Font DICT's local subroutines, when a Font DICT is set and in range, or an empty
    // list when that Font DICT has none; otherwise FSubrs. FCurrentFD is whatever the last
    // GetCharString left, so it has to be called for the glyph being run.
    if (FCurrentFD >= 0 && std::size_t(FCurrentFD) < FFDSubrs.size()) {
        const int list = FFDSubrs[std::size_t(FCurrentFD)];
        return list >= 0 ? FSubrLists[std::size_t(list)] : FEmptySubrs;
    }
    return FSubrs;
}

void TPDFType1Decoder::ConvertCFFGlyph(const std::string& glyphName, TGlyphProgram& program)
{
    std::string charString;
    // An unknown glyph leaves the program empty.
    if (!GetCharString(glyphName, charString))
        return;
    // Each glyph starts from a fresh conversion state, so no stack, stem count or transient values
    // carry over from another glyph.
    TConversion state;
    state.Program = &program;
    // A Type 2 charstring carries no side bearing, so the program opens with a zero hsbw, as a
    // Type 1 program would. A width found later goes to FLastWidth and not into this command.
    program.push_back({TGlyphOp::Hsbw, {0, 0}});
    RunType2(charString, state, 0);
}

void TPDFType1Decoder::RunType2(std::string_view code, TConversion& state, int depth)
{
    std::vector<double>& stack = state.Stack;
    TGlyphProgram& program = *state.Program;
    auto add = [&](TGlyphOp op, std::vector<double> args) { program.push_back({op, std::move(args)}); };
    // odd says whether the operand count has one more than the operator takes. That extra first
    // operand is the advance width: it goes to FLastWidth and is removed, so the operator sees
    // only its own operands. Three operands before rmoveto (21) are a width, dx and dy.
    auto takeWidth = [&](bool odd) {
        // The width can only precede the first stack-clearing operator.
        if (state.WidthPending && odd && !stack.empty()) {
            FLastWidth = stack.front();
            stack.erase(stack.begin());
        }
        // Cleared even when no width was found, so that no later operator takes one.
        state.WidthPending = false;
    };
    // Stems are not drawn: their commands keep no operands.
    auto stems = [&](TGlyphOp op) {
        // Only the count of stem pairs is kept, because hintmask needs it to know how many mask
        // bytes follow. Five operands before hstem give a width and two stems.
        takeWidth(stack.size() % 2 == 1);
        state.Stems += int(stack.size() / 2);
        add(op, {});
        stack.clear();
    };
    auto line = [&](double dx, double dy) { add(TGlyphOp::Rlineto, {dx, dy}); };
    auto curve = [&](double a, double b, double c, double d, double e, double f) {
        add(TGlyphOp::Rrcurveto, {a, b, c, d, e, f});
    };
    // A missing operand reads as 0, so a move with too few operands still adds a command.
    auto at = [&](std::size_t i) { return i < stack.size() ? stack[i] : 0.0; };
    const std::size_t n = code.size();
    // The loop stops at the end of the charstring or when Ended is set. Ended is shared through
    // state, so an endchar inside a subroutine also stops every calling charstring.
    for (std::size_t i = 0; i < n && !state.Ended;) {
        const uint32_t v = uint8_t(code[i++]);
        // Byte 28 and bytes 32..255 are operands; every other byte below 32 is an operator.
        if (v == 28 || v >= 32) {
            double number = 0;
            if (v == 28) {
                // A number cut by the end of the charstring ends reading at this level only; a
                // calling charstring goes on after its call.
                if (i + 2 > n)
                    break;
                // Bytes 28 FF 38 give -200.
                number = int16_t(uint8_t(code[i]) << 8 | uint8_t(code[i + 1]));
                i += 2;
            } else if (v <= 246) {
                // The one- and two-byte ranges match the DICT ones: 139 gives 0, and 247 0 gives
                // 108.
                number = int(v) - 139;
            } else if (v <= 250) {
                if (i >= n)
                    break;
                number = (int(v) - 247) * 256 + uint8_t(code[i++]) + 108;
            } else if (v <= 254) {
                if (i >= n)
                    break;
                number = -(int(v) - 251) * 256 - uint8_t(code[i++]) - 108;
            } else {
                // 255 is followed by a 16.16 fixed value, rounded to six decimals: bytes 00 01 80
                // 00 give 1.5.
                if (i + 4 > n)
                    break;
                const int32_t fixed = int32_t(uint32_t(uint8_t(code[i])) << 24 | uint32_t(uint8_t(code[i + 1])) << 16 |
                                              uint32_t(uint8_t(code[i + 2])) << 8 | uint32_t(uint8_t(code[i + 3])));
                number = std::round(fixed / 65536.0 * 1e6) / 1e6;
                i += 4;
            }
            // Operands beyond MaxType2Stack (48) are dropped without an error.
            if (stack.size() < MaxType2Stack)
                stack.push_back(number);
            continue;
        }
        // Every operator counts against MaxOperators, those in subroutines and seac parts
        // included, since the count lives in state. The program's size is checked as well, and
        // either limit ends the glyph.
        if (++state.Operators > MaxOperators || program.size() > std::size_t(MaxOperators)) {
            state.Ended = true;
            break;
        }
        switch (v) {
        // Codes 1 and 18 both give an Hstem command, and 3 and 23 both give a Vstem one.
        case 1:
        case 18:
            stems(TGlyphOp::Hstem);
            break;
        case 3:
        case 23:
            stems(TGlyphOp::Vstem);
            break;
        case 19:
        // Operands left before hintmask (19) or cntrmask (20) are vertical stems. They are counted
        // first, because the stem count fixes the mask's length.
        case 20: {
            if (!stack.empty())
                stems(TGlyphOp::Vstem);
            // No width may follow a mask.
            state.WidthPending = false;
            // One mask bit per stem, rounded up to whole bytes and at least one byte: 9 stems take
            // 2 bytes. A mask cut by the end of the charstring ends the glyph.
            const std::size_t bytes = std::max<std::size_t>(1, (std::size_t(state.Stems) + 7) / 8);
            if (i + bytes > n) {
                state.Ended = true;
                break;
            }
            std::vector<double> bits;
            // Bits are stored high bit first as 0 or 1, up to MaxMaskBits of them.
            for (int s = 0; s < std::min(state.Stems, MaxMaskBits); ++s)
                bits.push_back((uint8_t(code[i + std::size_t(s) / 8]) >> (7 - s % 8)) & 1);
            i += bytes;
            add(v == 19 ? TGlyphOp::HintMask : TGlyphOp::CntrMask, std::move(bits));
            break;
        }
        // rmoveto takes dx dy, so an odd operand count carries a width.
        case 21:
            takeWidth(stack.size() % 2 == 1);
            add(TGlyphOp::Rmoveto, {at(0), at(1)});
            stack.clear();
            break;
        // hmoveto takes dx alone, so an even count carries a width.
        case 22:
            takeWidth(stack.size() % 2 == 0);
            add(TGlyphOp::Rmoveto, {at(0), 0});
            stack.clear();
            break;
        // vmoveto takes dy alone, so an even count carries a width.
        case 4:
            takeWidth(stack.size() % 2 == 0);
            add(TGlyphOp::Rmoveto, {0, at(0)});
            stack.clear();
            break;
        // rlineto takes dx dy pairs; a trailing odd operand is dropped.
        case 5:
            for (std::size_t k = 0; k + 1 < stack.size(); k += 2)
                line(stack[k], stack[k + 1]);
            stack.clear();
            break;
        // hlineto (6) starts horizontal and vlineto (7) vertical, and each further operand
        // switches direction: hlineto 10 20 30 gives lines (10, 0), (0, 20) and (30, 0).
        case 6:
        case 7: {
            bool horizontal = v == 6;
            for (double d : stack) {
                horizontal ? line(d, 0) : line(0, d);
                horizontal = !horizontal;
            }
            stack.clear();
            break;
        }
        // rrcurveto takes groups of six operands; leftover operands are dropped.
        case 8:
            for (std::size_t k = 0; k + 5 < stack.size(); k += 6)
                curve(stack[k], stack[k + 1], stack[k + 2], stack[k + 3], stack[k + 4], stack[k + 5]);
            stack.clear();
            break;
        // rcurveline draws curves while at least eight operands remain, then a line from the last
        // pair: 8 operands give one curve and one line.
        case 24: {
            std::size_t k = 0;
            for (; k + 7 < stack.size(); k += 6)
                curve(stack[k], stack[k + 1], stack[k + 2], stack[k + 3], stack[k + 4], stack[k + 5]);
            if (k + 1 < stack.size())
                line(stack[k], stack[k + 1]);
            stack.clear();
            break;
        }
        // rlinecurve draws lines while more than six operands remain, then one curve from the last
        // six: 8 operands give one line and one curve.
        case 25: {
            std::size_t k = 0;
            for (; k + 7 < stack.size(); k += 2)
                line(stack[k], stack[k + 1]);
            if (k + 5 < stack.size())
                curve(stack[k], stack[k + 1], stack[k + 2], stack[k + 3], stack[k + 4], stack[k + 5]);
            stack.clear();
            break;
        }
        // vvcurveto draws curves that start and end vertical. A count of 4n + 1 puts dx1 first,
        // for the first curve only: dx1 a b c d gives curve(dx1, a, b, c, 0, d).
        case 26: {
            std::size_t k = 0;
            double dx1 = 0;
            if (stack.size() % 4 == 1)
                dx1 = stack[k++];
            for (; k + 3 < stack.size(); k += 4) {
                curve(dx1, stack[k], stack[k + 1], stack[k + 2], 0, stack[k + 3]);
                dx1 = 0;
            }
            stack.clear();
            break;
        }
        // hhcurveto draws curves that start and end horizontal. A count of 4n + 1 puts dy1 first,
        // for the first curve only: dy1 a b c d gives curve(a, dy1, b, c, d, 0).
        case 27: {
            std::size_t k = 0;
            double dy1 = 0;
            if (stack.size() % 4 == 1)
                dy1 = stack[k++];
            for (; k + 3 < stack.size(); k += 4) {
                curve(stack[k], dy1, stack[k + 1], stack[k + 2], stack[k + 3], 0);
                dy1 = 0;
            }
            stack.clear();
            break;
        }
        case 30:
        // vhcurveto (30) and hvcurveto (31) alternate between curves that start vertical and ones
        // that start horizontal. A fifth operand left over at the end is the last curve's final
        // cross delta: vhcurveto a b c d gives curve(0, a, b, c, d, 0), and a b c d e gives
        // curve(0, a, b, c, d, e).
        case 31: {
            bool vertical = v == 30;
            std::size_t k = 0;
            for (; k + 3 < stack.size(); k += 4) {
                const double last = k + 5 == stack.size() ? stack[k + 4] : 0;
                if (vertical)
                    curve(0, stack[k], stack[k + 1], stack[k + 2], stack[k + 3], last);
                else
                    curve(stack[k], 0, stack[k + 1], stack[k + 2], last, stack[k + 3]);
                vertical = !vertical;
            }
            stack.clear();
            break;
        }
        case 10:
        case 29: {
            // callsubr (10) uses the current local list and callgsubr (29) the global one, with
            // the operand plus the bias as the index. A call deeper than MaxSubrDepth, or outside
            // the list, is skipped and reading goes on.
            const std::vector<std::string>& subrs = v == 10 ? LocalSubrs() : FGlobalSubrs;
            const double index = Pop(stack) + StackBias(subrs.size());
            if (depth < MaxSubrDepth && index >= 0 && index < double(subrs.size()))
                RunType2(subrs[std::size_t(index)], state, depth + 1);
            break;
        }
        // return ends only this subroutine; the caller goes on after its call.
        case 11:
            return;
        case 14: {
            // One or five operands carry a width: the width alone, or the width before seac's four
            // operands.
            takeWidth(stack.size() == 1 || stack.size() == 5);
            // Four operands are the seac form adx ady bchar achar, with base and accent named by
            // their codes in the standard encoding. InSeac keeps a part of a seac from starting
            // another seac.
            if (stack.size() >= 4 && !state.InSeac) {
                const std::vector<double> a(stack.end() - 4, stack.end());
                const int bchar = int(a[2]), achar = int(a[3]);
                TGlyphNames standard;
                BuildEncodingGlyphNames(ENCODING_STANDARD, standard);
                std::string base, accent;
                // GetCharString sets FCurrentFD for each part, so the calling glyph's Font DICT is
                // saved here and restored afterwards.
                const int savedFD = FCurrentFD;
                // Both codes must name glyphs in the standard encoding, and both glyphs must exist
                // in the font. Otherwise only the endchar below is added.
                if (bchar >= 0 && bchar < 256 && achar >= 0 && achar < 256 && !standard[std::size_t(bchar)].empty() &&
                    !standard[std::size_t(achar)].empty() && GetCharString(standard[std::size_t(bchar)], base) &&
                    GetCharString(standard[std::size_t(achar)], accent)) {
                    // Base, then accent, run into the same program, each with a fresh stack. Each
                    // part starts from the caller's operator count, and the count is handed back,
                    // so the composed glyph stays under MaxOperators. GetCharString runs again for
                    // each part so that FCurrentFD matches that part.
                    for (int part = 0; part < 2; ++part) {
                        TConversion sub;
                        sub.Program = &program;
                        sub.InSeac = true;
                        sub.Operators = state.Operators;
                        GetCharString(standard[std::size_t(part == 0 ? bchar : achar)], base);
                        RunType2(base, sub, depth + 1);
                        state.Operators = sub.Operators;
                        // Each part's endchar is removed, so the composed program ends with the
                        // single endchar added below.
                        if (!program.empty() && program.back().Op == TGlyphOp::EndChar)
                            program.pop_back();
                        // Between base and accent, a Seac command carries the accent's offset adx
                        // ady.
                        if (part == 0)
                            add(TGlyphOp::Seac, {0, a[0], a[1]});
                    }
                }
                FCurrentFD = savedFD;
            }
            // endchar always clears the stack and ends the glyph, whether or not seac parts were
            // drawn.
            stack.clear();
            add(TGlyphOp::EndChar, {});
            state.Ended = true;
            break;
        }
        case 12: {
            // An escape byte cut by the end of the charstring ends the glyph.
            if (i >= n) {
                state.Ended = true;
                break;
            }
            const uint32_t escape = uint8_t(code[i++]);
            // Results are rounded to six decimals, and a non-finite one becomes 0, so arithmetic
            // cannot put an infinity or a NaN into the stack.
            auto push = [&](double value) {
                if (stack.size() < MaxType2Stack)
                    stack.push_back(std::isfinite(value) ? std::round(value * 1e6) / 1e6 : 0);
            };
            switch (escape) {
            // flex takes 12 deltas and a flex depth, 13 values, in the same form the other flex
            // variants build below.
            case 35: { // flex
                std::vector<double> a = PopN(stack, 13);
                add(TGlyphOp::T2Flex, a);
                stack.clear();
                break;
            }
            // hflex becomes the 13-value form with zero vertical deltas, except for dy2 in the
            // middle and -dy2 in the last curve, which brings the end back to the starting height.
            // The depth place holds 50.
            case 34: { // hflex
                const auto a = PopN(stack, 7);
                add(TGlyphOp::T2Flex, {a[0], 0, a[1], a[2], a[3], 0, a[4], 0, a[5], -a[2], a[6], 0, 50});
                stack.clear();
                break;
            }
            // hflex1's final vertical delta -(dy1 + dy2 + dy5) brings the end back to the height
            // the flex started at.
            case 36: { // hflex1
                const auto a = PopN(stack, 9);
                add(TGlyphOp::T2Flex,
                    {a[0], a[1], a[2], a[3], a[4], 0, a[5], 0, a[6], a[7], a[8], -(a[1] + a[3] + a[7]), 50});
                stack.clear();
                break;
            }
            case 37: { // flex1
                const auto a = PopN(stack, 11);
                // The summed deltas of the first five points decide the last operand's axis. When
                // |sx| > |sy| it is dx, and dy is -sy; otherwise it is dy, and dx is -sx. Sums 100
                // and 10 with a last operand of 20 give a final point of (20, -10).
                double sx = 0, sy = 0;
                for (int k = 0; k < 10; k += 2) {
                    sx += a[std::size_t(k)];
                    sy += a[std::size_t(k) + 1];
                }
                std::vector<double> d(a.begin(), a.begin() + 10);
                if (std::fabs(sx) > std::fabs(sy)) {
                    d.push_back(a[10]);
                    d.push_back(-sy);
                } else {
                    d.push_back(-sx);
                    d.push_back(a[10]);
                }
                d.push_back(50);
                add(TGlyphOp::T2Flex, d);
                stack.clear();
                break;
            }
            // and pushes 1 when both operands are nonzero, else 0.
            case 3: {
                const double b = Pop(stack), a = Pop(stack);
                push(a != 0 && b != 0 ? 1 : 0);
                break;
            }
            // or pushes 1 when either operand is nonzero, else 0.
            case 4: {
                const double b = Pop(stack), a = Pop(stack);
                push(a != 0 || b != 0 ? 1 : 0);
                break;
            }
            // not pushes 1 for 0 and 0 for anything else.
            case 5:
                push(Pop(stack) == 0 ? 1 : 0);
                break;
            case 9:
                push(std::fabs(Pop(stack)));
                break;
            // add pushes a + b, with a the deeper operand.
            case 10: {
                const double b = Pop(stack), a = Pop(stack);
                push(a + b);
                break;
            }
            // sub pushes a - b, with a the deeper operand: 10 3 sub gives 7.
            case 11: {
                const double b = Pop(stack), a = Pop(stack);
                push(a - b);
                break;
            }
            // Division by zero pushes 0.
            case 12: {
                const double b = Pop(stack), a = Pop(stack);
                push(b == 0 ? 0 : a / b);
                break;
            }
            case 14:
                push(-Pop(stack));
                break;
            // eq pushes 1 when the two values are equal, else 0.
            case 15: {
                const double b = Pop(stack), a = Pop(stack);
                push(a == b ? 1 : 0);
                break;
            }
            case 18:
                Pop(stack);
                break;
            // put stores value at index 0..32 of the transient array; other indices are ignored.
            case 20: {
                const double index = Pop(stack), value = Pop(stack);
                if (index >= 0 && index <= 32)
                    state.Transient[int(index)] = value;
                break;
            }
            // get pushes the transient value at 0..32, and 0 for any other index.
            case 21: {
                const double index = Pop(stack);
                push(index >= 0 && index <= 32 ? state.Transient[int(index)] : 0);
                break;
            }
            // ifelse pushes s1 when v1 <= v2, else s2; the four operands come off in reverse
            // order.
            case 22: {
                const double v2 = Pop(stack), v1 = Pop(stack), s2 = Pop(stack), s1 = Pop(stack);
                push(v1 <= v2 ? s1 : s2);
                break;
            }
            case 23:
                // random takes a linear congruential step on state.Random. The pushed value (x mod
                // 65535 + 1) / 65536 lies strictly between 0 and 1.
                state.Random = state.Random * 1103515245u + 12345u;
                push(((state.Random >> 8) % 65535 + 1) / 65536.0);
                break;
            case 24: {
                const double b = Pop(stack), a = Pop(stack);
                push(a * b);
                break;
            }
            // sqrt of a negative value pushes 0.
            case 26: {
                const double a = Pop(stack);
                push(a < 0 ? 0 : std::sqrt(a));
                break;
            }
            // dup pushes the top value twice.
            case 27: {
                const double a = Pop(stack);
                push(a);
                push(a);
                break;
            }
            // exch swaps the top two values.
            case 28: {
                const double b = Pop(stack), a = Pop(stack);
                push(b);
                push(a);
                break;
            }
            // With 1 2 3 left after the index operand is taken, index 1 pushes 2 and index 0
            // pushes 3.
            case 29: {
                // index: an index outside the stack copies the top (negative) or 0.
                double index = Pop(stack);
                if (stack.empty()) {
                    push(0);
                    break;
                }
                if (index < 0)
                    index = 0;
                push(index < double(stack.size()) ? stack[stack.size() - 1 - std::size_t(index)] : 0);
                break;
            }
            // roll turns the top count values by shift. fmod keeps j within count, and a negative
            // shift becomes the matching forward one. With 1 2 3, count 3 and shift 1 give 3 1 2,
            // and shift -1 gives 2 3 1. A count of 0, or one above the stack size, changes
            // nothing.
            case 30: {
                const double shift = Pop(stack), count = Pop(stack);
                if (count <= 0 || count > double(stack.size()) || !std::isfinite(shift))
                    break;
                const auto n2 = std::size_t(count);
                long long j = (long long)std::fmod(shift, double(n2));
                if (j < 0)
                    j += (long long)n2;
                std::rotate(stack.end() - long(n2), stack.end() - long(j), stack.end());
                break;
            }
            // Escaped operators not listed become an Unknown command coded 1200 + escape. The
            // stack is cleared and the glyph goes on.
            default:
                add(TGlyphOp::Unknown, {1200.0 + escape});
                stack.clear();
                break;
            }
            break;
        }
        // Any other operator byte, such as 2 or 9, becomes an Unknown command carrying that byte.
        // The stack is cleared so that its operands never reach the next operator.
        default:
            add(TGlyphOp::Unknown, {double(v)});
            stack.clear();
            break;
        }
    }
}

} // namespace pw::pdf
