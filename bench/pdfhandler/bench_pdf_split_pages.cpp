// The one-page PDFs of a file of large pictures, made as the import makes
// them on one page thread, beside qpdf --split-pages on the same file: each
// in a process of its own, its wall time and peak memory. See README.md.
// Usage: bench_pdf_split_pages [--pages N] [--repeat N] [--keep FILE]

#include "BigPicturePages.h"

#include "import/uPDFHandler.h"

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The child's part: the one-page PDFs of every page, as the import writes
// them, on one page thread; fails when a page's file is missing.
int Split(const QString& pdf, const QString& folder)
{
    pw::TPDFHandler handler(nullptr, nullptr, nullptr);
    if (!handler.Open(pdf))
        return 1;
    handler.SetThreadCount(1);
    handler.SavePagePDFs(folder, {});
    const auto written = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size();
    if (written != handler.PageCount()) {
        std::fprintf(stderr, "%d of %d one-page PDFs were written\n", int(written), handler.PageCount());
        return 1;
    }
    return 0;
}

struct TRun {
    double Seconds = -1;
    long PeakKiB = 0;
};

// Runs work in a child process: its wall time, and its peak memory from
// the kernel's account (ru_maxrss from wait4). The parent holds no large
// buffer when it forks, so the child starts small.
TRun RunChild(const std::function<void()>& work)
{
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        work();
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss};
}

TRun Best(const char* name, int repeat, const std::function<TRun()>& once)
{
    TRun best;
    for (int round = 0; round < repeat; ++round) {
        const TRun run = once();
        if (run.Seconds < 0) {
            std::fprintf(stderr, "%s failed\n", name);
            std::exit(1);
        }
        std::printf("  %-5s round %d: %.2f s, peak %.0f MiB\n", name, round + 1, run.Seconds, run.PeakKiB / 1024.0);
        if (best.Seconds < 0 || run.Seconds < best.Seconds)
            best = run;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--split")
        return Split(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    int pages = 3, repeat = 3;
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--pages")
            pages = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--repeat")
            repeat = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--keep")
            keep = argv[i + 1];
        else
            argc = 0;
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: bench_pdf_split_pages [--pages N] [--repeat N] [--keep FILE]\n");
        return 2;
    }
    QTemporaryDir scratch;
    const std::string pdf = keep.empty() ? scratch.filePath(QStringLiteral("pictures.pdf")).toStdString() : keep;
    if (!pw::bench::WriteBigPicturePDF(pdf, pages)) {
        std::fprintf(stderr, "the PDF could not be written\n");
        return 1;
    }
    const double fileMiB = double(std::ifstream(pdf, std::ios::binary | std::ios::ate).tellg()) / (1 << 20);
    std::printf("%d pages of four 2400 x 2400 Flate pictures with soft masks, %.1f MiB; one page thread; "
                "best of %d\n",
                pages, fileMiB, repeat);

    const std::string self = argv[0];
    const std::string ours = scratch.filePath(QStringLiteral("ours")).toStdString();
    const std::string theirs = scratch.filePath(QStringLiteral("qpdf")).toStdString();
    const auto fresh = [](const std::string& folder) {
        QDir(QString::fromStdString(folder)).removeRecursively();
        QDir().mkpath(QString::fromStdString(folder));
    };
    const TRun split = Best("ours", repeat, [&] {
        fresh(ours);
        return RunChild([&] { execl(self.c_str(), self.c_str(), "--split", pdf.c_str(), ours.c_str(), nullptr); });
    });
    const TRun qpdf = Best("qpdf", repeat, [&] {
        fresh(theirs);
        const std::string pattern = theirs + "/page-%d.pdf";
        return RunChild([&] {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execlp("qpdf", "qpdf", "--split-pages", pdf.c_str(), pattern.c_str(), nullptr);
        });
    });
    std::printf("one-page PDFs: %.2f s, peak %.0f MiB\n", split.Seconds, split.PeakKiB / 1024.0);
    std::printf("qpdf --split-pages: %.2f s, peak %.0f MiB\n", qpdf.Seconds, qpdf.PeakKiB / 1024.0);
    std::printf("ours / qpdf: time %.2f, peak %.2f (goal: time at most 1.0, peak at most 100 MiB)\n",
                split.Seconds / qpdf.Seconds, double(split.PeakKiB) / double(std::max(1L, qpdf.PeakKiB)));
    return 0;
}
