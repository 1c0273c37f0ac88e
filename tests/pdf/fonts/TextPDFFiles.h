#pragma once

// PDF files with text in every kind of font that the page-text extractor
// reads, written with their real offsets. The extractor's tests, its fuzz
// target and its benchmark share them. All pages use one resource
// dictionary:
//   /F1 Helvetica, WinAnsiEncoding (standard font, no descriptor)
//   /F2 Times-Roman, WinAnsiEncoding with Differences: 1 eacute,
//       2 germandbls, 3 fi, 4 emdash, 5 ff, 6 ffi, 7 ffl, 8 fl
//   /F3 Type 0, Identity-H, with a ToUnicode map: code c is the character
//       c + 29 (as a TrueType program numbers its glyphs), and codes 256 to
//       262 the ligatures U+FB00 to U+FB06; widths 600, the blank (code 3) 318
//   /F4 the same descendant without ToUnicode
//   /F5 Type 3 (FontMatrix 0.01) with a ToUnicode map: 32 blank, 97 U+0416,
//       98 "fi" as two characters; widths 25 (blank) and 50 in glyph space
//   /F6 Courier as a direct dictionary, StandardEncoding
//   /F7 Helvetica whose Differences put A at 32, so that no code is a
//       blank, with FirstChar 32, LastChar 200 and widths 500
//   /F8 Type 0, Identity-H, as LuaTeX and XeTeX write it: code c is the
//       character c + 29 as in /F3, CID widths of 500 to 600 (code 32 573),
//       and a ToUnicode map of the letters, digits and marks shown, which
//       maps nothing to a blank
//   /F9 Type 1 as pdfTeX writes it: not embedded here, Differences over
//       StandardEncoding, FirstChar 32, LastChar 122, width 0 for the
//       blank and for every character not shown
//   /F10 Type 0, Identity-H, code c the character c - 256, widths 600 and
//       the blank 318, whose ToUnicode map has a code space of one-byte codes
//   /F11 Type 3 as pdfTeX writes a bitmap font: FontMatrix 0.01204, no
//       ToUnicode, Differences that name each shown code c "a" followed by
//       c, with /.notdef between, widths of 0.5 em (0.278 for marks)
//   /F12 Type 1 as Quartz writes a Korean subset: Differences that name
//       each glyph "uni" and its character (33 U+BD88, 34 U+BD59, 35
//       U+C774), widths 940, and a ToUnicode map that maps nothing
//   /F13 Type 0, Identity-H, as xdvipdfmx writes a Chinese font: a
//       CIDFontType0 of Adobe-GB1-5 without ToUnicode, so the codes are
//       that collection's CIDs; DW 1000, the Latin CIDs 1 to 95 500 wide
//   /F14 Type 0, Identity-H, as Chromium writes a TrueType subset: glyph c
//       is the character c + 29 (Liberation Serif's order), CIDToGIDMap
//       /Identity, DW 500 and W of Liberation Serif's widths, a ToUnicode map
//       of one range
//   /F15 TrueType as LibreOffice writes a subset: code k is the k-th
//       character of LibreOfficeAlphabet (the blank is code 5), FirstChar
//       0, Liberation Serif's widths, a ToUnicode map of single codes and
//       no /Encoding
//   /F16 TrueType as cairo writes a subset, its program embedded: code k
//       is glyph k and the k-th character of CairoAlphabet (the blank is
//       code 7), FirstChar 0, Liberation Serif's widths, a ToUnicode map
//       of single codes and no /Encoding
// and three forms:
//   /Fm1 text on its own resources (/F1 as /G1): "Text in a form" at 0 0
//       and "second line" 12 below, its matrix moving it by 10 5
//   /Fm2 draws /Fm1 at half size through its matrix, then "after it"
//   /Fm3 "Again" and then itself

#include "SfntBuilder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pw::test {

class TTextPDFWriter {
public:
    TTextPDFWriter() : FBytes("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {}

    void Object(int number, std::string_view body)
    {
        FOffsets[number] = FBytes.size();
        FBytes += std::to_string(number) + " 0 obj\n";
        FBytes += body;
        FBytes += "\nendobj\n";
    }
    void Stream(int number, std::string_view data, std::string_view extra = "")
    {
        Object(number, "<< /Length " + std::to_string(data.size()) + " " + std::string(extra) + " >>\nstream\n" +
                           std::string(data) + "\nendstream");
    }
    std::string Finish()
    {
        int highest = 0;
        for (const auto& [number, offset] : FOffsets)
            highest = std::max(highest, number);
        const std::size_t xref = FBytes.size();
        FBytes += "xref\n0 " + std::to_string(highest + 1) + "\n";
        for (int i = 0; i <= highest; ++i) {
            char line[32];
            const auto it = FOffsets.find(i);
            std::snprintf(line, sizeof line, "%010zu %05d %c\r\n", it == FOffsets.end() ? std::size_t(0) : it->second,
                          i == 0 ? 65535 : 0, it == FOffsets.end() ? 'f' : 'n');
            FBytes += line;
        }
        FBytes += "trailer\n<< /Size " + std::to_string(highest + 1) + " /Root 1 0 R >>\nstartxref\n" +
                  std::to_string(xref) + "\n%%EOF\n";
        return FBytes;
    }

private:
    std::string FBytes;
    std::map<int, std::size_t> FOffsets;
};

// The hexadecimal string that shows text in /F3, /F4 or /F8 (printable
// ASCII only), or with an offset of 256 in /F10.
inline std::string IdentityHText(std::string_view text, int offset = -29)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex = "<";
    for (const char c : text) {
        const int code = uint8_t(c) + offset;
        hex += Digits[(code >> 12) & 15];
        hex += Digits[(code >> 8) & 15];
        hex += Digits[(code >> 4) & 15];
        hex += Digits[code & 15];
    }
    return hex + ">";
}

// The characters that /F8's ToUnicode map and /F9's widths know.
inline constexpr std::string_view ShownCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,;:()-";

// The advance widths of Liberation Serif, in thousandths of the size, of
// the characters that the /F14 and /F15 pages show; 500 for the others.
inline double LiberationSerifWidth(char c)
{
    static constexpr std::pair<std::string_view, double> Widths[] = {
        {" .,", 250},       {"-fr", 333.00781}, {"ANw", 722.16797}, {"LT", 610.83984},
        {"ace", 443.84766}, {"ilt", 277.83203}, {"m", 777.83203},   {"s", 389.16016}};
    for (const auto& [characters, width] : Widths)
        if (characters.find(c) != std::string_view::npos)
            return width;
    return 500;
}

// The characters of /F15 by code, from code 1.
inline constexpr std::string_view LibreOfficeAlphabet = "Name AdLovlcthupryisfwk.,-TEWI";

// The hexadecimal string that shows text in /F15 (LibreOfficeAlphabet's characters only).
inline std::string LibreOfficeText(std::string_view text)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex = "<";
    for (const char c : text) {
        const std::size_t code = LibreOfficeAlphabet.find(c) + 1;
        hex += Digits[(code >> 4) & 15];
        hex += Digits[code & 15];
    }
    return hex + ">";
}

// The bfchar section of a ToUnicode map that gives each code k from 1 the
// k-th character of alphabet.
inline std::string AlphabetCodes(std::string_view alphabet)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string codes = std::to_string(alphabet.size()) + " beginbfchar\n";
    for (std::size_t k = 0; k < alphabet.size(); ++k) {
        const int code = int(k + 1), c = uint8_t(alphabet[k]);
        codes += std::string("<") + Digits[code >> 4] + Digits[code & 15] + "> <00" + Digits[c >> 4] + Digits[c & 15] +
                 ">\n";
    }
    return codes + "endbfchar\n";
}

// The characters of /F16 by code, from code 1, in the order that the
// title of CairoArc's fixtures meets them.
inline constexpr std::string_view CairoAlphabet = "Lanter NighoFjd";

// The hexadecimal string of one character in /F16.
inline std::string CairoCode(char c)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    const std::size_t code = CairoAlphabet.find(c) + 1;
    return std::string("<") + Digits[(code >> 4) & 15] + Digits[code & 15] + ">";
}

// Writes /F16 in objects 84 to 87: a program of box glyphs as wide as
// Liberation Serif's, reached by cairo's symbolic cmap (0xF000 + code).
inline void WriteCairoFont(TTextPDFWriter& file)
{
    TSfntBuilder sfnt;
    std::vector<std::string> glyphs = {std::string()};
    std::vector<int> advances = {0};
    std::vector<std::pair<uint16_t, uint16_t>> codes;
    std::string widths = "[0";
    for (std::size_t k = 0; k < CairoAlphabet.size(); ++k) {
        const char c = CairoAlphabet[k];
        const int advance = int(std::lround(LiberationSerifWidth(c)));
        glyphs.push_back(
            c == ' '
                ? std::string()
                : SimpleGlyph({{{40, 0, true}, {advance - 40, 0, true}, {advance - 40, 650, true}, {40, 650, true}}}));
        advances.push_back(advance);
        codes.emplace_back(uint16_t(0xF001 + k), uint16_t(k + 1));
        widths += " " + std::to_string(advance);
    }
    sfnt.SetGlyphs(glyphs);
    sfnt.SetMetrics(advances);
    sfnt.SetCmap({{3, 0}}, codes);
    const std::string program = sfnt.Build();
    file.Object(84, "<< /Type /Font /Subtype /TrueType /BaseFont /CAIROA+LiberationSerif /FirstChar 0 /LastChar " +
                        std::to_string(CairoAlphabet.size()) + " /FontDescriptor 85 0 R /Widths " + widths +
                        "] /ToUnicode 87 0 R >>");
    file.Object(85, "<< /Type /FontDescriptor /FontName /CAIROA+LiberationSerif /Flags 4 /FontBBox [-543 -303 1278 "
                    "981] /ItalicAngle 0 /Ascent 891 /Descent -216 /CapHeight 654 /StemV 80 /FontFile2 86 0 R >>");
    file.Stream(86, program, "/Length1 " + std::to_string(program.size()));
    file.Stream(87, "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<< /Registry "
                    "(Adobe)\n/Ordering (UCS)\n/Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 "
                    "def\n1 begincodespacerange\n<00> <ff>\nendcodespacerange\n" +
                        AlphabetCodes(CairoAlphabet) +
                        "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
}

// Writes the fonts, the forms and the resources (object 5) of every text
// file, in objects 5, 10 to 27, 50 to 59, 60 to 62, 63 to 69 and 84 to 87.
inline void WriteTextFonts(TTextPDFWriter& file)
{
    file.Object(5, "<< /Font << /F1 10 0 R /F2 11 0 R /F3 12 0 R /F4 16 0 R /F5 17 0 R "
                   "/F6 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> /F7 20 0 R /F8 21 0 R /F9 25 0 R "
                   "/F10 50 0 R /F11 53 0 R /F12 55 0 R /F13 58 0 R /F14 63 0 R /F15 67 0 R /F16 84 0 R >> "
                   "/XObject << /Fm1 60 0 R /Fm2 61 0 R /Fm3 62 0 R >> >>");
    file.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file.Object(
        11, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
            "/BaseEncoding /WinAnsiEncoding /Differences [1 /eacute /germandbls /fi /emdash /ff /ffi /ffl /fl] >> >>");
    file.Object(12, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                    "/DescendantFonts [13 0 R] /ToUnicode 14 0 R >>");
    file.Object(13, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry "
                    "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 /W [3 [318]] /FontDescriptor 15 0 R >>");
    file.Stream(14, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "/CMapName /Identity-Text def /CMapType 2 def\n"
                    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                    "2 beginbfrange <0003> <0061> <0020> <0100> <0106> <FB00> endbfrange\n"
                    "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    file.Object(15, "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
                    "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 700 /StemV 80 >>");
    file.Object(16, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                    "/DescendantFonts [13 0 R] >>");
    std::string widths = "[25";
    for (int code = 33; code <= 96; ++code)
        widths += " 0";
    widths += " 50 50]";
    file.Object(17, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 50 100] /FontMatrix [0.01 0 0 0.01 0 0] "
                    "/CharProcs << /space 18 0 R /a 18 0 R /b 18 0 R >> /Encoding << /Type /Encoding "
                    "/Differences [32 /space 97 /a /b] >> /FirstChar 32 /LastChar 98 /Widths " +
                        widths + " /ToUnicode 19 0 R /Resources << >> >>");
    file.Stream(18, "50 0 0 0 50 100 d1 0 0 50 100 re f");
    file.Stream(19, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "/CMapName /Type3-Text def /CMapType 2 def\n"
                    "1 begincodespacerange <00> <FF> endcodespacerange\n"
                    "3 beginbfchar <20> <0020> <61> <0416> <62> <00660069> endbfchar\n"
                    "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    std::string fullWidths = "[";
    for (int code = 32; code <= 200; ++code)
        fullWidths += " 500";
    file.Object(20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 200 /Widths " +
                        fullWidths + "] /Encoding << /Type /Encoding /Differences [32 /A] >> >>");

    static constexpr char Digits[] = "0123456789ABCDEF";
    const auto hex = [](int value, int digits) {
        std::string text;
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
            text += Digits[(value >> shift) & 15];
        return text;
    };
    file.Object(21, "<< /Type /Font /Subtype /Type0 /BaseFont /AAAAAB+LMRoman10-Regular /Encoding /Identity-H "
                    "/DescendantFonts [22 0 R] /ToUnicode 24 0 R >>");
    std::string cidWidths = "[4 [";
    for (int cid = 4; cid <= 97; ++cid)
        cidWidths += " " + std::to_string(500 + cid * 37 % 101);
    file.Object(22, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /AAAAAB+LMRoman10-Regular /CIDSystemInfo "
                    "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 23 0 R /W " +
                        cidWidths + "]] >>");
    file.Object(23, "<< /Type /FontDescriptor /FontName /AAAAAB+LMRoman10-Regular /Flags 4 /FontBBox [-430 -290 "
                    "1417 1127] /ItalicAngle 0 /Ascent 1127 /Descent -290 /CapHeight 683 /StemV 93 >>");
    std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                            "/CMapName /AAAAAB+LMRoman10-Regular-UTF16 def /CMapType 2 def\n"
                            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                            std::to_string(ShownCharacters.size()) + " beginbfchar\n";
    for (const char c : ShownCharacters)
        toUnicode += "<" + hex(uint8_t(c) - 29, 4) + "> <" + hex(uint8_t(c), 4) + ">\n";
    file.Stream(24, toUnicode + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n");

    std::string texWidths = "[";
    for (int code = 32; code <= 122; ++code) {
        const bool shown = ShownCharacters.find(char(code)) != std::string_view::npos;
        texWidths += shown ? (std::string(".,;:()-").find(char(code)) != std::string::npos ? " 278" : " 500") : " 0";
    }
    file.Object(25, "<< /Type /Font /Subtype /Type1 /BaseFont /AAAAAC+NimbusRomNo9L-Regu /FirstChar 32 /LastChar 122 "
                    "/Widths " +
                        texWidths + "] /Encoding 26 0 R /FontDescriptor 27 0 R >>");
    file.Object(26, "<< /Type /Encoding /Differences [32 /space 39 /quoteright 96 /quoteleft] >>");
    file.Object(27, "<< /Type /FontDescriptor /FontName /AAAAAC+NimbusRomNo9L-Regu /Flags 4 /FontBBox [-168 -281 1000 "
                    "924] /ItalicAngle 0 /Ascent 678 /Descent -216 /CapHeight 651 /StemV 85 >>");

    file.Object(50, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                    "/DescendantFonts [51 0 R] /ToUnicode 52 0 R >>");
    file.Object(51, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /DW 600 /W [288 [318]] /FontDescriptor 15 0 R >>");
    file.Stream(52, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "/CMapName /OneByte-Text def /CMapType 2 def\n"
                    "1 begincodespacerange <00> <FF> endcodespacerange\n"
                    "1 beginbfrange <0120> <017E> <0020> endbfrange\n"
                    "endcmap CMapName currentdict /CMap defineresource pop end end\n");

    std::string bitmapNames = "[", bitmapProcs, bitmapWidths = "[";
    int next = -1;
    for (int code = 40; code <= 122; ++code) {
        const bool shown = ShownCharacters.find(char(code)) != std::string_view::npos;
        bitmapWidths +=
            shown ? (std::string(".,;:()-").find(char(code)) != std::string::npos ? " 23.09" : " 41.53") : " 0";
        if (!shown)
            continue;
        const std::string name = "/a" + std::to_string(code);
        bitmapNames += (code == next ? " " : " " + std::to_string(code) + " ") + name;
        if (code + 1 < 123 && ShownCharacters.find(char(code + 1)) == std::string_view::npos)
            bitmapNames += " " + std::to_string(code + 1) + " /.notdef";
        next = code + 1;
        bitmapProcs += name + " 54 0 R ";
    }
    file.Object(53, "<< /Type /Font /Subtype /Type3 /FontBBox [1 -18 83 59] /FontMatrix [0.01204 0 0 0.01204 0 0] "
                    "/CharProcs << " +
                        bitmapProcs + ">> /Encoding << /Type /Encoding /Differences " + bitmapNames +
                        "] >> /FirstChar 40 /LastChar 122 /Widths " + bitmapWidths +
                        "] /Resources << /ProcSet [/PDF /ImageB] >> >>");
    file.Stream(54, "41.53 0 4 0 37 58 d1 4 0 33 58 re f");
    file.Object(55, "<< /Type /Font /Subtype /Type1 /BaseFont /FPHXKY+oynmjlad /FirstChar 33 /LastChar 35 /Widths "
                    "[940 940 940] /Encoding << /Type /Encoding /Differences [33 /uniBD88 /uniBD59 /uniC774] >> "
                    "/FontDescriptor 56 0 R /ToUnicode 57 0 R >>");
    file.Object(56, "<< /Type /FontDescriptor /FontName /FPHXKY+oynmjlad /Flags 5 /FontBBox [-21 -232 993 792] "
                    "/ItalicAngle 0 /Ascent 761 /Descent -201 /CapHeight 676 /StemV 0 >>");
    file.Stream(57,
                "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo <<\n  /Registry "
                "(Adobe)\n  /Ordering (UCS)\n  /Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 "
                "def\n1 begincodespacerange\n<00><FF>\nendcodespacerange\nendcmap\nCMapName currentdict /CMap "
                "defineresource pop\nend\nend\n");
    file.Object(58, "<< /Type /Font /Subtype /Type0 /BaseFont /LHFGVA+FandolHei-Regular-Identity-H /Encoding "
                    "/Identity-H /DescendantFonts [59 0 R] >>");
    file.Object(59, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /LHFGVA+FandolHei-Regular /CIDSystemInfo "
                    "<< /Registry (Adobe) /Ordering (GB1) /Supplement 5 >> /DW 1000 /W [1 95 500] "
                    "/FontDescriptor 15 0 R >>");

    // Liberation Serif as Chromium and LibreOffice embed it (the programs left out).
    const std::string liberationDescriptor =
        "/Flags 6 /FontBBox [-543.94531 -303.22266 1278.32031 981.44531] /ItalicAngle 0 /Ascent 891.11328 "
        "/Descent -216.30859 /CapHeight 654.78516 /StemV 68.847656 >>";
    file.Object(63, "<< /BaseFont /AAAAAA+LiberationSerif /DescendantFonts [64 0 R] /Encoding /Identity-H "
                    "/Subtype /Type0 /ToUnicode 65 0 R /Type /Font >>");
    std::string chromiumWidths = "[3 [250] 16 [333.00781]";
    for (char c = 'A'; c <= 'z'; ++c)
        if (std::isalpha(uint8_t(c)) && LiberationSerifWidth(c) != 500)
            chromiumWidths +=
                " " + std::to_string(uint8_t(c) - 29) + " [" + std::to_string(LiberationSerifWidth(c)) + "]";
    file.Object(64, "<< /BaseFont /AAAAAA+LiberationSerif /CIDSystemInfo << /Ordering (Identity) /Registry (Adobe) "
                    "/Supplement 0 >> /CIDToGIDMap /Identity /DW 500 /FontDescriptor 66 0 R /Subtype /CIDFontType2 "
                    "/Type /Font /W " +
                        chromiumWidths + "] >>");
    file.Stream(65, "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<<  /Registry "
                    "(Adobe)\n/Ordering (UCS)\n/Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 "
                    "def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n1 beginbfrange\n<0003> <005D> "
                    "<0020>\nendbfrange\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    file.Object(66, "<< /Type /FontDescriptor /FontName /AAAAAA+LiberationSerif " + liberationDescriptor);
    std::string officeWidths = "[0";
    for (const char c : LibreOfficeAlphabet)
        officeWidths += " " + std::to_string(int(LiberationSerifWidth(c)));
    file.Object(67, "<< /BaseFont /BAAAAA+LiberationSerif /FirstChar 0 /FontDescriptor 69 0 R /LastChar " +
                        std::to_string(LibreOfficeAlphabet.size()) +
                        " /Subtype /TrueType /ToUnicode 68 0 R "
                        "/Type /Font /Widths " +
                        officeWidths + "] >>");
    file.Stream(68, "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<<\n/Registry "
                    "(Adobe)\n/Ordering (UCS)\n/Supplement 0\n>> def\n/CMapName/Adobe-Identity-UCS def\n/CMapType 2 "
                    "def\n1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" +
                        AlphabetCodes(LibreOfficeAlphabet) +
                        "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    file.Object(69, "<< /Type /FontDescriptor /FontName /BAAAAA+LiberationSerif " + liberationDescriptor);
    WriteCairoFont(file);

    file.Stream(60, "BT /G1 10 Tf 0 0 Td (Text in a form) Tj 0 -12 Td (second line) Tj ET",
                "/Type /XObject /Subtype /Form /BBox [0 -20 200 20] /Matrix [1 0 0 1 10 5] "
                "/Resources << /Font << /G1 10 0 R >> >>");
    file.Stream(61, "q /Fm1 Do Q BT /F1 10 Tf 0 -40 Td (after it) Tj ET",
                "/Type /XObject /Subtype /Form /BBox [0 -60 400 20] /Matrix [0.5 0 0 0.5 0 0] "
                "/Resources << /Font << /F1 10 0 R >> /XObject << /Fm1 60 0 R >> >>");
    file.Stream(62, "BT /F1 10 Tf 0 0 Td (Again) Tj ET /Fm3 Do",
                "/Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources 5 0 R");
}

// Text as Chromium writes a justified line in /F14: glyph by glyph, each
// placed with Td by the advance of the one before, and by extra more
// after a blank.
inline std::string ChromiumGlyphs(std::string_view text, double size, double extra)
{
    std::string content;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0)
            content +=
                " " +
                std::to_string(LiberationSerifWidth(text[i - 1]) * size / 1000 + (text[i - 1] == ' ' ? extra : 0)) +
                " 0 Td ";
        content += IdentityHText(text.substr(i, 1)) + " Tj";
    }
    return content;
}

// A page as Chromium prints it: CSS pixels upside down in points, each
// paragraph a marked BT ... ET of lines placed with a flipped Tm.
inline std::string ChromiumPage(const std::vector<std::string>& lines)
{
    std::string content = ".23999999 0 0 -.23999999 0 792 cm\nq\n3.125 0 0 3.125 115.625 115.625 cm\n"
                          "0 0 0 RG 0 0 0 rg\n/NonStruct <</MCID 0 >>BDC\nBT\n/F14 14.6599998 Tf\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
        content += "1 0 0 -1 8 " + std::to_string(26 + 17 * i) + " Tm\n" + lines[i] + "\n";
    return content + "ET\nEMC\nQ\n";
}

// A line as LibreOffice writes justified text in /F15: one TJ whose
// numbers kern inside words and spread the justification's extra around
// each blank, before and after it.
inline std::string LibreOfficeLine(double y, const std::vector<std::string>& words, int before, int after)
{
    std::string line = "BT\n56.8 " + std::to_string(y) + " Td /F15 12 Tf[";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            line += std::to_string(-before) + LibreOfficeText(" ") + std::to_string(-after);
        // A kern of 5 after the first letter, as LibreOffice writes them.
        line += LibreOfficeText(words[i].substr(0, 1)) + "5" + LibreOfficeText(words[i].substr(1));
    }
    return line + "]TJ\nET\n";
}

// Table cells as LibreOffice writes a form's labels in /F15: each cell's
// text in a BT ... ET of its own, placed by Td at its x on the line at y,
// with the blanks typed around it shown.
inline std::string LibreOfficeCells(double y, const std::vector<std::pair<double, std::string>>& cells)
{
    std::string content;
    for (const auto& [x, text] : cells)
        content += "BT\n" + std::to_string(x) + " " + std::to_string(y) + " Td /F15 12 Tf" + LibreOfficeText(text) +
                   "Tj\nET\n";
    return content;
}

// Text on a path as Inkscape writes it through cairo in /F16: the page's
// y turned downwards by cm, and each glyph placed by a Tm of its own,
// rotated to the arc's tangent at the glyph's middle, which lies on the
// arc. The text runs clockwise over the top of a circle around (x, y) in
// that space, centred on its top. A blank is drawn as a glyph; "_" is a
// blank's step along the arc with no glyph.
inline std::string CairoArc(std::string_view text, double size, double radius, double x, double y)
{
    const auto advance = [&](char c) { return LiberationSerifWidth(c == '_' ? ' ' : c) * size / 1000; };
    double length = 0;
    for (const char c : text)
        length += advance(c);
    std::string content = "1 0 0 -1 0 792 cm\nq\n0 0 0 rg\nBT\n";
    double along = -length / 2;
    bool first = true;
    for (const char c : text) {
        const double width = advance(c);
        if (c != '_') {
            // The middle at angle phi from the top, the baseline along the tangent there.
            const double phi = (along + width / 2) / radius;
            const double cx = std::cos(phi), sx = std::sin(phi);
            const double ox = x + radius * sx - width / 2 * cx;
            const double oy = y - radius * std::cos(phi) - width / 2 * sx;
            content += std::to_string(size * cx) + " " + std::to_string(size * sx) + " " + std::to_string(size * sx) +
                       " " + std::to_string(-size * cx) + " " + std::to_string(ox) + " " + std::to_string(oy) +
                       " Tm\n" + (first ? "/F16 1 Tf\n" : "") + CairoCode(c) + "Tj\n";
            first = false;
        }
        along += width;
    }
    return content + "ET\nQ\n";
}

// A word of running text, drawn from a short list by a simple generator.
inline std::string TextWord(unsigned& seed)
{
    static const char* const Words[] = {"the",    "page",    "flip",    "book",    "reads",   "text",    "from",
                                        "every",  "line",    "of",      "content", "while",   "kerning", "moves",
                                        "glyphs", "apart",   "and",     "gaps",    "between", "words",   "become",
                                        "blanks", "search",  "finds",   "them",    "quickly", "through", "its",
                                        "index",  "typeset", "columns", "figure",  "chapter", "section", "summary"};
    seed = seed * 1103515245u + 12345u;
    return Words[(seed >> 16) % (sizeof Words / sizeof *Words)];
}

// Lines of twelve words as LuaTeX writes them in /F8: each line placed by
// Tm, its words in one TJ array with word gaps of -168 to -250 and small
// kerns inside some words.
inline std::string LuaTeXPage(unsigned seed, int lines)
{
    std::string content = "BT /F8 9.9626 Tf\n";
    for (int line = 0; line < lines; ++line) {
        content += "1 0 0 1 72 " + std::to_string(740 - 12 * line) + " Tm [";
        for (int w = 0; w < 12; ++w) {
            const std::string word = TextWord(seed);
            if (w > 0)
                content += std::to_string(-168 - int(seed >> 8) % 83);
            const std::size_t cut = word.size() > 3 ? word.size() / 2 : 0;
            content += cut ? IdentityHText(word.substr(0, cut)) + std::to_string(int(seed >> 12) % 40 - 28) +
                                 IdentityHText(word.substr(cut))
                           : IdentityHText(word);
        }
        content += "]TJ\n";
    }
    return content + "ET\n";
}

// Lines as pdfTeX writes them in /F9: Td from line to line, word gaps of
// -333 and kerns of -1 and 28 inside words; every fourth line with a small
// positive Tc, as other producers space letters.
inline std::string PdfTeXPage(unsigned seed, int lines)
{
    std::string content = "BT /F9 9.9626 Tf 91.925 759.927 Td\n";
    for (int line = 0; line < lines; ++line) {
        content += line % 4 == 3 ? "0.15 Tc [" : "0 Tc [";
        for (int w = 0; w < 12; ++w) {
            std::string word = TextWord(seed);
            if (w > 0)
                content += "-333";
            for (std::size_t i = 0; i < word.size(); ++i)
                content += "(" + word.substr(i, 1) + ")" + (i + 1 < word.size() ? (i % 3 ? "-1" : "28") : "");
        }
        content += "]TJ 0 -11.955 Td\n";
    }
    return content + "ET\n";
}

// Lines of /F1 text with the forms drawn between them, each on lines of
// its own: /Fm1 after every eighth line, /Fm2 (which draws /Fm1) after
// every sixteenth, and /Fm3, which draws itself, at the end.
inline std::string FormsPage(unsigned seed, int lines)
{
    std::string content;
    int y = 760;
    for (int line = 0; line < lines; ++line) {
        y -= 14;
        content += "BT /F1 10 Tf 72 " + std::to_string(y) + " Td (";
        for (int w = 0; w < 12; ++w)
            content += (w ? " " : "") + TextWord(seed);
        content += ") Tj ET\n";
        if (line % 8 == 7) {
            y -= 20;
            content += "q 1 0 0 1 72 " + std::to_string(y) + " cm /" + (line % 16 == 15 ? "Fm2" : "Fm1") + " Do Q\n";
            y -= 20;
        }
    }
    return content + "q 1 0 0 1 72 " + std::to_string(y - 30) + " cm /Fm3 Do Q\n";
}

// Filled text fields as ReportLab writes an AcroForm, in objects 70 to 83:
// Widgets 70, 72, 74 and 76 whose appearances (the next objects) draw
// "Ada Lovelace", "12 Pier Lane", "Port Ellen" and "Family" with /Helv
// (82) inside /Tx BMC ... EMC, on 200 x 20 rectangles at x 150 and y 690,
// 650, 610 and 570; Widget 78, whose appearance 79 is empty as a file
// that leaves the drawing to the reader (/NeedAppearances) has it, at y
// 530; and Widget 80 with the Hidden flag, its appearance 81 drawing
// "Hidden value", at y 490.
inline void WriteFormFields(TTextPDFWriter& file)
{
    const auto field = [&](int number, int y, const std::string& name, const std::string& value, int flags,
                           const std::string& shown) {
        file.Object(number, "<< /AP << /N " + std::to_string(number + 1) +
                                " 0 R >> /BS << /S /I /W 1 >> /DA (/Helv 12 Tf .1 .1 .1 rg) /DV (" + value + ") /F " +
                                std::to_string(flags) +
                                " /FT /Tx /Ff 0 /MK << /BC [.1 .1 .1] /BG [.8 .843 1] >> /MaxLen 100 /Rect [150 " +
                                std::to_string(y) + " 350 " + std::to_string(y + 20) + "] /Subtype /Widget /T (" +
                                name + ") /Type /Annot /V (" + value + ") >>");
        const std::string content =
            shown.empty() ? std::string()
                          : ".8 .843 1 rg\n0 0 200 20 re\nf\n.501953 g\n1 1 m\n1 19 l\n199 19 l\n198 18 l\n2 18 l\n2 2 "
                            "l\nf\n.75293 g\n199 19 m\n199 1 l\n1 1 l\n2 2 l\n198 2 l\n198 18 l\nf\n.1 .1 .1 RG\n1 "
                            "w\n0.5 0.5 199 19 re\ns\n/Tx BMC \nq\n2 2 196 16 re\nW\nn\n0 g\n0 G\nBT\n/Helv 12 "
                            "Tf\n.1 .1 .1 rg\n4 6 Td\n(" +
                                shown + ") Tj\nET\nQ\nEMC\n";
        file.Stream(number + 1, content,
                    "/BBox [0 0 200 20] /FormType 1 /Matrix [1 0 0 1 0 0] /Resources << /Font << /Helv 82 0 R >> "
                    "/ProcSet [/PDF /Text] >> /Subtype /Form /Type /XObject");
    };
    field(70, 690, "name", "Ada Lovelace", 4, "Ada Lovelace");
    field(72, 650, "street", "12 Pier Lane", 4, "12 Pier Lane");
    field(74, 610, "town", "Port Ellen", 4, "Port Ellen");
    field(76, 570, "kind", "Family", 4, "Family");
    field(78, 530, "note", "Left to the reader", 4, "");
    field(80, 490, "secret", "Hidden value", 6, "Hidden value");
    file.Object(82, "<< /BaseFont /Helvetica /Encoding 83 0 R /Name /Helv /Subtype /Type1 /Type /Font >>");
    file.Object(83, "<< /Differences [24 /breve /caron /circumflex /dotaccent /hungarumlaut /ogonek /ring /tilde 39 "
                    "/quotesingle 96 /grave 128 /bullet /dagger /daggerdbl /ellipsis /emdash /endash /florin /fraction "
                    "/guilsinglleft /guilsinglright /minus /perthousand /quotedblbase /quotedblleft /quotedblright "
                    "/quoteleft /quoteright /quotesinglbase /trademark /fi /fl /Lslash /OE /Scaron /Ydieresis /Zcaron "
                    "/dotlessi /lslash /oe /scaron /zcaron 160 /Euro] /Type /Encoding >>");
}

// The page entry and the catalog's form of the fields of WriteFormFields.
inline constexpr std::string_view FormFieldAnnots = "/Annots [70 0 R 72 0 R 74 0 R 76 0 R 78 0 R 80 0 R]";
inline constexpr std::string_view FormFieldAcroForm =
    "/AcroForm << /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 82 0 R >> >> /Fields [70 0 R 72 0 R 74 0 R 76 0 R 78 0 "
    "R 80 0 R] /NeedAppearances true >>";

// A page as ReportLab writes one: labels each in a BT ... ET of its own,
// placed by Tm and ended by T*, and the fields' boxes drawn beside them.
inline std::string ReportLabFormPage()
{
    std::string content = "1 0 0 1 0 0 cm  BT /F1 12 Tf 14.4 TL ET\nBT /F1 14 Tf 16.8 TL ET\n"
                          "BT 1 0 0 1 72 740 Tm (Membership form) Tj T* ET\n";
    int y = 690;
    for (const char* label : {"Name", "Street", "Town", "Kind"}) {
        content += "BT /F1 11 Tf 13.2 TL ET\nBT 1 0 0 1 72 " + std::to_string(y + 6) + " Tm (" + label +
                   ") Tj T* ET\nq\n1 0 0 1 0 0 cm\n1 w\n.1 .1 .1 RG\n.8 .843 1 rg\nn 150.5 " + std::to_string(y) +
                   ".5 199 19 re B*\nQ\n";
        y -= 40;
    }
    return content;
}

// A file of one page per content, all on the text fonts and with the form
// fields' objects, pages 612 x 792. pageEntries adds entries to the pages
// of those indexes, catalogEntries to the catalog.
inline std::string TextPDF(const std::vector<std::string>& pages,
                           const std::map<std::size_t, std::string>& pageEntries = {},
                           std::string_view catalogEntries = "")
{
    TTextPDFWriter file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(catalogEntries) + " >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(100 + 2 * i) + " 0 R ";
    file.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                       " /MediaBox [0 0 612 792] /Resources 5 0 R >>");
    WriteTextFonts(file);
    WriteFormFields(file);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int page = int(100 + 2 * i);
        const auto entries = pageEntries.find(i);
        file.Object(page, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) + " 0 R " +
                              (entries == pageEntries.end() ? std::string() : entries->second) + " >>");
        file.Stream(page + 1, pages[i]);
    }
    return file.Finish();
}

} // namespace pw::test
