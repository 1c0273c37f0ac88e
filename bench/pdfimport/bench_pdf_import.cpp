// The per-page work of a PDF import through the library's façade, on one
// thread and on N threads, beside poppler-utils and qpdf doing the same
// work one after the other. See README.md.

#include "pdf/leaf/LeafPDF.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A text page of a report: a coloured header band, a chart of bars and
// curves, and lines of Helvetica text, as an A4 page.
std::string PageContent(int file, int page)
{
    std::string content;
    char line[160];
    // The header band's fill colour changes with the file and the page: red is 0.2 + 0.1 × (file
    // mod 5) and blue is 0.5 + 0.05 × (page mod 8). For example, file 2, page 3 gives "0.40 0.30
    // 0.65 rg".
    std::snprintf(line, sizeof line, "%.2f %.2f %.2f rg 36 760 523 48 re f\n", 0.2 + 0.1 * (file % 5), 0.3,
                  0.5 + 0.05 * (page % 8));
    content += line;
    // There are 40 filled bars, 9 points wide, spaced 12 points apart from x 60, all standing on y
    // 420. Each height is 20 + (bar × 37 + page × 11) mod 180, so it runs from 20 to 199. For
    // example, bar 3 on page 2 gives 133 mod 180 = 133, so the height is 153. The colour cycles
    // with bar mod 7, 5 and 3.
    for (int bar = 0; bar < 40; ++bar) {
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f rg %d 420 9 %d re f\n", (bar % 7) / 7.0, (bar % 5) / 5.0,
                      (bar % 3) / 3.0, 60 + bar * 12, 20 + (bar * 37 + page * 11) % 180);
        content += line;
    }
    // The 20 curves below are stroked in black at width 1.5. Each starts at x 60 and sits 8 points
    // higher than the one before.
    content += "0 0 0 RG 1.5 w\n";
    for (int curve = 0; curve < 20; ++curve) {
        std::snprintf(line, sizeof line, "60 %d m 200 %d 350 %d 540 %d c S\n", 430 + curve * 8, 600 - curve * 5,
                      420 + curve * 9, 500 + curve * 4);
        content += line;
    }
    // Sets font F1 at 10 points with a leading of 12. The ' operator moves to the next line before
    // it shows the string, so the 28 rows start 12 points below y 390 and step down by 12 each.
    content += "BT /F1 10 Tf 12 TL 56 390 Td\n";
    for (int row = 0; row < 28; ++row) {
        // File, page and row are printed 1-based, whereas the arguments are 0-based.
        std::snprintf(line, sizeof line,
                      "(File %d page %d line %d: the quick brown fox jumps over the lazy dog 0123456789) '\n", file + 1,
                      page + 1, row + 1);
        content += line;
    }
    content += "ET\n";
    return content;
}

// A plain PDF of pages A4 pages, written with its real offsets.
std::string MakeFile(int file, int pages)
{
    // offsets[k] holds the byte offset of object k + 1, because the lambda numbers each body by
    // the count after pushing it. Objects are therefore numbered by call order: catalog 1, pages
    // 2, font 3, then page and content pairs. The Kids and /Contents numbers below depend on that
    // order; for example, page 0 gets objects 4 and 5 and page 1 gets 6 and 7.
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    // 1 catalog, 2 pages, 3 font, then page and content pairs.
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int page = 0; page < pages; ++page)
        kids += std::to_string(4 + 2 * page) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int page = 0; page < pages; ++page) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents " +
               std::to_string(5 + 2 * page) + " 0 R >>");
        const std::string content = PageContent(file, page);
        // /Length counts only the content bytes; the newline before endstream falls outside it.
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    // The xref position is taken before the table is written, because startxref in the trailer
    // must point at it.
    const std::size_t xref = out.size();
    // The subsection starts at 0 and counts one more than the objects, for the free head entry.
    // Each entry is exactly 20 bytes: 10 digits, a blank, 5 digits, a blank, the type letter and
    // "\r\n".
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const std::size_t offset : offsets) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offset);
        out += entry;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// File indexes the files vector; Page is 1-based, since main fills in pages 1 to pagesPerFile.
struct TTask {
    int File;
    int Page;
};

// One page's import work: its picture at 96 dpi (quality 75), its text and
// its one-page PDF, each written to a file as the import writes them.
bool ImportPage(pw::pdf::TLeafPDF& pdf, const fs::path& out, const TTask& task)
{
    // The stem names all three outputs of a task. For example, file 2, page 7 writes f2_7.jpg,
    // f2_7.txt and f2_7.pdf.
    const std::string stem = (out / ("f" + std::to_string(task.File) + "_" + std::to_string(task.Page))).string();
    // Only a result of exactly 1 counts as success.
    bool ok = pdf.RenderPageImageToFile(96, task.Page, 1, stem + ".jpg") == 1;
    // CopyPagesToNewDocument leaves the copy current (the copy is read back through
    // CurrentDocument), so the loaded file is remembered here and made current again before
    // returning. Without that, the façade's next task would work on a discarded copy.
    pw::pdf::TPDFDocument* source = pdf.CurrentDocument();
    // ReadPageText(0) reads the current page, so that page must be set first.
    pdf.MakePageCurrent(task.Page);
    const std::string text = pdf.ReadPageText(0);
    std::ofstream(stem + ".txt", std::ios::binary).write(text.data(), std::streamsize(text.size()));
    if (pdf.CopyPagesToNewDocument(task.Page, 1) == 1) {
        pw::pdf::TPDFDocument* copy = pdf.CurrentDocument();
        // SaveToFile runs even when the render failed, so the one-page PDF is still written; ok
        // stays false in that case.
        ok = pdf.SaveToFile(stem + ".pdf") && ok;
        // Discarding the copy keeps each task from leaving a document behind in the façade.
        pdf.DiscardDocument(copy);
    } else {
        ok = false;
    }
    pdf.MakeDocumentCurrent(source);
    return ok;
}

// Every task on threads threads; each thread loads each file it needs into a façade of its own.
double RunFacade(const std::vector<fs::path>& files, const std::vector<TTask>& tasks, int threads, const fs::path& out,
                 std::atomic<int>& failures)
{
    // Each run starts from an empty folder, and clearing it happens before the clock starts.
    fs::remove_all(out);
    fs::create_directories(out);
    // Workers claim task indices from this shared counter with a post-increment, so each task is
    // done exactly once. A worker stops when its claim reaches tasks.size(), and with one thread
    // the tasks run in order.
    std::atomic<std::size_t> next{0};
    const auto start = Clock::now();
    const auto worker = [&] {
        // Each worker keeps its own façades, one per file index, and none are shared between
        // threads. Each thread therefore loads a file at most once and only if it gets a task from
        // that file; the loading time falls inside the timed span.
        std::map<int, std::unique_ptr<pw::pdf::TLeafPDF>> open;
        for (std::size_t i = next++; i < tasks.size(); i = next++) {
            const TTask& task = tasks[i];
            auto& pdf = open[task.File];
            if (!pdf) {
                pdf = std::make_unique<pw::pdf::TLeafPDF>();
                if (pdf->LoadFromFile(files[std::size_t(task.File)].string()) != 1) {
                    // A failed load is counted, and the task is skipped.
                    ++failures;
                    continue;
                }
            }
            if (!ImportPage(*pdf, out, task))
                ++failures;
        }
    };
    // Only threads − 1 threads are spawned, because the calling thread runs the worker as well. A
    // count of 1 therefore runs entirely inline.
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& thread : pool)
        thread.join();
    // Elapsed time covers loading, all tasks, and starting and joining the threads.
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Quoted(const fs::path& path)
{
    // Single quotes keep the shell from splitting or expanding the path.
    return "'" + path.string() + "'";
}

bool Have(const char* program)
{
    // `command -v` exits with 0 only when the shell finds the program.
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// pdftotext, qpdf --split-pages and pdftoppm on each file, one after the other.
double RunTools(const std::vector<fs::path>& files, const fs::path& out, int& failures)
{
    // As with the façade, the folder is cleared before timing.
    fs::remove_all(out);
    fs::create_directories(out);
    const auto start = Clock::now();
    // Each file gets its three commands in turn, all sharing the stem f<i>. qpdf replaces %d with
    // page numbers, and pdftoppm appends its own page suffix to the stem.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string stem = "f" + std::to_string(i);
        const std::string commands[] = {
            "pdftotext " + Quoted(files[i]) + " " + Quoted(out / (stem + ".txt")),
            "qpdf --split-pages " + Quoted(files[i]) + " " + Quoted(out / (stem + "_%d.pdf")),
            "pdftoppm -jpeg -jpegopt quality=75 -r 96 " + Quoted(files[i]) + " " + Quoted(out / stem),
        };
        // Output is discarded. Any non-zero status counts as one failure, and the remaining
        // commands still run.
        for (const std::string& command : commands)
            if (std::system((command + " > /dev/null 2>&1").c_str()) != 0)
                ++failures;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    // The defaults make 4 × 25 = 100 page tasks.
    int fileCount = 4, pagesPerFile = 25;
    // hardware_concurrency may report 0, so the count is raised to at least 1.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    int threads = std::min(cores, 4);
    // `i + 1 < argc` keeps a flag that comes last from reading past argv. Unknown arguments are
    // ignored, and atoi results below 1 (including non-numbers) become 1.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--files")
            fileCount = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--pages")
            pagesPerFile = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--threads")
            threads = std::max(1, std::atoi(argv[++i]));
    }

    // mkdtemp replaces the trailing XXXXXX in place, which is why a writable string buffer is
    // passed.
    std::string folderName = (fs::temp_directory_path() / "pw-bench-import-XXXXXX").string();
    if (!mkdtemp(folderName.data())) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    const fs::path folder = folderName;
    std::vector<fs::path> files;
    std::vector<TTask> tasks;
    for (int file = 0; file < fileCount; ++file) {
        files.push_back(folder / ("book" + std::to_string(file) + ".pdf"));
        const std::string bytes = MakeFile(file, pagesPerFile);
        std::ofstream(files.back(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        // Pages are 1-based, matching the numbers ImportPage passes to the façade.
        for (int page = 1; page <= pagesPerFile; ++page)
            tasks.push_back({file, page});
    }
    const double pages = double(tasks.size());
    std::printf("%d cores; %d files of %d A4 pages (%zu pages): JPEG at 96 dpi quality 75, text, one-page PDF\n", cores,
                fileCount, pagesPerFile, tasks.size());

    // One counter serves both façade runs, so the reported failures are their sum.
    std::atomic<int> failures{0};
    const double one = RunFacade(files, tasks, 1, folder / "one", failures);
    const double many = RunFacade(files, tasks, threads, folder / "many", failures);
    std::printf("façade, 1 thread:    %8.3f s  %7.2f ms/page\n", one, one * 1000 / pages);
    std::printf("façade, %d threads:   %8.3f s  %7.2f ms/page  (%.2fx the single thread)\n", threads, many,
                many * 1000 / pages, one / many);
    if (failures > 0)
        std::printf("façade: %d page(s) or file(s) failed\n", failures.load());

    // The comparison runs only when all three tools can be found.
    if (Have("pdftotext") && Have("pdftoppm") && Have("qpdf")) {
        int toolFailures = 0;
        const double tools = RunTools(files, folder / "tools", toolFailures);
        std::printf("pdftotext + qpdf --split-pages + pdftoppm, one after the other: %8.3f s  %7.2f ms/page\n", tools,
                    tools * 1000 / pages);
        // A ratio above 1 means the tools took longer than the façade.
        std::printf("tools / façade 1 thread: %.2f   tools / façade %d threads: %.2f\n", tools / one, threads,
                    tools / many);
        if (toolFailures > 0)
            std::printf("tools: %d command(s) failed\n", toolFailures);
    } else {
        std::printf("pdftotext, pdftoppm or qpdf missing: no comparison\n");
    }
    // The error_code overload keeps a failed cleanup from throwing.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
