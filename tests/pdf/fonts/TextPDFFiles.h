#pragma once

// PDF files with text in every kind of font that the page-text extractor
// reads, written with their real offsets. The extractor's tests, its fuzz
// target and its benchmark share them. All pages use one resource
// dictionary:
//   /F1 Helvetica, WinAnsiEncoding (standard font, no descriptor)
//   /F2 Times-Roman, WinAnsiEncoding with Differences: 1 eacute,
//       2 germandbls, 3 fi, 4 emdash
//   /F3 Type 0, Identity-H, with a ToUnicode map: code c is the character
//       c + 29 (as a TrueType program numbers its glyphs); widths 600, the
//       blank (code 3) 318
//   /F4 the same descendant without ToUnicode
//   /F5 Type 3 (FontMatrix 0.01) with a ToUnicode map: 32 blank, 97 U+0416,
//       98 "fi" as two characters; widths 25 (blank) and 50 in glyph space
//   /F6 Courier as a direct dictionary, StandardEncoding
//   /F7 Helvetica whose Differences put A at 32, so that no code is a
//       blank, with FirstChar 32, LastChar 200 and widths 500

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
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

// The hexadecimal string that shows text in /F3 or /F4 (printable ASCII only).
inline std::string IdentityHText(std::string_view text)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string hex = "<";
    for (const char c : text) {
        const int code = uint8_t(c) - 29;
        hex += "00";
        hex += Digits[(code >> 4) & 15];
        hex += Digits[code & 15];
    }
    return hex + ">";
}

// Writes the fonts and the resources (object 5) of every text file.
inline void WriteTextFonts(TTextPDFWriter& file)
{
    file.Object(5, "<< /Font << /F1 10 0 R /F2 11 0 R /F3 12 0 R /F4 16 0 R /F5 17 0 R "
                   "/F6 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> /F7 20 0 R >> >>");
    file.Object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    file.Object(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << /Type /Encoding "
                    "/BaseEncoding /WinAnsiEncoding /Differences [1 /eacute /germandbls /fi /emdash] >> >>");
    file.Object(12, "<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                    "/DescendantFonts [13 0 R] /ToUnicode 14 0 R >>");
    file.Object(13, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry "
                    "(Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 /W [3 [318]] /FontDescriptor 15 0 R >>");
    file.Stream(14, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "/CMapName /Identity-Text def /CMapType 2 def\n"
                    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                    "1 beginbfrange <0003> <0061> <0020> endbfrange\n"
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
}

// A file of one page per content, all on the text fonts, pages 612 x 792.
inline std::string TextPDF(const std::vector<std::string>& pages)
{
    TTextPDFWriter file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(100 + 2 * i) + " 0 R ";
    file.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                       " /MediaBox [0 0 612 792] /Resources 5 0 R >>");
    WriteTextFonts(file);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const int page = int(100 + 2 * i);
        file.Object(page, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) + " 0 R >>");
        file.Stream(page + 1, pages[i]);
    }
    return file.Finish();
}

} // namespace pw::test
