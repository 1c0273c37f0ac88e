/*
 * Builds, once, a set of PDF font objects from font files installed on the system, for tests that
 * render text. Build reads four font files and two metric files; if any font file is empty it
 * returns a result with Usable left false, so callers can skip. Otherwise it fills Objects with
 * font dictionaries, font descriptors and font-file streams numbered 10 to 32. It also sets a
 * Resources string naming them and the glyph number of each code for the composite font. Shown
 * turns a text into the string operand each font needs, and EmbeddedTestFonts keeps one built
 * result in a function-local static.
 */
#include "pdf/render/EmbeddedTestFonts.h"

#include "pdf/document/PDFTestFiles.h"
#include "pdf/fonts/LeafPDFTrueTypeParser.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace pw::test {

namespace {

const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string LiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const std::string UrwType1 = "/usr/share/fonts/type1/urw-base35/";
const std::string UrwOpenType = "/usr/share/fonts/opentype/urw-base35/";

std::string Hex4(int value)
{
    char text[8];
    // Four upper-case hex digits of the low 16 bits, the width of one code in an Identity-H
    // string.
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// Widths of the letters and the space by glyph name, in thousandths of the em.
using TWidthsByName = std::map<std::string, double>;

// Only lines starting with "C " are read; WX gives the width and N the glyph name. A file that
// cannot be opened gives an empty map, so every width becomes 0.
TWidthsByName AfmWidths(const std::string& path)
{
    TWidthsByName widths;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("C ", 0) != 0)
            continue;
        std::istringstream fields(line);
        std::string token, name;
        double width = 0;
        while (fields >> token) {
            if (token == "WX")
                fields >> width;
            else if (token == "N")
                fields >> name;
        }
        widths[name] = width;
    }
    return widths;
}

std::string GlyphName(char c)
{
    // Letters name themselves as glyphs; the space is "space".
    return c == ' ' ? "space" : std::string(1, c);
}

// /FirstChar 32 to /LastChar 122 for WinAnsi letters and the space.
std::string SimpleWidths(const std::function<double(const std::string&)>& width)
{
    std::string text = "/FirstChar 32 /LastChar 122 /Widths [";
    // Codes 32 to 122 give 91 widths. Only letters and the space get a width, rounded to the
    // nearest whole unit; every other code gets 0.
    for (int code = 32; code <= 122; ++code) {
        const bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || code == ' ';
        text += " " + std::to_string(letter ? int(std::lround(width(GlyphName(char(code))))) : 0);
    }
    return text + " ]";
}

std::string Zeros(int count)
{
    std::string zeros;
    for (int i = 0; i < count; ++i)
        zeros += " 0";
    return zeros;
}

TEmbeddedTestFonts Build()
{
    TEmbeddedTestFonts result;
    const std::string trueType = ReadBytes(DejaVuSans);
    const std::string type1 = ReadBytes(UrwType1 + "NimbusSans-Regular.t1");
    const std::string openType = ReadBytes(UrwOpenType + "NimbusRoman-Regular.otf");
    const std::string liberation = ReadBytes(LiberationSans);
    // An empty read is treated as a missing file; the result stays unusable and has no objects.
    if (trueType.empty() || type1.empty() || openType.empty() || liberation.empty())
        return result;
    pw::pdf::TPDFTrueTypeParser dejaVu;
    dejaVu.LoadFromString(trueType);
    pw::pdf::TPDFTrueTypeParser substitute;
    substitute.LoadFromString(liberation);
    const TWidthsByName sans = AfmWidths(UrwType1 + "NimbusSans-Regular.afm");
    const TWidthsByName roman = AfmWidths(UrwType1 + "NimbusRoman-Regular.afm");
    // The returned lookup holds the table by reference, so it is valid only while sans or roman
    // live, which covers its use inside Build. Unknown names give 0.
    const auto byName = [](const TWidthsByName& table) {
        return [&table](const std::string& name) {
            auto found = table.find(name);
            return found == table.end() ? 0.0 : found->second;
        };
    };
    // Same as byName, but the width is the glyph advance read from the parser, which must outlive
    // the lookup.
    const auto advance = [](const pw::pdf::TPDFTrueTypeParser& parser) {
        return [&parser](const std::string& name) { return double(parser.GetAdvance(parser.GlyphIndexOfName(name))); };
    };
    const auto object = [&result](int number, std::string body) {
        result.Objects.push_back({number, std::move(body), std::nullopt});
    };
    // Stream entries carry their data plus extra dictionary entries; plain objects carry none.
    const auto stream = [&result](int number, std::string data, std::string entries = {}) {
        result.Objects.push_back({number, std::move(entries), std::move(data)});
    };

    result.Names = {"TT", "T1", "CF", "CID", "T3", "Sub"};
    result.Resources = "/TT 10 0 R /T1 11 0 R /CF 12 0 R /CID 13 0 R /T3 14 0 R /Sub 15 0 R";
    result.CIDGlyphs.assign(128, 0);
    // Codes below 32 keep glyph 0.
    for (int code = 32; code < 128; ++code)
        result.CIDGlyphs[std::size_t(code)] = dejaVu.GlyphIndexOfName(GlyphName(char(code)));

    object(10, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans " + SimpleWidths(advance(dejaVu)) +
                   " /Encoding /WinAnsiEncoding /FontDescriptor 20 0 R >>");
    object(20, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
               "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 30 0 R >>");
    // A TrueType font file is stored whole, so Length1 is its full size.
    stream(30, trueType, "/Length1 " + std::to_string(trueType.size()));

    // The Type 1 file is cut into its clear part (through "eexec" and one byte after it), its
    // encrypted part and its trailer. Zero characters and line ends just before "cleartomark" go
    // to the trailer, so Length2 ends at the last byte of encrypted data.
    const std::size_t eexec = type1.find("eexec") + 6;
    std::size_t end = type1.rfind("cleartomark");
    while (end > eexec && (type1[end - 1] == '0' || type1[end - 1] == '\r' || type1[end - 1] == '\n'))
        --end;
    object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular " + SimpleWidths(byName(sans)) +
                   " /Encoding /WinAnsiEncoding /FontDescriptor 21 0 R >>");
    object(21, "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 /FontBBox [-200 -300 1200 1000] "
               "/ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 /StemV 80 /FontFile 31 0 R >>");
    stream(31, type1,
           "/Length1 " + std::to_string(eexec) + " /Length2 " + std::to_string(end - eexec) + " /Length3 " +
               std::to_string(type1.size() - end));

    object(12, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Regular " + SimpleWidths(byName(roman)) +
                   " /Encoding /WinAnsiEncoding /FontDescriptor 22 0 R >>");
    object(22, "<< /Type /FontDescriptor /FontName /NimbusRoman-Regular /Flags 34 /FontBBox [-200 -300 1200 1000] "
               "/ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 662 /StemV 80 /FontFile3 32 0 R >>");
    stream(32, openType, "/Subtype /OpenType");

    std::string cidWidths = "[";
    // CIDToGIDMap is Identity, so each CID is a glyph number; /W pairs each glyph of the letters,
    // Q and the space with its advance.
    for (char c : std::string("abcdefghijklmnopqrstuvwxyzQ ")) {
        const int glyph = dejaVu.GlyphIndexOfName(GlyphName(c));
        cidWidths += " " + std::to_string(glyph) + " [" + std::to_string(dejaVu.GetAdvance(glyph)) + "]";
    }
    object(13, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
               "/DescendantFonts [23 0 R] >>");
    object(23, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
               "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 20 0 R /CIDToGIDMap /Identity /DW 1000 "
               "/W " +
                   cidWidths + " ] >>");

    // A box (filled with the show operator's colour, d1) and a triangle in a colour of its own (d0).
    object(14, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 600 700] "
               "/FirstChar 32 /LastChar 98 /Widths [300" +
                   Zeros(64) +
                   " 600 650] /Encoding << /Differences [97 /a /b] >> "
                   "/CharProcs << /a 24 0 R /b 25 0 R >> /Resources << >> >>");
    stream(24, "600 0 50 0 550 700 d1 50 0 500 700 re f");
    stream(25, "650 0 d0 0.5 g 50 0 m 600 0 l 325 700 l h f");

    // Descriptor 26 names no font file, so the renderer has to substitute a font; the widths come
    // from the substitute font file, so the spacing matches it.
    object(15, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial " + SimpleWidths(advance(substitute)) +
                   " /Encoding /WinAnsiEncoding /FontDescriptor 26 0 R >>");
    object(26, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 /FontBBox [-665 -325 2000 1040] "
               "/ItalicAngle 0 /Ascent 905 /Descent -212 /CapHeight 716 /StemV 80 >>");
    // Set only after every object has been added.
    result.Usable = true;
    return result;
}

} // namespace

std::string TEmbeddedTestFonts::Shown(const std::string& font, const std::string& text) const
{
    // The Type 3 font has only glyphs a and b, so the text is ignored.
    if (font == "T3")
        return "(ab ba abba)";
    if (font != "CID")
        return "(" + text + ")";
    std::string shown = "<";
    // Each character is masked to 0–127 and replaced by its glyph number as four hex digits; 'a'
    // gives CIDGlyphs[97].
    for (char c : text)
        shown += Hex4(CIDGlyphs[std::size_t(c) & 0x7F]);
    return shown + ">";
}

const TEmbeddedTestFonts& EmbeddedTestFonts()
{
    // Built on first call and shared by every later call.
    static const TEmbeddedTestFonts fonts = Build();
    return fonts;
}

} // namespace pw::test
