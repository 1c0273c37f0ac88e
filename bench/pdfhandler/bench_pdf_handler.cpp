// The whole PDF import of one document (bookmarks, texts, one-page PDFs and
// JPEG pages) through TPDFHandler, on one page thread and on one per core,
// beside pdftotext, qpdf --split-pages and pdftoppm doing the same work on
// the same file. See README.md.
// Usage: bench_pdf_handler [pages] [rounds]

#include "import/PDFHandlerThread.h"
#include "import/uPDFHandler.h"
#include "platform/Process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

namespace {

// pageCount A4 pages of bars and Helvetica lines, with real offsets.
QByteArray MakePDF(int pageCount)
{
    // The file is built in one string, so each object's offset is simply the string's size before
    // it is appended.
    std::string bytes = "%PDF-1.4\n";
    // Object number to the byte offset of its "n 0 obj" line; the map is ordered, so the last key
    // is the highest number.
    std::map<int, std::size_t> offsets;
    const auto object = [&](int number, const std::string& body) {
        offsets[number] = bytes.size();
        bytes += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string kids;
    // Page i is object 10 + 2i and its content 11 + 2i: page 0 uses 10 and 11, page 2 uses 14 and
    // 15. Objects 4 to 9 are never written.
    for (int i = 0; i < pageCount; ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pageCount) + " >>");
    // One font object that every page shares through /F1.
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pageCount; ++i) {
        std::string content;
        // Thirty filled bars. Red is (bar % 5) / 5, so 0, 0.2, 0.4, 0.6 or 0.8. Each bar sits at x
        // = 60 + 15 * bar, and its height of 20 + (bar * 37 + i * 11) % 180 lies between 20 and
        // 199 and changes from page to page. For bar 1 on page 0: red 0.2, x 75, height 57.
        for (int bar = 0; bar < 30; ++bar)
            content += std::to_string((bar % 5) / 5.0) + " 0.4 0.6 rg " + std::to_string(60 + bar * 15) + " 420 10 " +
                       std::to_string(20 + (bar * 37 + i * 11) % 180) + " re f\n";
        // 10-point Helvetica at (50, 380) with a 12-unit leading; each ' operator moves down one
        // line before showing its string, so the 30 lines step down 12 units each.
        content += "0 g BT /F1 10 Tf 50 380 Td 12 TL\n";
        for (int line = 0; line < 30; ++line)
            content += "(Line " + std::to_string(line) + " of page " + std::to_string(i + 1) +
                       ": the quick brown fox jumps over the lazy dog) '\n";
        content += "ET";
        object(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                           ">> /Contents " +
                               std::to_string(11 + 2 * i) + " 0 R >>");
        object(11 + 2 * i, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    // With 40 pages the highest object is 89; with none it is 3.
    const int highest = offsets.rbegin()->first;
    const std::size_t xref = bytes.size();
    // Each entry is exactly 20 bytes: a 10-digit offset, a 5-digit generation, n or f, and \r\n.
    // The first entry is the head of the free list.
    bytes += "xref\n0 " + std::to_string(highest + 1) + "\n0000000000 65535 f\r\n";
    for (int i = 1; i <= highest; ++i) {
        char entry[32];
        // Numbers without an object, here 4 to 9, become free entries with offset 0.
        const auto found = offsets.find(i);
        std::snprintf(entry, sizeof entry, "%010zu 00000 %c\r\n", found == offsets.end() ? 0 : found->second,
                      found == offsets.end() ? 'f' : 'n');
        bytes += entry;
    }
    // /Size is one more than the highest number; startxref is the offset of the "xref" keyword.
    bytes += "trailer\n<< /Size " + std::to_string(highest + 1) + " /Root 1 0 R >>\nstartxref\n" +
             std::to_string(xref) + "\n%%EOF\n";
    return QByteArray::fromStdString(bytes);
}

// The folder is emptied first, so the .jpg count below sees only this import's pages. Open is not
// timed; the four save steps are. A failed open or a missing page ends the program.
double ImportSeconds(const QString& pdf, const QString& folder, int threads)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    pw::TPDFHandler handler(nullptr, nullptr, nullptr);
    if (!handler.Open(pdf)) {
        std::fprintf(stderr, "the PDF did not open\n");
        std::exit(1);
    }
    // Set before any save step runs.
    handler.SetThreadCount(threads);
    handler.SetJpegFormat(true);
    const auto start = std::chrono::steady_clock::now();
    handler.SaveOutline(folder + QStringLiteral("/toc.xml"));
    handler.SavePageTexts(folder, {});
    handler.SavePagePDFs(folder, {});
    handler.RenderPages(folder, {}, 96);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One JPEG per page is the check that rendering did all the work.
    const auto written = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).size();
    if (written != handler.PageCount()) {
        std::fprintf(stderr, "%d of %d pages were rendered\n", int(written), handler.PageCount());
        std::exit(1);
    }
    return seconds;
}

// Single quotes keep spaces in the path from splitting the shell command.
std::string Quoted(const QString& path)
{
    return "'" + path.toStdString() + "'";
}

// "command -v" exits with 0 only when the shell finds the program; its output is discarded.
bool Have(const char* program)
{
    return std::system((std::string("command -v ") + program + " > /dev/null 2>&1").c_str()) == 0;
}

// pdftotext, qpdf --split-pages and pdftoppm at 96 dpi and the import's
// quality, one after the other, each on the whole file; the seconds of each.
bool ToolSeconds(const QString& pdf, const QString& folder, double seconds[3])
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const std::string out = folder.toStdString() + "/";
    // The same work as the import: the whole text, one PDF a page, and JPEG pages at 96 dpi with
    // the import's quality.
    const std::string commands[3] = {
        "pdftotext " + Quoted(pdf) + " '" + out + "text.txt'",
        "qpdf --split-pages " + Quoted(pdf) + " '" + out + "page_%d.pdf'",
        "pdftoppm -jpeg -jpegopt quality=" + std::to_string(pw::DefaultPDFQuality) + " -r 96 " + Quoted(pdf) + " '" +
            out + "page'",
    };
    // Each tool is timed on its own, including the shell's start-up; any non-zero exit fails the
    // whole round.
    for (int tool = 0; tool < 3; ++tool) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system((commands[tool] + " > /dev/null 2>&1").c_str()) != 0)
            return false;
        seconds[tool] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int pages = argc > 1 ? std::atoi(argv[1]) : 40;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // The scratch folder and everything written into it are removed when the program ends.
    QTemporaryDir scratch;
    const QString pdf = scratch.filePath(QStringLiteral("bench.pdf"));
    QFile file(pdf);
    if (!file.open(QIODevice::WriteOnly) || file.write(MakePDF(pages)) < 0)
        return 1;
    file.close();
    const int cores = pw::UsableProcessorCount();
    std::printf("%d cores; %d A4 pages: bookmarks, texts, one-page PDFs, JPEG at 96 dpi quality %d; best of %d\n",
                cores, pages, pw::DefaultPDFQuality, rounds);
    // Entry 0 is the best time on one thread, entry 1 on all usable cores; 1e9 lets the first
    // round win.
    double handler[2] = {1e9, 1e9};
    const int threadCounts[2] = {1, cores};
    // The ms-a-page figure: 2.0 s for 40 pages gives 50 ms.
    for (int run = 0; run < 2; ++run) {
        for (int round = 0; round < rounds; ++round)
            handler[run] =
                std::min(handler[run], ImportSeconds(pdf, scratch.filePath(QStringLiteral("out")), threadCounts[run]));
        std::printf("handler, %2d thread(s): %8.3f s  %6.1f ms a page\n", threadCounts[run], handler[run],
                    1000.0 * handler[run] / pages);
    }

    // Without all three tools the handler's numbers stand alone, and the program still succeeds.
    if (!Have("pdftotext") || !Have("qpdf") || !Have("pdftoppm")) {
        std::printf("pdftotext, qpdf or pdftoppm is missing: no comparison\n");
        return 0;
    }
    // Each tool keeps its own best, so the sum may join bests from different rounds.
    double tools[3] = {1e9, 1e9, 1e9};
    for (int round = 0; round < rounds; ++round) {
        double seconds[3];
        if (!ToolSeconds(pdf, scratch.filePath(QStringLiteral("tools")), seconds)) {
            std::fprintf(stderr, "a tool failed\n");
            return 1;
        }
        for (int tool = 0; tool < 3; ++tool)
            tools[tool] = std::min(tools[tool], seconds[tool]);
    }
    const double summed = tools[0] + tools[1] + tools[2];
    std::printf("pdftotext %.3f s + qpdf --split-pages %.3f s + pdftoppm %.3f s = %.3f s  %6.1f ms a page\n", tools[0],
                tools[1], tools[2], summed, 1000.0 * summed / pages);
    // A ratio below 1 means the handler is faster: a handler time of 1.5 s against 3.0 s of tools
    // gives 0.50.
    std::printf("handler / tools: %.2f on 1 thread, %.2f on %d threads\n", handler[0] / summed, handler[1] / summed,
                cores);
    return 0;
}
