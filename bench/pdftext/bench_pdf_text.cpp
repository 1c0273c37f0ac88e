// Reads every page's text of a set of PDFs that it writes, through the
// façade and with pdftotext on the same files; prints both times and their
// ratio. See README.md.
#include "pdf/leaf/LeafPDF.h"
#include "tests/pdf/fonts/TextPDFFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace pw::pdf;
using pw::test::IdentityHText;
using pw::test::TextWord;

namespace {

// 48 lines of about twelve words, one Tj each, Helvetica and Times in turn.
std::string SimplePage(unsigned seed)
{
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

// 36 lines with forms drawn between them, nested and drawing themselves.
std::string FormsPage(unsigned seed)
{
    return pw::test::FormsPage(seed, 36);
}

// Every word placed by its own text matrix.
std::string PlacedPage(unsigned seed)
{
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
    const auto start = std::chrono::steady_clock::now();
    TLeafPDF leaf;
    if (leaf.LoadFromFile(file.Path.string()) != 1) {
        std::fprintf(stderr, "cannot load %s\n", file.Path.c_str());
        std::exit(1);
    }
    characters = 0;
    for (int page = 1; page <= file.Pages; ++page) {
        leaf.MakePageCurrent(page);
        characters += leaf.ReadPageText(0).size();
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}

double TheirsOnce(const TFile& file)
{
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
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--pages")
            pages = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
    }
    if (std::system("pdftotext -v > /dev/null 2>&1") != 0) {
        std::fprintf(stderr, "pdftotext is not installed\n");
        return 1;
    }
    std::string folderName = (std::filesystem::temp_directory_path() / "pw-bench-text-XXXXXX").string();
    if (!mkdtemp(folderName.data()))
        return 1;
    const std::filesystem::path folder = folderName;

    std::vector<TFile> files;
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

    double oursTotal = 0;
    double theirsTotal = 0;
    std::printf("%-10s %6s %10s %12s %12s %7s\n", "file", "pages", "chars", "ours s", "pdftotext s", "ratio");
    for (const TFile& file : files) {
        double ours = 1e30;
        double theirs = 1e30;
        std::size_t characters = 0;
        for (int run = 0; run < repeat; ++run) {
            ours = std::min(ours, OursOnce(file, characters));
            theirs = std::min(theirs, TheirsOnce(file));
        }
        oursTotal += ours;
        theirsTotal += theirs;
        std::printf("%-10s %6d %10zu %12.3f %12.3f %6.2fx\n", file.Name.c_str(), file.Pages, characters, ours, theirs,
                    ours / theirs);
    }
    std::printf("%-10s %6s %10s %12.3f %12.3f %6.2fx\n", "total", "", "", oursTotal, theirsTotal,
                oursTotal / theirsTotal);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
