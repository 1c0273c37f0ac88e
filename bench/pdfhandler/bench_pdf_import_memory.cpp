// The whole PDF import of one large file of photos and Flate pictures
// through TPDFHandler on four page threads, each import in a process of its
// own: its wall time and the process's peak memory beside the file's size.
// See README.md.
// Usage: bench_pdf_import_memory [--megabytes N] [--threads N] [--repeat N] [--keep FILE] [--pictures photos|big]

#include "BigPicturePages.h"

#include "import/uPDFHandler.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A small generator of its own, so that every page's pictures differ and
// the file is the same from run to run.
struct TNoise {
    // The whole state of a linear congruential generator; the same seed gives the same sequence.
    uint32_t State;
    int Next(int range)
    {
        // Unsigned arithmetic wraps modulo 2^32. The low 8 bits, which repeat with short periods
        // in such a generator, are dropped before the modulo; range 48 gives 0 to 47.
        State = State * 1664525u + 1013904223u;
        return int((State >> 8) % uint32_t(range));
    }
};

// A camera-like photo: smooth light with grain, which JPEG keeps large.
std::string MakeJPEG(int page)
{
    // Built in memory and then encoded, so only the JPEG bytes go into the file.
    QImage photo(2400, 1600, QImage::Format_RGB888);
    // The seed depends on the page, so every page's photo differs while each run writes the same
    // file.
    TNoise noise{uint32_t(page * 7919 + 1)};
    for (int y = 0; y < photo.height(); ++y) {
        uchar* row = photo.scanLine(y);
        for (int x = 0; x < photo.width(); ++x) {
            // The grain lies from -24 to 23. It is added to red and green and subtracted from
            // blue, and each channel is clamped to 0..255. On page 1 at x 1200, red is 1200 * 255
            // / 2400 + 37 = 164, plus a grain of 10 gives 174.
            const int grain = noise.Next(48) - 24;
            row[3 * x] = uchar(std::clamp((x * 255 / 2400 + page * 37) % 256 + grain, 0, 255));
            row[3 * x + 1] = uchar(std::clamp((y * 255 / 1600 + page * 53) % 256 + grain, 0, 255));
            row[3 * x + 2] = uchar(std::clamp(((x + y) / 16 + page * 11) % 256 - grain, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded through a QBuffer at quality 92 into the byte array.
    photo.save(&buffer, "JPEG", 92);
    return bytes.toStdString();
}

// A 1600 x 1200 RGB picture as Flate data: flat patches with noise in
// parts, as a screenshot or a scanned figure, which compresses to about half.
std::string MakeFlate(int page)
{
    // Raw samples: 1600 * 1200 * 3 = 5,760,000 bytes.
    std::string samples(std::size_t(1600) * 1200 * 3, '\0');
    TNoise noise{uint32_t(page * 104729 + 3)};
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x) {
            const std::size_t at = (std::size_t(y) * 1600 + std::size_t(x)) * 3;
            // Grainy and flat patches of 200 x 150 pixels alternate like a checkerboard that
            // shifts by one patch with each page.
            const bool grainy = ((x / 200 + y / 150 + page) % 2) == 0;
            for (int c = 0; c < 3; ++c)
                samples[at + std::size_t(c)] =
                    char(((x / 200) * 40 + (y / 150) * 25 + c * 70 + page * 13 + (grainy ? noise.Next(256) : 0)) % 256);
        }
    // compressBound gives the largest size deflate may need. compress2 at level 1 writes the real
    // size back into size, and the string is cut to it.
    uLongf size = compressBound(uLong(samples.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(samples.data()),
              uLong(samples.size()), 1);
    packed.resize(size);
    return packed;
}

// A4 pages, each a photo above a Flate picture and a line of text, written
// page by page until the file holds at least megabytes; the page count.
int WritePDF(const std::string& path, long megabytes)
{
    std::ofstream out(path, std::ios::binary);
    // Slot 0 heads the free list. Slots 1 and 2 stay zero until the catalog and page tree are
    // written last.
    std::vector<std::size_t> offsets(4, 0);
    std::size_t written = 0;
    const auto put = [&](const std::string& text) {
        out.write(text.data(), std::streamsize(text.size()));
        written += text.size();
    };
    // Records the object's offset before writing it; isStream wraps the given bytes in stream and
    // endstream.
    const auto object = [&](int number, const std::string& head, const std::string& stream = {},
                            bool isStream = false) {
        if (offsets.size() <= std::size_t(number))
            offsets.resize(std::size_t(number) + 1, 0);
        offsets[std::size_t(number)] = written;
        put(std::to_string(number) + " 0 obj\n" + head);
        if (isStream) {
            put("\nstream\n");
            put(stream);
            put("\nendstream");
        }
        put("\nendobj\n");
    };
    // The second line of high bytes marks the file as holding binary data.
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    int pages = 0;
    std::string kids;
    // The size is checked before each page, so the file overshoots the goal by up to one page; 160
    // megabytes means at least 167,772,160 bytes.
    while (written < std::size_t(megabytes) << 20) {
        // Five numbers a page, of which base + 4 is never written. Page 1 uses 10 to 13, page 2
        // starts at 15, and unused numbers become free entries in the table.
        const int base = 10 + 5 * pages;
        ++pages;
        // pages is already counted up, so the first page's pictures come from seed page 1.
        const std::string jpeg = MakeJPEG(pages);
        const std::string flate = MakeFlate(pages);
        // Each picture keeps its shape on the page: 500 x 333 for the 2400 x 1600 photo at (47,
        // 480), and 500 x 375 for the 1600 x 1200 picture at (47, 70).
        const std::string content = "q 500 0 0 333 47 480 cm /Im1 Do Q q 500 0 0 375 47 70 cm /Im2 Do Q "
                                    "BT /F1 14 Tf 47 40 Td (Page " +
                                    std::to_string(pages) + " of the import benchmark) Tj ET";
        object(base, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> "
                     "/XObject << /Im1 " +
                         std::to_string(base + 2) + " 0 R /Im2 " + std::to_string(base + 3) + " 0 R >> >> /Contents " +
                         std::to_string(base + 1) + " 0 R >>");
        object(base + 1, "<< /Length " + std::to_string(content.size()) + " >>", content, true);
        object(base + 2,
               "<< /Type /XObject /Subtype /Image /Width 2400 /Height 1600 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
                   std::to_string(jpeg.size()) + " >>",
               jpeg, true);
        object(base + 3,
               "<< /Type /XObject /Subtype /Image /Width 1600 /Height 1200 /ColorSpace /DeviceRGB "
               "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
                   std::to_string(flate.size()) + " >>",
               flate, true);
        kids += std::to_string(base) + " 0 R ";
    }
    // Written last because the kids are known only now; pages already point to object 2 as their
    // parent.
    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    // The table starts where the last object ends.
    put(pw::bench::PdfFileTail(offsets, written));
    return pages;
}

// The child's part: one import as the import thread runs it in JPEG format;
// prints its seconds, or fails when a page is missing.
int Import(const QString& pdf, const QString& folder, int threads)
{
    // The folder is emptied first, so the .jpg count sees only this import's output.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // Started before Open, so here opening the file is part of the measured time.
    const auto start = std::chrono::steady_clock::now();
    pw::TPDFHandler handler(nullptr, nullptr, nullptr);
    if (!handler.Open(pdf))
        return 1;
    handler.SetThreadCount(threads);
    handler.SetJpegFormat(true);
    handler.SaveOutline(folder + QStringLiteral("/toc.xml"));
    handler.SavePageTexts(folder, {});
    handler.SavePagePDFs(folder, {});
    handler.RenderPages(folder, {}, 96);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto written = QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files).size();
    if (written != handler.PageCount()) {
        std::fprintf(stderr, "%d of %d pages were rendered\n", int(written), handler.PageCount());
        return 1;
    }
    // The only output on stdout, which the parent reads through the pipe and parses with atof.
    std::printf("%.6f\n", seconds);
    return 0;
}

// Seconds stays -1 when the child could not run or failed. PeakKiB is ru_maxrss, which Linux gives
// in KiB.
struct TRun {
    double Seconds = -1;
    long PeakKiB = 0;
};

// One import in a child process; its peak memory from the kernel's account.
TRun RunChild(const std::string& self, const std::string& pdf, const std::string& folder, int threads)
{
    // Flushed so that nothing pending in the parent's buffer is carried into the child.
    std::fflush(stdout);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        // The child sends stdout into the pipe and runs this program again with --import, which
        // main hands to Import; _exit(127) is reached only if execl fails.
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        const std::string count = std::to_string(threads);
        execl(self.c_str(), self.c_str(), "--import", pdf.c_str(), folder.c_str(), count.c_str(), nullptr);
        _exit(127);
    }
    // The parent closes its write end, so the read loop sees end of file once the child exits.
    close(pipeEnds[1]);
    std::string text;
    char chunk[256];
    for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, std::size_t(got));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    // wait4 gives both the exit status and the child's resource use; any failure or non-zero exit
    // returns the -1 run.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    // The peak is the child's alone, so the parent's memory and this file's writing do not count.
    return {std::atof(text.c_str()), usage.ru_maxrss};
}

} // namespace

int main(int argc, char** argv)
{
    // Child mode, as RunChild starts it: pdf, folder and thread count.
    if (argc == 5 && std::string(argv[1]) == "--import")
        return Import(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    long megabytes = 160;
    int threads = 4, repeat = 3;
    std::string keep;
    bool big = false;
    // Options come in pairs. An unknown option or a bad --pictures value sets argc to 0, which
    // ends the loop and leads to the usage message.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--megabytes")
            megabytes = std::max(1L, std::atol(argv[i + 1]));
        else if (option == "--threads")
            threads = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--keep")
            keep = argv[i + 1];
        else if (option == "--pictures" && (std::string(argv[i + 1]) == "big" || std::string(argv[i + 1]) == "photos"))
            big = std::string(argv[i + 1]) == "big";
        else
            argc = 0;
    }
    // An even argc means a failed option (argc set to 0) or a last option with no value: "prog
    // --threads" has argc 2 and fails, "prog --threads 8" has 3 and passes.
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: bench_pdf_import_memory [--megabytes N] [--threads N] [--repeat N] [--keep FILE] "
                             "[--pictures photos|big]\n");
        return 2;
    }
    QTemporaryDir scratch;
    // With --keep the file lands at the given path and outlives the scratch folder.
    const std::string pdf = keep.empty() ? scratch.filePath(QStringLiteral("import.pdf")).toStdString() : keep;
    // A page of big pictures holds about 30.4 MiB.
    const int pages = big ? int((megabytes * 10 + 303) / 304) : WritePDF(pdf, megabytes);
    // The photos file is already written by WritePDF above. For big pictures the page count is
    // megabytes / 30.4 rounded up, so 160 gives (1600 + 303) / 304 = 6 pages, written here.
    if (big && !pw::bench::WriteBigPicturePDF(pdf, pages)) {
        std::fprintf(stderr, "the PDF could not be written\n");
        return 1;
    }
    // The file's size, found by opening it at its end, in MiB.
    const double fileMiB = double(std::ifstream(pdf, std::ios::binary | std::ios::ate).tellg()) / (1 << 20);
    std::printf("%d %s, %.1f MiB; %d page threads; best of %d\n", pages,
                big ? "pages of four 2400 x 2400 Flate pictures with soft masks"
                    : "A4 pages (a 2400 x 1600 JPEG photo and a 1600 x 1200 Flate picture each)",
                fileMiB, threads, repeat);
    // The fastest round is kept, and the peak printed is that round's, not the lowest peak.
    TRun best;
    for (int round = 0; round < repeat; ++round) {
        // Each round is a new process on the same output folder, which Import empties first.
        const TRun run = RunChild(argv[0], pdf, scratch.filePath(QStringLiteral("out")).toStdString(), threads);
        if (run.Seconds < 0) {
            std::fprintf(stderr, "the import failed\n");
            return 1;
        }
        std::printf("round %d: %.2f s, peak %.0f MiB\n", round + 1, run.Seconds, run.PeakKiB / 1024.0);
        if (best.Seconds < 0 || run.Seconds < best.Seconds)
            best = run;
    }
    const double peakMiB = best.PeakKiB / 1024.0;
    // The difference is printed with its sign, so a peak below the file's size shows as negative.
    std::printf("import: %.2f s, %.1f ms a page; peak %.0f MiB = file %+.0f MiB (goal: file + 300 MiB)\n", best.Seconds,
                1000.0 * best.Seconds / pages, peakMiB, peakMiB - fileMiB);
    return 0;
}
