// Reads every page's text of a set of PDFs that it writes, through the
// façade and with pdftotext on the same files; prints both times and their
// ratio. See README.md.
#include "pdf/document/PDFFilters.h"
#include "pdf/fonts/LeafPDFFontConst.h"
#include "pdf/leaf/LeafPDF.h"
#include "tests/pdf/fonts/TextPDFFiles.h"
#include "tests/pdf/fonts/Type1Builder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace pw::pdf;
using pw::test::IdentityHText;
using pw::test::TextWord;

namespace {

// 48 lines of about twelve words, one Tj each, Helvetica and Times in turn.
std::string SimplePage(unsigned seed)
{
    // Text starts at (72, 740) and each line moves down 14 units, so the 48th line sits at 740 −
    // 47 × 14 = 82. Even lines use /F1 and odd lines /F2.
    std::string content = "BT 72 740 Td\n";
    for (int line = 0; line < 48; ++line) {
        content += line % 2 ? "/F2 10 Tf (" : "/F1 10 Tf (";
        for (int w = 0; w < 12; ++w)
            content += (w ? " " : "") + TextWord(seed);
        content += ") Tj 0 -14 Td\n";
    }
    return content + "ET\n";
}

// 48 lines of TJ arrays in the Identity-H font, a gap between words.
std::string CompositePage(unsigned seed)
{
    // In a TJ array, -333 moves the pen right by 333/1000 em, which is 3.33 units at 10 pt, and
    // stands for the gap between words.
    std::string content = "BT /F3 10 Tf 72 740 Td\n";
    for (int line = 0; line < 48; ++line) {
        content += "[";
        for (int w = 0; w < 12; ++w)
            content += IdentityHText(TextWord(seed)) + " -333 ";
        content += "] TJ 0 -14 Td\n";
    }
    return content + "ET\n";
}

// 48 lines where every glyph pair is kerned, as TeX writes it.
std::string KernedPage(unsigned seed)
{
    std::string content = "BT /F1 10 Tf 72 740 Td\n";
    for (int line = 0; line < 48; ++line) {
        content += "[";
        for (int w = 0; w < 12; ++w) {
            const std::string word = TextWord(seed);
            for (std::size_t i = 0; i < word.size(); ++i)
                content += "(" + word.substr(i, 1) + ")" + std::to_string(int(seed >> 20) % 30 - 15);
            content += " -300 ";
        }
        content += "] TJ 0 -14 Td\n";
    }
    return content + "ET\n";
}

// 48 lines as LuaTeX writes them: an Identity-H font whose ToUnicode maps
// no blank, word gaps in TJ arrays.
std::string LuaTeXPage(unsigned seed)
{
    return pw::test::LuaTeXPage(seed, 48);
}

// 48 lines as pdfTeX writes them: a Type 1 font whose blank is 0 wide.
std::string PdfTeXPage(unsigned seed)
{
    return pw::test::PdfTeXPage(seed, 48);
}

// 48 lines in a bitmap font of pdfTeX's (Type 3, glyphs named after their
// codes), word gaps in TJ arrays.
std::string BitmapPage(unsigned seed)
{
    // Words are separated by -398 in TJ arrays, and lines step down 11.955 units from x = 70.866.
    std::string content = "BT /F11 9.9626 Tf 70.866 740 Td\n";
    for (int line = 0; line < 48; ++line) {
        content += "[";
        for (int w = 0; w < 12; ++w)
            content += (w ? "-398(" : "(") + TextWord(seed) + ")";
        content += "]TJ 0 -11.955 Td\n";
    }
    return content + "ET\n";
}

// 48 lines as Ghostscript writes them: words placed by Td, every fourth
// line's letters spaced by Tc, and dot leaders between a title and its page.
std::string SpacedPage(unsigned seed)
{
    // The Tm sets the line start, and TL 14 is the leading that T* uses.
    std::string content = "BT /F2 12.5 Tf 1 0 0 1 72 740 Tm 14 TL\n";
    for (int line = 0; line < 48; ++line) {
        content += line % 4 == 3 ? "3.125 Tc" : "0 Tc";
        // Td is relative to the previous word's start. x is therefore 0 for the first word and
        // afterwards the previous word's estimated width 6.5 × length + 3.5; for example, a
        // 4-letter word makes the next Td 29.5.
        double x = 0;
        for (int w = 0; w < 8; ++w) {
            const std::string word = TextWord(seed);
            content += " " + std::to_string(x) + " 0 Td (" + word + ") Tj";
            x = 6.5 * double(word.size()) + 3.5;
        }
        content += " 3.125 Tc 20 0 Td (....................) Tj 0 Tc 125 0 Td (12) Tj T* 1 0 0 1 72 " +
                   std::to_string(726 - 14 * line) + " Tm\n";
    }
    return content + "ET\n";
}

// 36 lines with forms drawn between them, nested and drawing themselves.
std::string FormsPage(unsigned seed)
{
    return pw::test::FormsPage(seed, 36);
}

// Every word placed by its own text matrix.
std::string PlacedPage(unsigned seed)
{
    // Each word gets its own absolute Tm. x advances by an estimated 6 × length + 3 per word, and
    // y drops 14 per line from 740.
    std::string content = "BT /F1 10 Tf\n";
    for (int line = 0; line < 48; ++line) {
        double x = 72;
        for (int w = 0; w < 12; ++w) {
            const std::string word = TextWord(seed);
            content +=
                "1 0 0 1 " + std::to_string(x) + " " + std::to_string(740 - 14 * line) + " Tm (" + word + ") Tj\n";
            x += 6.0 * double(word.size()) + 3;
        }
    }
    return content + "ET\n";
}

// The standard names of the printable ASCII codes 33 to 126.
const std::string& AsciiName(int code)
{
    // The names are built once on first call, and the function-local static gives thread-safe
    // initialisation. Callers must pass a code that lies inside the table.
    static const pw::pdf::TGlyphNames names = [] {
        pw::pdf::TGlyphNames standard;
        pw::pdf::BuildEncodingGlyphNames(pw::pdf::ENCODING_STANDARD, standard);
        return standard;
    }();
    return names[static_cast<std::size_t>(code)];
}

unsigned NextRandom(unsigned& seed)
{
    // A linear congruential step whose arithmetic wraps modulo 2^32. Bits 16 to 31 are returned,
    // so results lie in 0..65535, and the seed is advanced in place.
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

// The six fonts of the manual: roman, bold, italic, typewriter, maths
// italic and symbols, as pdfTeX embeds a TeX manual's Type 1 fonts. Half of
// them have no /Encoding (the program's own gives the names, as for
// Computer Modern), half lay Differences over it; four have a ToUnicode map.
struct TManualFont {
    // The font's base name; ManualPDF prefixes it with a subset tag for /BaseFont and /FontName.
    const char* Name;
    // When true, the font dictionary gets no /Encoding, and the glyph names come from the
    // program's own encoding.
    bool BuiltIn;
    // When true, the font dictionary points at the shared ToUnicode stream.
    bool ToUnicode;
};
// Entry f becomes /F(f+1) at object 10 + 10f. Roman, Italic and MathItalic are the built-in ones,
// and Roman, Bold, MathItalic and Symbols carry ToUnicode.
const TManualFont ManualFonts[] = {{"PWRoman10", true, true},      {"PWBold10", false, true},
                                   {"PWItalic10", true, false},    {"PWTypewriter10", false, false},
                                   {"PWMathItalic10", true, true}, {"PWSymbols10", false, true}};

// The advance of a code in a manual font, in 1/1000 em.
int ManualWidth(int font, int code)
{
    // The same widths feed both the /Widths array and each glyph's hsbw, so the dictionary and the
    // program agree.
    if (code == 32)
        return 333;
    if (std::string_view(".,;:()-'!").find(char(code)) != std::string_view::npos)
        return 278;
    // Other codes lie in 400..649; for example, font 0 and code 65 give 2405 % 250 = 155, so 555.
    return 400 + (code * 37 + font * 53) % 250;
}

// A whole program as TeX's fonts are: 330 glyphs of 6 to 16 segments and
// hints, 250 hint subroutines, a private part of about 50 kB.
pw::test::TType1Font ManualFontProgram(int font)
{
    using pw::test::TCharString;
    // Each font gets a fixed seed of its own, so the programs differ between fonts but repeat from
    // run to run.
    unsigned seed = 977u * unsigned(font + 1);
    std::vector<std::string> subrs;
    // Subrs 0 to 3 are the fixed Type 1 flex and hint-replacement routines, built from
    // callothersubr (escape 16), pop (escape 17), setcurrentpoint (escape 33) and return (11).
    subrs.push_back(TCharString().N(3).N(0).Escape(16).Escape(17).Escape(17).Escape(33).Op(11).Encrypted());
    subrs.push_back(TCharString().N(0).N(1).Escape(16).Op(11).Encrypted());
    subrs.push_back(TCharString().N(0).N(2).Escape(16).Op(11).Encrypted());
    subrs.push_back(TCharString().Op(11).Encrypted());
    // Subrs 4 to 253 are 250 hint routines, each an hstem (1) and a vstem (3) with random edges
    // and widths of 20 to 79, ending in return (11).
    for (int i = 4; i < 254; ++i)
        subrs.push_back(TCharString()
                            .N(int(NextRandom(seed) % 600))
                            .N(20 + int(NextRandom(seed) % 60))
                            .Op(1)
                            .N(int(NextRandom(seed) % 500))
                            .N(20 + int(NextRandom(seed) % 60))
                            .Op(3)
                            .Op(11)
                            .Encrypted());
    std::vector<std::pair<std::string, std::string>> glyphs;
    std::string encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
    // Each glyph starts with hsbw (13), then calls a hint subr between 4 and 253 with callsubr
    // (10), then rmoveto (21). It draws 6 to 16 segments, every third one an rlineto (5) and the
    // rest rrcurveto (8) with six deltas in -200..199. It calls another hint subr halfway for hint
    // replacement and ends with closepath (9) and endchar (14).
    const auto glyph = [&](const std::string& name, int width) {
        TCharString charString;
        charString.N(int(NextRandom(seed) % 60)).N(width).Op(13);
        charString.N(4 + int(NextRandom(seed) % 250)).Op(10);
        charString.N(int(NextRandom(seed) % 200)).N(int(NextRandom(seed) % 200)).Op(21);
        const int segments = 6 + int(NextRandom(seed) % 11);
        for (int s = 0; s < segments; ++s) {
            const auto delta = [&] { return int(NextRandom(seed) % 400) - 200; };
            if (s % 3 == 2) {
                charString.N(delta()).N(delta()).Op(5);
            } else {
                for (int k = 0; k < 6; ++k)
                    charString.N(delta());
                charString.Op(8);
            }
            if (s == segments / 2)
                charString.N(4 + int(NextRandom(seed) % 250)).Op(10);
        }
        charString.Op(9).Op(14);
        glyphs.emplace_back(name, charString.Encrypted());
    };
    // .notdef, space and codes 33 to 126 make 96 glyphs, and the loop below pads the font to 330.
    glyph(".notdef", 0);
    glyph("space", ManualWidth(font, 32));
    encoding += "dup 32 /space put\n";
    for (int code = 33; code <= 126; ++code) {
        glyph(AsciiName(code), ManualWidth(font, code));
        encoding += "dup " + std::to_string(code) + " /" + AsciiName(code) + " put\n";
    }
    // The rest of the font: accented letters and signs that no page shows.
    for (int i = 0; int(glyphs.size()) < 330; ++i)
        glyph("uni" + std::string(1, "0123456789ABCDEF"[(i >> 8) & 15]) + "1" + "0123456789ABCDEF"[(i >> 4) & 15] +
                  "0123456789ABCDEF"[i & 15],
              500);
    // The encoding text is closed with "readonly def" before it is built into the font program.
    return pw::test::BuildType1Font(encoding + "readonly def\n", subrs, glyphs);
}

// Fonts change inside the lines: words in italic and typewriter, a heading
// in bold, a formula of maths italic and symbols; every glyph pair kerned.
std::string ManualPage(unsigned seed)
{
    // Text starts at (91.925, 759.927) in /F1.
    std::string content = "BT /F1 9.9626 Tf 91.925 759.927 Td\n";
    // Each letter is its own string, with a kern of -20..19 between letters and none after the
    // last, so kerns never leak into the word gap.
    const auto shown = [](const std::string& word, unsigned& seed) {
        std::string out;
        for (std::size_t i = 0; i < word.size(); ++i)
            out += "(" + word.substr(i, 1) + ")" +
                   (i + 1 < word.size() ? std::to_string(int(NextRandom(seed) % 40) - 20) : "");
        return out;
    };
    for (int line = 0; line < 48; ++line) {
        if (line % 16 == 0) {
            content += "/F2 11.955 Tf [" + shown(std::to_string(line / 16 + 1), seed) + "-1000";
            for (int w = 0; w < 4; ++w)
                content += (w ? "-375" : "") + shown(TextWord(seed), seed);
            content += "]TJ /F1 9.9626 Tf 0 -17.933 Td\n";
            continue;
        }
        content += "[";
        for (int w = 0; w < 12; ++w) {
            const std::string word = TextWord(seed);
            // kind is 0..15. Values 0 and 1 set the word in /F3 or /F4, 2 replaces it with a
            // formula in /F5 and /F6, and 3 adds a comma. Each has a 1 in 16 chance, and the rest
            // stay plain /F1.
            const unsigned kind = NextRandom(seed) % 16;
            if (kind == 0 || kind == 1) {
                // The open TJ array is closed before Tf, since Tf cannot appear inside an array,
                // and a new one is reopened afterwards; a switch on the first word therefore
                // leaves an empty []TJ.
                content += "]TJ /F" + std::string(kind == 0 ? "3" : "4") + " 9.9626 Tf [" + (w ? "-333" : "") +
                           shown(word, seed) + "]TJ /F1 9.9626 Tf [";
            } else if (kind == 2) {
                content += "]TJ /F5 9.9626 Tf [" + std::string(w ? "-333" : "") +
                           "(x)-56(y)]TJ /F6 9.9626 Tf [-222(+)-222]TJ "
                           "/F5 9.9626 Tf [(z)]TJ /F1 9.9626 Tf [";
            } else {
                content += (w ? "-333" : "") + shown(word + (kind == 3 ? "," : ""), seed);
            }
        }
        content += "]TJ 0 -11.955 Td\n";
    }
    return content + "ET\n";
}

// The manual: its pages share the six fonts, compressed as pdfTeX writes them.
std::string ManualPDF(int pages)
{
    // The object numbers are laid out as follows: 1 is the catalog, 2 the page tree and 3 the
    // shared resources. Font f uses 10 + 10f, with descriptor +1, program +2, encoding +3 and
    // ToUnicode +4. Page i is 100 + 2i with its contents at 101 + 2i, e.g. 102 and 103 for i = 1.
    pw::test::TTextPDFWriter file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int i = 0; i < pages; ++i)
        kids += std::to_string(100 + 2 * i) + " 0 R ";
    // MediaBox and Resources sit on the page tree node, so every page, which declares neither,
    // inherits them.
    file.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                       " /MediaBox [0 0 612 792] /Resources 3 0 R >>");
    std::string fonts = "<< /Font <<";
    for (int f = 0; f < 6; ++f)
        fonts += " /F" + std::to_string(f + 1) + " " + std::to_string(10 + 10 * f) + " 0 R";
    file.Object(3, fonts + " >> /ProcSet [/PDF /Text] >>");
    std::string differences = "[32 /space";
    for (int code = 33; code <= 126; ++code)
        differences += std::string(" /") + AsciiName(code);
    differences += "]";
    // A single compressed CMap is shared by all four ToUnicode fonts. Its bfrange maps codes
    // 0x20..0x7E to U+0020 upward.
    const std::string toUnicode = CompressText("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                               "/CMapName /PW-Manual-UCS def /CMapType 2 def\n"
                                               "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                               "1 beginbfrange <20> <7E> <0020> endbfrange\n"
                                               "endcmap CMapName currentdict /CMap defineresource pop end end\n");
    for (int f = 0; f < 6; ++f) {
        const TManualFont& font = ManualFonts[f];
        const int object = 10 + 10 * f;
        // The six-letter subset tag differs in its last letter per font; for example, f = 1 gives
        // PWABCB+PWBold10.
        const std::string name = std::string("PWABC") + char('A' + f) + "+" + font.Name;
        std::string widths = "[";
        // Codes 32 to 126 give the 95 widths that FirstChar 32 and LastChar 126 require.
        for (int code = 32; code <= 126; ++code)
            widths += " " + std::to_string(ManualWidth(f, code));
        file.Object(object, "<< /Type /Font /Subtype /Type1 /BaseFont /" + name +
                                " /FirstChar 32 /LastChar 126 /Widths" + widths + "] /FontDescriptor " +
                                std::to_string(object + 1) + " 0 R" +
                                (font.BuiltIn ? "" : " /Encoding " + std::to_string(object + 3) + " 0 R") +
                                (font.ToUnicode ? " /ToUnicode " + std::to_string(object + 4) + " 0 R" : "") + " >>");
        file.Object(object + 1, "<< /Type /FontDescriptor /FontName /" + name +
                                    " /Flags 4 /FontBBox [-50 -250 1000 900] /ItalicAngle 0 /Ascent 694 /Descent "
                                    "-194 /CapHeight 683 /XHeight 431 /StemV 69 /FontFile " +
                                    std::to_string(object + 2) + " 0 R >>");
        const pw::test::TType1Font program = ManualFontProgram(f);
        // The program's three part lengths are stated, and its data is Flate-compressed to match
        // /Filter.
        file.Stream(object + 2, CompressText(program.Data),
                    "/Filter /FlateDecode /Length1 " + std::to_string(program.Length1) + " /Length2 " +
                        std::to_string(program.Length2) + " /Length3 " + std::to_string(program.Length3));
        if (!font.BuiltIn)
            file.Object(object + 3, "<< /Type /Encoding /Differences " + differences + " >>");
        if (font.ToUnicode)
            file.Stream(object + 4, toUnicode, "/Filter /FlateDecode");
    }
    for (int i = 0; i < pages; ++i) {
        const int page = 100 + 2 * i;
        file.Object(page, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) + " 0 R >>");
        // Page seeds follow the same i × 7919 + 1 rule as the other files, so the page at each
        // index gets the same seed in every file.
        file.Stream(page + 1, CompressText(ManualPage(unsigned(i) * 7919u + 1)), "/Filter /FlateDecode");
    }
    return file.Finish();
}

// Name labels the output row, Path is the written PDF, and Pages is how many pages are read.
struct TFile {
    std::string Name;
    std::filesystem::path Path;
    int Pages = 0;
};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Our time for all pages of the file, and the characters read.
double OursOnce(const TFile& file, std::size_t& characters)
{
    // The timed span includes loading and parsing the file, since a new TLeafPDF is made for every
    // run.
    const auto start = std::chrono::steady_clock::now();
    TLeafPDF leaf;
    // Any result other than 1 is treated as a load failure and ends the program.
    if (leaf.LoadFromFile(file.Path.string()) != 1) {
        std::fprintf(stderr, "cannot load %s\n", file.Path.c_str());
        std::exit(1);
    }
    characters = 0;
    // Pages are numbered from 1. The character count is the summed size of each page's returned
    // text.
    for (int page = 1; page <= file.Pages; ++page) {
        leaf.MakePageCurrent(page);
        characters += leaf.ReadPageText(0).size();
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}

double TheirsOnce(const TFile& file)
{
    // Output goes to /dev/null, so only extraction is timed, and the time includes starting the
    // process. The path is single-quoted for the shell.
    const std::string command = "pdftotext -q -raw -enc UTF-8 '" + file.Path.string() + "' /dev/null";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "pdftotext failed on %s\n", file.Path.c_str());
        std::exit(1);
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    int pages = 200;
    int repeat = 3;
    // Options are read in name/value pairs, so an unknown option is skipped together with the
    // value after it.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--pages")
            pages = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    // Running pdftotext -v and checking its exit status confirms that the tool can be started
    // before any files are written.
    if (std::system("pdftotext -v > /dev/null 2>&1") != 0) {
        std::fprintf(stderr, "pdftotext is not installed\n");
        return 1;
    }
    // mkdtemp replaces the trailing XXXXXX in place, which the writable data() of std::string
    // allows; on failure the program exits with 1 without a message.
    std::string folderName = (std::filesystem::temp_directory_path() / "pw-bench-text-XXXXXX").string();
    if (!mkdtemp(folderName.data()))
        return 1;
    const std::filesystem::path folder = folderName;

    std::vector<TFile> files;
    // Page i gets seed i × 7919 + 1. The temporary ofstream is flushed and closed at the end of
    // the statement, before the file is measured.
    const auto make = [&](const std::string& name, std::string (*page)(unsigned)) {
        std::vector<std::string> contents;
        for (int i = 0; i < pages; ++i)
            contents.push_back(page(unsigned(i) * 7919u + 1));
        TFile file{name, folder / (name + ".pdf"), pages};
        std::ofstream(file.Path, std::ios::binary) << pw::test::TextPDF(contents);
        files.push_back(file);
    };
    make("simple", SimplePage);
    make("composite", CompositePage);
    make("kerned", KernedPage);
    make("placed", PlacedPage);
    make("luatex", LuaTeXPage);
    make("pdftex", PdfTeXPage);
    make("forms", FormsPage);
    make("bitmap", BitmapPage);
    make("spaced", SpacedPage);
    {
        // The manual is built by ManualPDF with its own embedded fonts, rather than through
        // TextPDF like the other files.
        TFile file{"manual", folder / "manual.pdf", pages};
        std::ofstream(file.Path, std::ios::binary) << ManualPDF(pages);
        files.push_back(file);
    }

    double oursTotal = 0;
    double theirsTotal = 0;
    std::printf("%-10s %6s %10s %12s %12s %7s\n", "file", "pages", "chars", "ours s", "pdftotext s", "ratio");
    for (const TFile& file : files) {
        // 1e30 serves as "no run yet", so the first run always sets each minimum. The character
        // count kept is that of the last run.
        double ours = 1e30;
        double theirs = 1e30;
        std::size_t characters = 0;
        for (int run = 0; run < repeat; ++run) {
            // Our run and pdftotext's alternate within each repeat, and each tool keeps its own
            // best time.
            ours = std::min(ours, OursOnce(file, characters));
            theirs = std::min(theirs, TheirsOnce(file));
        }
        oursTotal += ours;
        theirsTotal += theirs;
        // A ratio above 1 means our reader was slower than pdftotext on that file.
        std::printf("%-10s %6d %10zu %12.3f %12.3f %6.2fx\n", file.Name.c_str(), file.Pages, characters, ours, theirs,
                    ours / theirs);
    }
    std::printf("%-10s %6s %10s %12.3f %12.3f %6.2fx\n", "total", "", "", oursTotal, theirsTotal,
                oursTotal / theirsTotal);
    // The error_code overload keeps a failed cleanup from throwing at exit.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
