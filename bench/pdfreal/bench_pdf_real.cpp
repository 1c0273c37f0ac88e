// Holds our page text and our page pictures against pdftotext, pdftoppm and
// mutool draw on PDF files that others made, page by page, and prints one
// line of figures a page. See README.md.
#include "pdf/document/PDFContext.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/leaf/LeafPDF.h"
#include "pdf/render/PDFPageOutput.h"
#include "tests/pdf/ReaderAgreement.h"
#include "tests/pdf/document/PDFTestFiles.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace pw::pdf;
using pw::test::Quoted;
using pw::test::RunCommand;

namespace {

// The drawing rule: at least this against both readers, or no further from
// either than they are from each other (less a rounding margin).
constexpr double DrawingThreshold = 31.0;
// DrawingThreshold and DrawingTieMargin are compared with BlurredGreyPSNR scores. TextThreshold is
// the default --keep-below fraction (90%), and MaxListedWarnings caps the distinct warnings
// printed for a page.
constexpr double DrawingTieMargin = 0.5;
constexpr double TextThreshold = 0.90;
constexpr std::size_t MaxListedWarnings = 5;

double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// A file that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Page number -> picture file of a reader's output folder, whose names end
// in "-N.png" (pdftoppm pads N with zeros, mutool does not).
std::map<int, std::filesystem::path> Pictures(const std::filesystem::path& folder, const std::string& prefix)
{
    std::map<int, std::filesystem::path> pictures;
    // The whole name must match. For example, "p-007.png" and "m-7.png" both map to page 7. The
    // prefix goes into the pattern as given, which is only ever "p" or "m".
    const std::regex name(prefix + "-0*([0-9]+)\\.png");
    std::error_code error;
    // With the error_code overload, a missing folder gives an empty map rather than an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::smatch match;
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, match, name))
            pictures[std::atoi(match[1].str().c_str())] = entry.path();
    }
    return pictures;
}

// Blanks, tabs and line breaks turned into one blank, for one line of the table.
std::string OneLine(std::string text)
{
    // Each tab, newline and carriage return becomes a blank of its own, and runs are not merged.
    // This keeps the tab-separated columns intact.
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

struct TOptions {
    int First = 1;
    // The large Last value is clamped to the page count, so by default every page is measured.
    int Last = 1 << 30;
    std::filesystem::path Keep;
    double KeepBelow = TextThreshold;
    bool Draw = true;
};

// One file: every page's line, then a summary line led by "#file".
void MeasureFile(const std::filesystem::path& file, const TOptions& options, const std::filesystem::path& scratch)
{
    std::error_code error;
    const std::filesystem::path folder = scratch / "pages";
    // The page folder is emptied for each file, so leftover pictures cannot be matched to pages.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder);

    TLeafPDF leaf;
    auto start = std::chrono::steady_clock::now();
    if (leaf.LoadFromFile(file.string()) != 1) {
        std::printf("#file\t%s\tnot loaded (%d)\n", file.c_str(), int(leaf.LastError()));
        return;
    }
    const double loadMs = Milliseconds(start);
    const int pages = leaf.PageCount();
    // The range is clamped to the document. For example, --first 5 --last 200 on a 12-page file
    // measures pages 5 to 12.
    const int first = std::max(1, options.First), last = std::min(pages, options.Last);
    if (first > last) {
        std::printf("#file\t%s\tno pages\n", file.c_str());
        return;
    }
    // The range has blanks on both sides, so it can be placed between other arguments.
    const std::string range = " -f " + std::to_string(first) + " -l " + std::to_string(last) + " ";

    // The readers, one process each over the whole range, as a reader of the file would run them.
    start = std::chrono::steady_clock::now();
    std::string theirText;
    RunCommand("pdftotext -q -raw -enc UTF-8" + range + Quoted(file) + " " + Quoted(folder / "theirs.txt"));
    const double pdftotextMs = Milliseconds(start);
    // pdftotext ends each page with a form feed, and the pages are split there. Page p lands at
    // index p − first; any text after the last form feed is dropped.
    theirText = ReadFile(folder / "theirs.txt");
    std::vector<std::string> theirPages;
    for (std::size_t at = 0;;) {
        const std::size_t feed = theirText.find('\f', at);
        if (feed == std::string::npos)
            break;
        theirPages.push_back(theirText.substr(at, feed - at));
        at = feed + 1;
    }
    double pdftoppmMs = 0, mutoolMs = 0;
    std::map<int, std::filesystem::path> poppler, mupdf;
    if (options.Draw) {
        start = std::chrono::steady_clock::now();
        // pdftoppm names its output p-N.png and mutool names its output m-N.png. Pictures then
        // maps both by page number.
        RunCommand("pdftoppm -q -r 96 -cropbox -png" + range + Quoted(file) + " " + Quoted(folder / "p"));
        pdftoppmMs = Milliseconds(start);
        start = std::chrono::steady_clock::now();
        RunCommand("mutool draw -q -r 96 -o " + Quoted(folder / "m-%d.png") + " " + Quoted(file) + " " +
                   std::to_string(first) + "-" + std::to_string(last));
        mutoolMs = Milliseconds(start);
        poppler = Pictures(folder, "p");
        mupdf = Pictures(folder, "m");
    }

    double oursTextMs = 0, oursDrawMs = 0;
    // Warnings are cleared before each page, so the count and list printed for a page come only
    // from its text and drawing.
    TPDFContext& context = leaf.CurrentDocument()->Context();
    for (int page = first; page <= last; ++page) {
        // ReadPageText(0) reads the current page, so the page must be made current first.
        leaf.MakePageCurrent(page);
        context.ClearWarnings();
        start = std::chrono::steady_clock::now();
        const std::string ours = leaf.ReadPageText(0);
        const double textMs = Milliseconds(start);
        oursTextMs += textMs;
        const std::size_t index = std::size_t(page - first);
        // A page that pdftotext did not produce is compared against empty text.
        const std::string theirs = index < theirPages.size() ? theirPages[index] : std::string();
        const std::u32string a = pw::test::NormalisedText(ours), b = pw::test::NormalisedText(theirs);
        const double agreement = pw::test::TextAgreement(a, b);

        double drawMs = 0, oursPoppler = 0, oursMuPDF = 0, popplerMuPDF = 0;
        std::string drawError, verdict = "-";
        const std::filesystem::path picture = folder / ("o-" + std::to_string(page) + ".png");
        if (options.Draw) {
            start = std::chrono::steady_clock::now();
            const int rendered = leaf.RenderPageImageToFile(96, page, PageOutputPNG, picture.string());
            drawMs = Milliseconds(start);
            oursDrawMs += drawMs;
            // The error text is fetched only when the render does not return 1.
            if (rendered != 1)
                drawError = leaf.RenderErrorText();
            // A missing file loads as a null image, and isNull then marks a picture as absent.
            const auto load = [](const std::filesystem::path& path) {
                return std::filesystem::exists(path) ? QImage(QString::fromStdString(path.string())) : QImage();
            };
            const QImage image = load(picture);
            const QImage popplerImage = poppler.count(page) ? load(poppler[page]) : QImage();
            const QImage mupdfImage = mupdf.count(page) ? load(mupdf[page]) : QImage();
            // A verdict needs both readers' pictures. If our picture is missing, our scores stay 0
            // and the page normally fails.
            if (!popplerImage.isNull() && !mupdfImage.isNull()) {
                popplerMuPDF = pw::test::BlurredGreyPSNR(popplerImage, mupdfImage);
                if (!image.isNull()) {
                    oursPoppler = pw::test::BlurredGreyPSNR(image, popplerImage);
                    oursMuPDF = pw::test::BlurredGreyPSNR(image, mupdfImage);
                }
                // The bar is the lower of the fixed threshold and the readers' agreement less the
                // margin. For example, if the readers score 28 against each other, 27.5 is needed;
                // if they score 40, 31 is needed.
                const double needed = std::min(DrawingThreshold, popplerMuPDF - DrawingTieMargin);
                verdict = oursPoppler >= needed && oursMuPDF >= needed ? "ok" : "FAIL";
            } else {
                verdict = "no-oracle";
            }
        }
        // The first few different warnings of the page's text and picture.
        std::vector<std::string> warnings;
        // Only the first distinct messages, up to MaxListedWarnings, are listed in order, while
        // WarningCount still counts every warning.
        for (const TPDFWarning& warning : context.Warnings())
            if (warnings.size() < MaxListedWarnings &&
                std::find(warnings.begin(), warnings.end(), warning.Message) == warnings.end())
                warnings.push_back(warning.Message);
        std::string warned;
        for (const std::string& warning : warnings)
            warned += (warned.empty() ? "" : " | ") + OneLine(warning);
        // file page ours-chars their-chars text% ours/ppm ours/mutool ppm/mutool drawing text-ms draw-ms error
        // warnings-count warnings
        std::printf("%s\t%d\t%zu\t%zu\t%.2f\t%.1f\t%.1f\t%.1f\t%s\t%.1f\t%.1f\t%s\t%zu\t%s\n", file.c_str(), page,
                    a.size(), b.size(), agreement * 100, oursPoppler, oursMuPDF, popplerMuPDF, verdict.c_str(), textMs,
                    drawMs, OneLine(drawError).c_str(), context.WarningCount(), warned.c_str());
        // Flushing after each page makes its line appear as soon as it is measured, even when
        // output goes to a pipe.
        std::fflush(stdout);

        // A page is kept when its text agreement falls below KeepBelow or its drawing fails. Both
        // texts are always saved in that case, but pictures are saved only on a drawing failure,
        // and copy errors are ignored.
        if (!options.Keep.empty() && (agreement < options.KeepBelow || verdict == "FAIL")) {
            const std::string base = file.stem().string() + "-" + std::to_string(page);
            std::filesystem::create_directories(options.Keep);
            std::ofstream(options.Keep / (base + "-ours.txt"), std::ios::binary) << ours;
            std::ofstream(options.Keep / (base + "-theirs.txt"), std::ios::binary) << theirs;
            if (verdict == "FAIL") {
                std::filesystem::copy_file(picture, options.Keep / (base + "-ours.png"),
                                           std::filesystem::copy_options::overwrite_existing, error);
                if (poppler.count(page))
                    std::filesystem::copy_file(poppler[page], options.Keep / (base + "-poppler.png"),
                                               std::filesystem::copy_options::overwrite_existing, error);
                if (mupdf.count(page))
                    std::filesystem::copy_file(mupdf[page], options.Keep / (base + "-mupdf.png"),
                                               std::filesystem::copy_options::overwrite_existing, error);
            }
        }
        // Our picture is removed once its page is done.
        std::filesystem::remove(picture, error);
    }
    // #file path pages load-ms ours-text-ms pdftotext-ms ours-draw-ms pdftoppm-ms mutool-ms
    std::printf("#file\t%s\t%d\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\t%.1f\n", file.c_str(), last - first + 1, loadMs,
                oursTextMs, pdftotextMs, oursDrawMs, pdftoppmMs, mutoolMs);
    std::fflush(stdout);
    // The scratch page folder is removed after the summary line.
    std::filesystem::remove_all(folder, error);
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--first" && i + 1 < argc)
            options.First = std::atoi(argv[++i]);
        else if (argument == "--last" && i + 1 < argc)
            options.Last = std::atoi(argv[++i]);
        else if (argument == "--keep" && i + 1 < argc)
            options.Keep = argv[++i];
        else if (argument == "--keep-below" && i + 1 < argc)
            options.KeepBelow = std::atof(argv[++i]) / 100;
        else if (argument == "--text-only")
            options.Draw = false;
        else
            files.emplace_back(argument);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: bench_pdf_real [--first N] [--last N] [--keep FOLDER [--keep-below PERCENT]] "
                             "[--text-only] FILE...\n");
        return 2;
    }
    // mutool and pdftoppm are required only when pages are drawn. A non-zero result from any
    // version check stops the run.
    if (RunCommand("pdftotext -v") != 0 ||
        (options.Draw && (RunCommand("pdftoppm -v") != 0 || RunCommand("mutool -v") != 0))) {
        std::fprintf(stderr, "pdftotext, pdftoppm or mutool is missing\n");
        return 1;
    }
    std::string scratchName = (std::filesystem::temp_directory_path() / "pw-bench-real-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; if no folder can be made, the program exits with 1.
    if (!mkdtemp(scratchName.data()))
        return 1;
    for (const auto& file : files)
        MeasureFile(file, options, scratchName);
    std::error_code error;
    std::filesystem::remove_all(scratchName, error);
    return 0;
}
