/*
 * Parses an sfnt font held as a byte view: TrueType, OpenType, or one font chosen from a
 * collection. LoadFromString and LoadShared call Clear and then ReadTables, which reads the table
 * directory and then each known table in a fixed order, because later tables depend on earlier
 * ones. loca needs maxp's glyph count and head's offset format, post needs the glyph count, and
 * hhea and hmtx divide by head's UnitsPerEm. Every read goes through TReader, which yields zeros
 * past the end, so each table reader checks Ok or Left once instead of at every field. GetGlyph
 * decodes outlines on demand from the kept bytes, and the cmap lookups use the per-subtable
 * indexes that IndexCmaps builds once after loading.
 */
#include "pdf/fonts/LeafPDFTrueTypeParser.h"

#include <algorithm>
#include <array>

namespace pw::pdf {

namespace {

constexpr std::array<const char*, 258> MacGlyphNames = {".notdef",
                                                        ".null",
                                                        "nonmarkingreturn",
                                                        "space",
                                                        "exclam",
                                                        "quotedbl",
                                                        "numbersign",
                                                        "dollar",
                                                        "percent",
                                                        "ampersand",
                                                        "quotesingle",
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
                                                        "grave",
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
                                                        "Adieresis",
                                                        "Aring",
                                                        "Ccedilla",
                                                        "Eacute",
                                                        "Ntilde",
                                                        "Odieresis",
                                                        "Udieresis",
                                                        "aacute",
                                                        "agrave",
                                                        "acircumflex",
                                                        "adieresis",
                                                        "atilde",
                                                        "aring",
                                                        "ccedilla",
                                                        "eacute",
                                                        "egrave",
                                                        "ecircumflex",
                                                        "edieresis",
                                                        "iacute",
                                                        "igrave",
                                                        "icircumflex",
                                                        "idieresis",
                                                        "ntilde",
                                                        "oacute",
                                                        "ograve",
                                                        "ocircumflex",
                                                        "odieresis",
                                                        "otilde",
                                                        "uacute",
                                                        "ugrave",
                                                        "ucircumflex",
                                                        "udieresis",
                                                        "dagger",
                                                        "degree",
                                                        "cent",
                                                        "sterling",
                                                        "section",
                                                        "bullet",
                                                        "paragraph",
                                                        "germandbls",
                                                        "registered",
                                                        "copyright",
                                                        "trademark",
                                                        "acute",
                                                        "dieresis",
                                                        "notequal",
                                                        "AE",
                                                        "Oslash",
                                                        "infinity",
                                                        "plusminus",
                                                        "lessequal",
                                                        "greaterequal",
                                                        "yen",
                                                        "mu",
                                                        "partialdiff",
                                                        "summation",
                                                        "product",
                                                        "pi",
                                                        "integral",
                                                        "ordfeminine",
                                                        "ordmasculine",
                                                        "Omega",
                                                        "ae",
                                                        "oslash",
                                                        "questiondown",
                                                        "exclamdown",
                                                        "logicalnot",
                                                        "radical",
                                                        "florin",
                                                        "approxequal",
                                                        "Delta",
                                                        "guillemotleft",
                                                        "guillemotright",
                                                        "ellipsis",
                                                        "nonbreakingspace",
                                                        "Agrave",
                                                        "Atilde",
                                                        "Otilde",
                                                        "OE",
                                                        "oe",
                                                        "endash",
                                                        "emdash",
                                                        "quotedblleft",
                                                        "quotedblright",
                                                        "quoteleft",
                                                        "quoteright",
                                                        "divide",
                                                        "lozenge",
                                                        "ydieresis",
                                                        "Ydieresis",
                                                        "fraction",
                                                        "currency",
                                                        "guilsinglleft",
                                                        "guilsinglright",
                                                        "fi",
                                                        "fl",
                                                        "daggerdbl",
                                                        "periodcentered",
                                                        "quotesinglbase",
                                                        "quotedblbase",
                                                        "perthousand",
                                                        "Acircumflex",
                                                        "Ecircumflex",
                                                        "Aacute",
                                                        "Edieresis",
                                                        "Egrave",
                                                        "Iacute",
                                                        "Icircumflex",
                                                        "Idieresis",
                                                        "Igrave",
                                                        "Oacute",
                                                        "Ocircumflex",
                                                        "apple",
                                                        "Ograve",
                                                        "Uacute",
                                                        "Ucircumflex",
                                                        "Ugrave",
                                                        "dotlessi",
                                                        "circumflex",
                                                        "tilde",
                                                        "macron",
                                                        "breve",
                                                        "dotaccent",
                                                        "ring",
                                                        "cedilla",
                                                        "hungarumlaut",
                                                        "ogonek",
                                                        "caron",
                                                        "Lslash",
                                                        "lslash",
                                                        "Scaron",
                                                        "scaron",
                                                        "Zcaron",
                                                        "zcaron",
                                                        "brokenbar",
                                                        "Eth",
                                                        "eth",
                                                        "Yacute",
                                                        "yacute",
                                                        "Thorn",
                                                        "thorn",
                                                        "minus",
                                                        "multiply",
                                                        "onesuperior",
                                                        "twosuperior",
                                                        "threesuperior",
                                                        "onehalf",
                                                        "onequarter",
                                                        "threequarters",
                                                        "franc",
                                                        "Gbreve",
                                                        "gbreve",
                                                        "Idotaccent",
                                                        "Scedilla",
                                                        "scedilla",
                                                        "Cacute",
                                                        "cacute",
                                                        "Ccaron",
                                                        "ccaron",
                                                        "dcroat"};

// Big-endian reads that give 0 past the end and remember that they ran out.
class TReader {
public:
    // A start at or past the end makes Left zero, so a reader built at a bad table offset yields
    // only zeros. If the start is strictly past the end, Ok is already false.
    TReader(std::string_view data, std::size_t pos) : FData(data), FPos(pos) {}
    std::size_t Pos() const { return FPos; }
    void Seek(std::size_t pos) { FPos = pos; }
    // Skipping more than is left parks the position one past the end, the same state a short read
    // leaves, so Ok turns false. For example, with size 10 and position 8, Skip(5) finds only 2
    // bytes left and sets the position to 11.
    void Skip(std::size_t n) { FPos = n > Left() ? FData.size() + 1 : FPos + n; }
    // Position equal to size still counts as fine, because reaching the end exactly is not a
    // failed read.
    bool Ok() const { return FPos <= FData.size(); }
    std::size_t Left() const { return FPos < FData.size() ? FData.size() - FPos : 0; }
    uint8_t U8()
    {
        // A read at or past the end sets the position to size + 1 and returns 0. The failure
        // sticks, since every later read also starts past the end.
        if (FPos >= FData.size()) {
            FPos = FData.size() + 1;
            return 0;
        }
        return uint8_t(FData[FPos++]);
    }
    int8_t S8() { return int8_t(U8()); }
    uint16_t U16()
    {
        // The high byte is read into its own variable first, because the order of the two reads
        // inside one expression would be unspecified. For example, bytes 0x12 0x34 give 0x1234.
        const uint16_t hi = U8();
        return uint16_t(hi << 8 | U8());
    }
    int16_t S16() { return int16_t(U16()); }
    uint32_t U32()
    {
        // Same ordering reason as U16: the high half must be read before the low half.
        const uint32_t hi = U16();
        return hi << 16 | U16();
    }
    int32_t S32() { return int32_t(U32()); }

private:
    std::string_view FData;
    std::size_t FPos;
};

// Signed 2.14 fixed point, so 16384 is 1.0. For example, 0x4000 gives 1.0 and -16384 gives -1.0,
// and the range is just under -2 to +2.
double F2Dot14(int16_t value)
{
    return value / 16384.0;
}

} // namespace

// Indexes below 0 or from 258 up give an empty view instead of reading out of bounds.
std::string_view StandardMacGlyphName(int index)
{
    return index >= 0 && index < int(MacGlyphNames.size()) ? MacGlyphNames[std::size_t(index)] : std::string_view();
}

// Resets every parsed field by assigning a default-built parser. The three settings that choose
// what to parse (directory-only mode, collection offset and collection index) are copied out first
// and restored, so they survive each reload.
void TPDFTrueTypeParser::Clear()
{
    const bool directoryOnly = FDirectoryOnly;
    const uint32_t collectionOffset = FCollectionOffset, collectionIndex = FCollectionIndex;
    *this = TPDFTrueTypeParser();
    FDirectoryOnly = directoryOnly;
    FCollectionOffset = collectionOffset;
    FCollectionIndex = collectionIndex;
}

// Moves the bytes into a shared string that becomes the keeper. The views in FData and in the post
// names then stay valid for as long as the parser holds it.
void TPDFTrueTypeParser::LoadFromString(std::string data)
{
    auto kept = std::make_shared<const std::string>(std::move(data));
    // The view is taken before kept is moved. Moving the shared pointer does not move the string
    // it owns, so the view remains good.
    const std::string_view view = *kept;
    LoadShared(view, std::move(kept));
}

// The parser only stores keeper, which is expected to own whatever backs data. Every view the
// parser later hands out points into data.
void TPDFTrueTypeParser::LoadShared(std::string_view data, std::shared_ptr<const void> keeper)
{
    Clear();
    FKeeper = std::move(keeper);
    FData = data;
    ReadTables();
}

// Reads only the table directory, from bytes that are not kept. FData is emptied afterwards, so no
// view into the caller's bytes survives, and the caller's directory-only setting is put back.
// FindTable and IsCFF still answer from FTables; GetGlyph finds no glyf data and returns empty
// glyphs.
void TPDFTrueTypeParser::LoadDirectory(std::string_view data)
{
    const bool directoryOnly = FDirectoryOnly;
    Clear();
    FData = data;
    FDirectoryOnly = true;
    ReadTables();
    FDirectoryOnly = directoryOnly;
    FData = {};
}

void TPDFTrueTypeParser::ReadTables()
{
    // Empty data leaves every field as Clear set it.
    if (FData.empty())
        return;
    TReader r(FData, 0);
    uint32_t tag = r.U32();
    // A collection header holds a version, a font count, and then one 32-bit offset per font. The
    // chosen font's own directory is then read at its offset.
    if (tag == 0x74746366) { // "ttcf": a whole collection file, its fonts' offsets count from the file start
        r.U32();
        const uint32_t fonts = r.U32();
        // Both the font count and the bytes present must cover the chosen index. For example,
        // index 2 needs at least 3 fonts and at least 12 bytes of offsets left.
        if (FCollectionIndex >= fonts || r.Left() / 4 <= FCollectionIndex)
            return;
        r.Skip(std::size_t(FCollectionIndex) * 4);
        const uint32_t at = r.U32();
        // An offset outside the data stops parsing before any field is set.
        if (at >= FData.size())
            return;
        r.Seek(at);
        tag = r.U32();
    }
    FSfntVersion = int32_t(tag);
    // Builds the four-character text of the tag, most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        FSfntTag.push_back(char((tag >> shift) & 0xFF));
    // Accepted fonts are the numeric tag 0x00010000 and the text tags true, typ1 and OTTO. Any
    // other tag returns with FSfntTag set but no tables read.
    if (tag != 0x00010000 && FSfntTag != "true" && FSfntTag != "typ1" && FSfntTag != "OTTO")
        return;
    FNumTables = r.U16();
    FSearchRange = r.U16();
    FEntrySelector = r.U16();
    FRangeShift = r.U16();
    // Each directory entry is 16 bytes. Stopping when fewer remain keeps a NumTables larger than
    // the data from producing zero-filled entries.
    for (int i = 0; i < FNumTables && r.Left() >= 16; ++i) {
        TTrueTypeTableEntry entry;
        entry.Tag = r.U32();
        for (int shift = 24; shift >= 0; shift -= 8)
            entry.TagText.push_back(char((entry.Tag >> shift) & 0xFF));
        entry.CheckSum = r.U32();
        const uint32_t offset = r.U32();
        // Stored offsets are reduced by FCollectionOffset, and any offset below it becomes 0. For
        // example, a collection offset of 1000 and a stored offset of 1500 give 500.
        entry.Offset = offset >= FCollectionOffset ? offset - FCollectionOffset : 0;
        entry.Length = r.U32();
        FTables.push_back(std::move(entry));
    }
    // In directory-only mode no table contents are read.
    if (FDirectoryOnly)
        return;
    uint32_t at = 0, length = 0;
    // head goes first: ReadLoca uses its IndexToLocFormat, and ReadHhea and ReadHmtx divide by its
    // UnitsPerEm. maxp must come before loca and post, since both are sized by FNumGlyphs.
    if (FindTable("head", at, length))
        ReadHead(at, length);
    if (FindTable("maxp", at, length))
        ReadMaxp(at, length);
    if (FindTable("glyf", at, length)) {
        // Glyphs are read only inside the glyf table and the data.
        FGlyfOffset = uint32_t(std::min<std::size_t>(at, FData.size()));
        // The subtraction cannot underflow, because the offset was already clamped to the data
        // size. For example, data of 1000 bytes with glyf at 900 and length 300 gives a glyf
        // length of 100.
        FGlyfLength = uint32_t(std::min<std::size_t>(length, FData.size() - FGlyfOffset));
    }
    if (FindTable("loca", at, length))
        ReadLoca(at, length);
    if (FindTable("post", at, length))
        ReadPost(at, length);
    if (FindTable("cmap", at, length))
        ReadCmap(at, length);
    // Runs even without a cmap table, so FCmapIndexes always has one entry per FCmaps entry.
    IndexCmaps();
    if (FindTable("hhea", at, length))
        ReadHhea(at, length);
    if (FindTable("hmtx", at, length))
        ReadHmtx(at, length);
}

// Tags compare as four-character text, so the CFF table must be asked for as "CFF " with its
// trailing space. When a tag repeats, the first directory entry wins.
bool TPDFTrueTypeParser::FindTable(std::string_view tag, uint32_t& offset, uint32_t& length) const
{
    for (const TTrueTypeTableEntry& entry : FTables)
        if (entry.TagText == tag) {
            offset = entry.Offset;
            length = entry.Length;
            return true;
        }
    return false;
}

// Returns the CFF table's offset, or 0 when the directory has no such table.
uint32_t TPDFTrueTypeParser::IsCFF() const
{
    uint32_t offset = 0, length = 0;
    return FindTable("CFF ", offset, length) ? offset : 0;
}

// Reads head's fixed layout and ignores the stated length. Reads past the data give zeros and are
// caught by the Ok check at the end.
void TPDFTrueTypeParser::ReadHead(uint32_t at, uint32_t)
{
    TReader r(FData, at);
    FHead.Version = r.S32();
    FHead.FontRevision = r.S32();
    r.U32(); // checkSumAdjustment
    r.U32(); // magicNumber
    FHead.Flags = r.U16();
    FHead.UnitsPerEm = r.U16();
    // Created and Modified are 64-bit values in the table. These reads drop their high 32 bits,
    // and only the low 32 bits are stored.
    r.U32();
    FHead.Created = r.U32();
    r.U32();
    FHead.Modified = r.U32();
    FHead.XMin = r.S16();
    FHead.YMin = r.S16();
    FHead.XMax = r.S16();
    FHead.YMax = r.S16();
    FHead.MacStyle = r.U16();
    r.U16(); // lowestRecPPEM
    r.S16(); // fontDirectionHint
    FHead.IndexToLocFormat = r.S16();
    FHead.GlyphDataFormat = r.S16();
    // Every metric divides by it; nothing sane lies outside this range.
    if (!r.Ok() || FHead.UnitsPerEm < 16 || FHead.UnitsPerEm > 16384)
        FHead.UnitsPerEm = DefaultUnitsPerEm;
}

void TPDFTrueTypeParser::ReadMaxp(uint32_t at, uint32_t)
{
    // A failed read sets the glyph count to 0. That count sizes loca and post, and GetGlyph
    // refuses any index at or above it.
    TReader r(FData, at);
    FMaxpVersion = r.S32();
    FNumGlyphs = r.U16();
    if (!r.Ok())
        FNumGlyphs = 0;
}

void TPDFTrueTypeParser::ReadLoca(uint32_t at, uint32_t)
{
    TReader r(FData, at);
    // Format 0 stores 16-bit entries, and format 1 stores 32-bit entries.
    const int entrySize = FHead.IndexToLocFormat == 0 ? 2 : 4;
    // A count that the data cannot hold is cut to the entries present.
    const std::size_t count = std::min<std::size_t>(std::size_t(FNumGlyphs) + 1, r.Left() / std::size_t(entrySize));
    // FLoca always holds FNumGlyphs + 1 entries, with unread ones left at 0. GetGlyph's check that
    // the end lies past the start then treats those glyphs as empty.
    FLoca.assign(std::size_t(FNumGlyphs) + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        if (FHead.IndexToLocFormat == 0)
            offset = uint32_t(r.U16()) * 2;
        else if (FHead.IndexToLocFormat == 1) {
            offset = r.U32();
            if (offset > 16777215)
                offset = 0;
        } else
            r.Skip(2);
        FLoca[i] = offset;
    }
}

TTrueTypeGlyph TPDFTrueTypeParser::GetGlyph(int glyphIndex) const
{
    TTrueTypeGlyph glyph;
    // The loca check guarantees that both the glyph's start and its end entries exist.
    if (glyphIndex < 0 || glyphIndex >= FNumGlyphs || std::size_t(glyphIndex) + 1 >= FLoca.size())
        return glyph;
    const uint32_t start = FLoca[std::size_t(glyphIndex)], end = FLoca[std::size_t(glyphIndex) + 1];
    // Equal start and end mean a glyph with no outline. An end beyond the clamped glyf length is
    // refused, so the substring below stays inside the data.
    if (end <= start || end > FGlyfLength)
        return glyph;
    // Because start < end <= FGlyfLength and the glyf range lies inside the data, this substring
    // is in range. The reader also cannot pass the glyph's end into the next glyph.
    const std::string_view data = std::string_view(FData).substr(FGlyfOffset + start, end - start);
    TReader r(data, 0);
    glyph.NumberOfContours = r.S16();
    glyph.XMin = r.S16();
    glyph.YMin = r.S16();
    glyph.XMax = r.S16();
    glyph.YMax = r.S16();
    // A glyph too short for its ten-byte header comes back fully default-built.
    if (!r.Ok()) {
        glyph = TTrueTypeGlyph();
        return glyph;
    }
    // A positive contour count marks a simple glyph: end points, skipped instructions, flags, then
    // every X delta followed by every Y delta.
    if (glyph.NumberOfContours > 0) {
        const std::size_t contours = std::size_t(glyph.NumberOfContours);
        // Each contour's end point takes two bytes, so this check comes before resizing the vector
        // by an unchecked count.
        if (r.Left() < contours * 2) {
            glyph = TTrueTypeGlyph();
            return glyph;
        }
        glyph.EndPoints.resize(contours);
        for (std::size_t i = 0; i < contours; ++i)
            glyph.EndPoints[i] = r.U16();
        // End points must not decrease, since the last one sets the point count for all contours.
        for (std::size_t i = 1; i < contours; ++i)
            if (glyph.EndPoints[i] < glyph.EndPoints[i - 1]) {
                glyph = TTrueTypeGlyph();
                return glyph;
            }
        // Skips the instruction bytes, whose length comes first. A length larger than the rest
        // fails the Ok check below.
        r.Skip(r.U16());
        // The point count is the last end point plus one. For example, end points 3 and 9 give 10
        // points.
        const std::size_t points = std::size_t(glyph.EndPoints.back()) + 1;
        // Each point takes at least one flag byte or part of a repeat.
        if (!r.Ok() || points > r.Left() * 256) {
            glyph = TTrueTypeGlyph();
            return glyph;
        }
        glyph.Flags.reserve(points);
        // Flag bit 8 means the next byte repeats this flag that many more times. For example, 0x09
        // followed by 3 yields four copies of 0x09. Repeats stop once all points have flags.
        while (glyph.Flags.size() < points && r.Left() > 0) {
            const uint8_t flag = r.U8();
            glyph.Flags.push_back(flag);
            if (flag & 8)
                for (int repeat = r.U8(); repeat > 0 && glyph.Flags.size() < points; --repeat)
                    glyph.Flags.push_back(flag);
        }
        // Too few flags for the points leaves the glyph unusable, so it is cleared.
        if (glyph.Flags.size() < points) {
            glyph = TTrueTypeGlyph();
            return glyph;
        }
        glyph.X.resize(points);
        glyph.Y.resize(points);
        int32_t value = 0;
        // Coordinates are running sums of deltas. Flag bit 2 reads one unsigned byte, added if bit
        // 16 is set and subtracted otherwise. Without bit 2, bit 16 repeats the previous value and
        // a clear bit 16 reads a signed 16-bit delta. For example, flag 0x13 with byte 10 adds 10,
        // while 0x03 with byte 10 subtracts 10.
        for (std::size_t i = 0; i < points; ++i) {
            const uint8_t flag = glyph.Flags[i];
            if (flag & 2)
                value += (flag & 16) ? r.U8() : -int32_t(r.U8());
            else if (!(flag & 16))
                value += r.S16();
            glyph.X[i] = value;
        }
        value = 0;
        // The same scheme for Y, using bits 4 and 32 in place of bits 2 and 16.
        for (std::size_t i = 0; i < points; ++i) {
            const uint8_t flag = glyph.Flags[i];
            if (flag & 4)
                value += (flag & 32) ? r.U8() : -int32_t(r.U8());
            else if (!(flag & 32))
                value += r.S16();
            glyph.Y[i] = value;
        }
        // Any read that ran past the glyph's end discards the whole glyph, not just the points
        // after it.
        if (!r.Ok())
            glyph = TTrueTypeGlyph();
        return glyph;
    }
    // From here the glyph is treated as composite. It reports 0 contours and keeps its parts in
    // Components.
    glyph.NumberOfContours = 0;
    // Starts with the continue flag set so the loop runs at least once. After that, each
    // component's own flags decide whether another follows.
    uint16_t flags = TT_MORE_COMPONENTS;
    // Every component takes at least four bytes, which bounds the loop.
    while ((flags & TT_MORE_COMPONENTS) && r.Left() >= 4) {
        TTrueTypeComponent component;
        flags = component.Flags = r.U16();
        component.GlyphIndex = r.U16();
        // Offsets or point numbers are either two signed words or two signed bytes.
        if (flags & TT_ARG_1_AND_2_ARE_WORDS) {
            component.Argument1 = r.S16();
            component.Argument2 = r.S16();
        } else {
            component.Argument1 = r.S8();
            component.Argument2 = r.S8();
        }
        // Only the first matching transform flag is used: one uniform scale, separate X and Y
        // scales, or a full 2x2 matrix. Unread fields keep their defaults.
        if (flags & TT_WE_HAVE_A_SCALE) {
            component.XScale = component.YScale = F2Dot14(r.S16());
        } else if (flags & TT_WE_HAVE_AN_X_AND_Y_SCALE) {
            component.XScale = F2Dot14(r.S16());
            component.YScale = F2Dot14(r.S16());
        } else if (flags & TT_WE_HAVE_A_TWO_BY_TWO) {
            component.XScale = F2Dot14(r.S16());
            component.Scale01 = F2Dot14(r.S16());
            component.Scale10 = F2Dot14(r.S16());
            component.YScale = F2Dot14(r.S16());
        }
        // A component cut off by the end of the glyph is dropped. The components before it are
        // kept.
        if (!r.Ok())
            break;
        glyph.Components.push_back(component);
    }
    return glyph;
}

void TPDFTrueTypeParser::ReadPost(uint32_t at, uint32_t length)
{
    TReader r(FData, at);
    FPostVersion = r.S32();
    FItalicAngle = r.S32();
    FUnderlinePosition = r.S16();
    FUnderlineThickness = r.S16();
    FIsFixedPitch = r.U32();
    // Skips the rest of the 32-byte header, which holds four memory-usage fields.
    r.Skip(16);
    if (!r.Ok())
        return;
    // Name strings are read only up to the table's stated end, and never past the data.
    const std::size_t tableEnd = std::min<std::size_t>(std::size_t(at) + length, FData.size());
    if (FPostVersion == 0x00010000) {
        // Version 1.0 names the first glyphs with the standard list in order, for at most 258
        // glyphs.
        FNames.resize(std::size_t(std::min(FNumGlyphs, 258)));
        for (std::size_t i = 0; i < FNames.size(); ++i)
            FNames[i] = MacGlyphNames[i];
    } else if (FPostVersion == 0x00020000) {
        // Version 2.0 stores one name index per glyph, capped at the glyph count.
        const int count = std::min<int>(r.U16(), FNumGlyphs);
        if (r.Left() < std::size_t(count) * 2)
            return;
        std::vector<uint16_t> indexes(static_cast<std::size_t>(count));
        // Tracks the largest custom-string index used, so strings are read no further than needed.
        // For example, indexes 260 and 258 need three strings.
        int highest = -1;
        for (auto& index : indexes) {
            index = r.U16();
            if (index >= 258)
                highest = std::max(highest, index - 258);
        }
        // The names stay where they lie in the kept data.
        std::vector<std::string_view> strings;
        strings.reserve(std::size_t(highest + 1));
        // Each string is one length byte followed by that many bytes. A string that would run past
        // the table's end ends the list.
        while (int(strings.size()) <= highest && r.Pos() < tableEnd) {
            const std::size_t n = r.U8();
            if (r.Pos() + n > tableEnd)
                break;
            // The view points into FData, so it stays valid only while the kept bytes do.
            strings.emplace_back(FData.substr(r.Pos(), n));
            r.Skip(n);
        }
        FNames.resize(indexes.size());
        for (std::size_t g = 0; g < indexes.size(); ++g) {
            // Indexes below 258 use the standard list. Indexes naming strings that were never read
            // leave the glyph's name empty.
            if (indexes[g] < 258)
                FNames[g] = MacGlyphNames[indexes[g]];
            else if (std::size_t(indexes[g] - 258) < strings.size())
                FNames[g] = strings[std::size_t(indexes[g] - 258)];
        }
    } else if (FPostVersion == 0x00025000) {
        const int count = std::min<int>(r.U16(), FNumGlyphs);
        FNames.resize(std::size_t(std::max(count, 0)));
        // Version 2.5 stores one signed byte per glyph, and the glyph's standard name index is its
        // own index plus that byte. For example, glyph 10 with byte -7 gets index 3, "space".
        // Results outside 1 to 257 leave the name empty.
        for (int g = 0; g < count && r.Left() > 0; ++g) {
            const int number = g + r.S8();
            if (number >= 1 && number <= 257)
                FNames[std::size_t(g)] = MacGlyphNames[std::size_t(number)];
        }
    }
}

void TPDFTrueTypeParser::ReadCmap(uint32_t at, uint32_t)
{
    TReader r(FData, at);
    FCmapVersion = r.U16();
    const int count = r.U16();
    std::vector<TTrueTypeCmap> cmaps;
    // Each encoding record is 8 bytes. Stopping when fewer remain keeps a large count from adding
    // zero-filled records.
    for (int i = 0; i < count && r.Left() >= 8; ++i) {
        TTrueTypeCmap cmap;
        cmap.PlatformID = r.U16();
        cmap.EncodingID = r.U16();
        cmap.Offset = r.U32();
        cmaps.push_back(cmap);
    }
    // Subtables may all point at one large table; the entries of all of
    // them together stay within what a few real subtables hold.
    std::size_t budget = std::size_t(1) << 20;
    for (TTrueTypeCmap& cmap : cmaps) {
        // Subtable offsets count from the start of the cmap table.
        const std::size_t start = std::size_t(at) + cmap.Offset;
        // A record whose subtable lies outside the data is still kept, with no entries. This way
        // FCmaps keeps one entry per record in directory order.
        if (start >= FData.size()) {
            FCmaps.push_back(std::move(cmap));
            continue;
        }
        TReader s(FData, start);
        cmap.Format = s.U16();
        // Only format 4 uses the stated length, to size its glyph array.
        const uint16_t length = s.U16();
        cmap.Language = s.U16();
        // Once the budget is spent, later subtables are kept with their header fields but no
        // entries.
        if (budget == 0) {
            FCmaps.push_back(std::move(cmap));
            continue;
        }
        if (cmap.Format == 0) {
            // Format 0 maps codes 0 to 255 through one glyph byte each. Fewer than 256 bytes left
            // gives no entries at all.
            if (s.Left() >= 256)
                for (uint32_t code = 0; code < 256; ++code) {
                    cmap.Codes.push_back(code);
                    cmap.Glyphs.push_back(s.U8());
                }
        } else if (cmap.Format == 4) {
            // The stored value is twice the segment count. The next six bytes hold search fields
            // that the lookup below does not need.
            const std::size_t segCount = s.U16() / 2;
            s.Skip(6);
            std::vector<uint16_t> ends(segCount), starts(segCount), deltas(segCount), rangeOffsets(segCount);
            for (auto& v : ends)
                v = s.U16();
            // Skips the reserved word between the end codes and the start codes.
            s.U16();
            for (auto& v : starts)
                v = s.U16();
            for (auto& v : deltas)
                v = s.U16();
            for (auto& v : rangeOffsets)
                v = s.U16();
            // A segment table cut off by the data's end leaves this subtable without entries.
            if (!s.Ok()) {
                FCmaps.push_back(std::move(cmap));
                continue;
            }
            // The glyph array runs to the subtable's stated end, but never past the data.
            const long long stated =
                (static_cast<long long>(length) - 16 - 8 * static_cast<long long>(segCount)) / 2 + 1;
            const std::size_t arrayCount =
                std::size_t(std::clamp<long long>(stated, 0, static_cast<long long>(s.Left() / 2)));
            std::vector<uint16_t> glyphArray(arrayCount);
            for (auto& v : glyphArray)
                v = s.U16();
            for (std::size_t seg = 0; seg < segCount; ++seg) {
                // Segments ending at 0xFFFF are skipped, as are segments whose start lies past
                // their end.
                if (ends[seg] == 0xFFFF || starts[seg] > ends[seg])
                    continue;
                for (uint32_t c = starts[seg]; c <= ends[seg]; ++c) {
                    uint16_t glyph = 0;
                    if (rangeOffsets[seg] == 0)
                        glyph = uint16_t(c + deltas[seg]);
                    else {
                        // The range offset is a byte distance from this segment's own range-offset
                        // slot, and that slot lies segCount - seg words before the glyph array.
                        // For example, with 2 segments, segment 0, range offset 4 and c at the
                        // segment start, the entry is 2 + 0 - 2 = 0.
                        const long long entry = rangeOffsets[seg] / 2 + static_cast<long long>(c - starts[seg]) -
                                                (static_cast<long long>(segCount) - static_cast<long long>(seg));
                        // An entry outside the glyph array leaves glyph 0.
                        if (entry >= 0 && entry < static_cast<long long>(glyphArray.size())) {
                            glyph = glyphArray[std::size_t(entry)];
                            // A zero from the array stays 0, marking a missing glyph. Any other
                            // value gets the segment's delta added.
                            if (glyph != 0)
                                glyph = uint16_t(glyph + deltas[seg]);
                        }
                    }
                    cmap.Codes.push_back(c);
                    cmap.Glyphs.push_back(glyph);
                }
                // Overlapping segments could repeat codes without end; no
                // real table holds more than one entry per 16-bit code.
                if (cmap.Codes.size() > 0x10000 || cmap.Codes.size() > budget)
                    break;
            }
        } else if (cmap.Format == 6) {
            // Format 6 maps a run of consecutive codes from firstCode onward. The count is cut to
            // the words that are present.
            const uint16_t firstCode = s.U16();
            const std::size_t entryCount = std::min<std::size_t>(s.U16(), s.Left() / 2);
            for (std::size_t i = 0; i < entryCount; ++i) {
                cmap.Codes.push_back(firstCode + uint32_t(i));
                cmap.Glyphs.push_back(s.U16());
            }
        }
        // A subtable that went over the remaining budget loses all of its entries. For example,
        // with 100 left, a subtable that reached 150 entries ends up empty and the budget stays at
        // 100.
        if (cmap.Codes.size() > budget) {
            cmap.Codes.clear();
            cmap.Glyphs.clear();
        }
        // This cannot underflow, because any subtable larger than the budget was just emptied.
        budget -= cmap.Codes.size();
        // Formats other than 0, 4 and 6 are kept with no entries, so index positions still match
        // the directory.
        FCmaps.push_back(std::move(cmap));
    }
}

void TPDFTrueTypeParser::IndexCmaps()
{
    // Rebuilds every index from scratch, one per subtable, in the same order as FCmaps.
    FCmapIndexes.assign(FCmaps.size(), TCmapIndex());
    for (std::size_t i = 0; i < FCmaps.size(); ++i) {
        const TTrueTypeCmap& cmap = FCmaps[i];
        TCmapIndex& index = FCmapIndexes[i];
        for (std::size_t e = 0; e < cmap.Codes.size(); ++e)
            index.LowByte[cmap.Codes[e] & 0xFF] = cmap.Glyphs[e]; // the last entry wins
        // Finds the first pair that is not strictly increasing. If there is none, the codes are
        // sorted without duplicates, and CmapGlyph can search them directly without an Order.
        const bool ascending = std::adjacent_find(cmap.Codes.begin(), cmap.Codes.end(),
                                                  [](uint32_t a, uint32_t b) { return a >= b; }) == cmap.Codes.end();
        if (ascending)
            continue;
        // Among entries of one code the stable order keeps the first one first.
        index.Order.resize(cmap.Codes.size());
        for (std::size_t e = 0; e < index.Order.size(); ++e)
            index.Order[e] = uint32_t(e);
        std::stable_sort(index.Order.begin(), index.Order.end(),
                         [&](uint32_t a, uint32_t b) { return cmap.Codes[a] < cmap.Codes[b]; });
    }
}

// Looks up a code with a binary search: directly over the codes when Order is empty, otherwise
// through the sorted Order. A code listed more than once gives its first entry. A missing code and
// a code mapped to glyph 0 both return 0.
uint16_t TPDFTrueTypeParser::CmapGlyph(int index, uint32_t code) const
{
    if (index < 0 || std::size_t(index) >= FCmaps.size() || std::size_t(index) >= FCmapIndexes.size())
        return 0;
    const TTrueTypeCmap& cmap = FCmaps[std::size_t(index)];
    const std::vector<uint32_t>& order = FCmapIndexes[std::size_t(index)].Order;
    if (order.empty()) {
        const auto found = std::lower_bound(cmap.Codes.begin(), cmap.Codes.end(), code);
        return found != cmap.Codes.end() && *found == code ? cmap.Glyphs[std::size_t(found - cmap.Codes.begin())] : 0;
    }
    const auto found = std::lower_bound(order.begin(), order.end(), code,
                                        [&](uint32_t entry, uint32_t value) { return cmap.Codes[entry] < value; });
    return found != order.end() && cmap.Codes[*found] == code ? cmap.Glyphs[*found] : 0;
}

uint16_t TPDFTrueTypeParser::CmapLowByteGlyph(int index, uint8_t lowByte) const
{
    // Matches only the low byte of a code, so codes 0xF041 and 0x0041 share slot 0x41. The slot
    // holds whichever of them came last in the subtable.
    return index >= 0 && std::size_t(index) < FCmapIndexes.size() ? FCmapIndexes[std::size_t(index)].LowByte[lowByte]
                                                                  : 0;
}

void TPDFTrueTypeParser::ReadHhea(uint32_t at, uint32_t)
{
    TReader r(FData, at);
    // Only a table whose first 32 bits equal 0x00010000 is read. Otherwise the hhea fields keep
    // their cleared values.
    if (r.S32() != 0x00010000)
        return;
    const int upem = FHead.UnitsPerEm;
    // Metrics are converted to 1/1000 em with truncating integer division. For example, with 2048
    // units per em an ascender of 1854 becomes 905. ReadHead keeps UnitsPerEm between 16 and 16384
    // whenever a head table was read.
    auto scaled = [&](int v) { return int16_t(v * 1000 / upem); };
    FAscender = scaled(r.S16());
    FDescender = scaled(r.S16());
    FLineGap = scaled(r.S16());
    FAdvanceWidthMax = uint16_t(r.U16() * 1000 / upem);
    FMinLeftSideBearing = scaled(r.S16());
    FMinRightSideBearing = scaled(r.S16());
    FXMaxExtent = scaled(r.S16());
    FCaretSlopeRise = r.S16();
    FCaretSlopeRun = r.S16();
    FCaretOffset = r.S16();
    FReserved = r.S16();
    // Skips three reserved words.
    r.Skip(6);
    r.S16(); // metricDataFormat
    FNumberOfHMetrics = r.U16();
    // A table cut short yields no horizontal metrics, so ReadHmtx reads no advances.
    if (!r.Ok())
        FNumberOfHMetrics = 0;
}

void TPDFTrueTypeParser::ReadHmtx(uint32_t at, uint32_t)
{
    TReader r(FData, at);
    // Each metric is 4 bytes: an advance followed by a left side bearing. The count is capped at
    // the metrics that are present.
    const std::size_t count = std::min<std::size_t>(FNumberOfHMetrics, r.Left() / 4);
    FAdvances.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The advance is converted to 1/1000 em. For example, 1229 units at 2048 per em gives 600.
        FAdvances[i] = r.U16() * 1000 / FHead.UnitsPerEm;
        r.S16();
    }
}

// Searches from the last record backwards, so a later record with the same platform and encoding
// wins. Returns -1 when none matches.
int TPDFTrueTypeParser::FindCmap(int platformID, int encodingID) const
{
    for (int i = int(FCmaps.size()) - 1; i >= 0; --i)
        if (FCmaps[std::size_t(i)].PlatformID == platformID && FCmaps[std::size_t(i)].EncodingID == encodingID)
            return i;
    return -1;
}

TTrueTypeCmap TPDFTrueTypeParser::GetCmap(int index) const
{
    // Returns a copy of the subtable. An index out of range gives a default-built one with no
    // entries.
    return index >= 0 && index < int(FCmaps.size()) ? FCmaps[std::size_t(index)] : TTrueTypeCmap();
}

std::string_view TPDFTrueTypeParser::GlyphName(int glyphIndex) const
{
    // Glyphs beyond the post names, or left unnamed by it, give an empty view.
    return glyphIndex >= 0 && glyphIndex < int(FNames.size()) ? FNames[std::size_t(glyphIndex)] : std::string_view();
}

// Searches from the last glyph backwards, so when two glyphs share a name the higher index is
// returned.
int TPDFTrueTypeParser::GlyphIndexOfName(std::string_view name) const
{
    for (int i = int(FNames.size()) - 1; i >= 0; --i)
        if (FNames[std::size_t(i)] == name)
            return i;
    return -1;
}

int TPDFTrueTypeParser::GetAdvance(int glyphIndex) const
{
    // Without any hmtx advances every glyph gets 750.
    if (FAdvances.empty())
        return 750;
    if (glyphIndex < 0)
        glyphIndex = 0;
    // Negative indexes use the first advance. Glyphs past the list use the last advance, matching
    // how hmtx shares its final advance with the remaining glyphs.
    return glyphIndex < int(FAdvances.size()) ? FAdvances[std::size_t(glyphIndex)] : FAdvances.back();
}

} // namespace pw::pdf
