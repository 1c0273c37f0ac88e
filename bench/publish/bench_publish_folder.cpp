// Publishes a book of 1 MB pictures as a folder and compares the time with a
// plain recursive copy of the same files. See README.md.
#include "core/FileUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "publish/uPublishThread.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace {

// 1 << 20 is 1048576 bytes, the size every picture is padded to.
constexpr qint64 PictureBytes = 1 << 20;

// A noise picture encodes to about its pixel count in bytes; it is padded
// to exactly 1 MB after the end marker, where readers ignore the bytes.
QByteArray MegabytePicture()
{
    // 700 × 700 = 490000 pixels. The fixed seed makes the picture identical every run, and OR-ing
    // 0xFF000000 keeps every pixel opaque.
    QImage image(700, 700, QImage::Format_RGB32);
    QRandomGenerator random(12345);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    // Zero bytes are appended only when the JPEG is smaller than PictureBytes; a larger encoding
    // is left as it is.
    if (bytes.size() < PictureBytes)
        bytes.append(QByteArray(PictureBytes - bytes.size(), '\0'));
    return bytes;
}

// Measures the wall-clock time of one call on the steady clock.
double Seconds(const std::function<void()>& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int pages = 200;
    int repeat = 3;
    // A flag given as the last argument has no value and is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--pages")
            pages = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--repeat")
            repeat = std::max(1, std::atoi(argv[++i]));
    }
    using namespace pw;
    QTemporaryDir program;
    QTemporaryDir output;
    // The resource folders are copied from the build's program folder into a temporary one, and
    // SetProgramFolder points there. It must be called before MorLogInitialization and before the
    // page and index paths below are looked up.
    const QString built = QStringLiteral(PW_PROGRAM_DIR);
    for (const char* folder : {"res/files", "res/other"})
        CopyFolderTree(built + folder, program.path() + "/" + folder);
    SetProgramFolder(program.path());
    MorLogInitialization();

    const QString pagesFolder = GetPagesFolder(true);
    QDir().mkpath(pagesFolder);
    QFile::copy(GetIndexHtmlSourceFile(true), GetIndexHtmlFile(true));
    const QByteArray picture = MegabytePicture();
    TMBook book;
    TMChapter* chapter = book.Chapters->Add();
    // Each picture is written as pageN.jpg, and then an image element pointing at that file is
    // added to its own page in the single chapter.
    for (int p = 0; p < pages; ++p) {
        const QString file = pagesFolder + QString("page%1.jpg").arg(p);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(picture) != picture.size()) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
            return 1;
        }
        chapter->Pages->Add()->elem->AddNewOf<TMImg>()->SetSrc(file);
    }
    TPWProject project;
    project.navbtn->name = "rounded";

    double bestPublish = -1, bestCopy = -1;
    // Each run copies the pages folder and then publishes to a folder named after the run. Both
    // outputs are deleted afterwards, so the next run never finds earlier output. A failed publish
    // is reported, but its time still counts.
    for (int run = 0; run < repeat; ++run) {
        const QString target = output.path() + QString("/copy%1").arg(run);
        const double copy = Seconds([&] { CopyFolderTree(pagesFolder, target); });
        const double publish = Seconds([&] {
            TPublishThread thread(nullptr, project, book, output.path(), QString("book%1").arg(run), pkFolder);
            thread.Execute();
            if (!thread.ErrorText().isEmpty())
                std::fprintf(stderr, "Publishing failed: %s\n", qPrintable(thread.ErrorText()));
        });
        // A negative value means unset, so the first run always fills each best time.
        bestCopy = bestCopy < 0 ? copy : std::min(bestCopy, copy);
        bestPublish = bestPublish < 0 ? publish : std::min(bestPublish, publish);
        DeleteFolderTree(target);
        DeleteFolderTree(output.path() + QString("/book%1").arg(run));
    }
    std::printf("%d pictures of %lld bytes: publish as a folder %.1f ms, recursive copy %.1f ms, ratio %.2f "
                "(best of %d)\n",
                pages, static_cast<long long>(picture.size()), bestPublish * 1000, bestCopy * 1000,
                bestPublish / bestCopy, repeat);
    MorLogFinalization();
    return 0;
}
