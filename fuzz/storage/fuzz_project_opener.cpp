// Opens arbitrary bytes as a project file and unpacks it into a scratch
// program folder. Damaged files may only end in StorageError, nothing may
// appear outside the work folder's "files" tree, and after a complete open
// every file path of the model lies in that tree (or is a web address), so
// that saving the project again packs nothing from elsewhere.
#include "storage/ProSaver.h"
#include "storage/StorageError.h"

#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

// One temporary folder serves the whole process: it is made on the first call and reused for every
// input.
QTemporaryDir& Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

bool InsideOrWeb(const QString& path)
{
    return path.isEmpty() || path.startsWith(pw::GetFilesFolder(true)) ||
           (path.contains(QLatin1String("://")) && !path.startsWith(QLatin1Char('/')));
}

// Dereferences Project() and Book() directly, so it may run only after a complete open; it
// collects every failure and aborts once at the end.
void CheckPaths(const pw::TProjectOpener& opener)
{
    const pw::TPWProject& project = *opener.Project();
    const pw::TMBook& book = *opener.Book();
    bool ok = InsideOrWeb(project.background->filename) && InsideOrWeb(project.background->filenamesrc) &&
              InsideOrWeb(project.logo->filename) && InsideOrWeb(book.download);
    for (int c = 0; c < book.Chapters->Count(); ++c) {
        const pw::TMChapter& chapter = *book.Chapters->GetItem(c);
        ok = ok && InsideOrWeb(chapter.bgsound);
        for (int i = 0; i < chapter.Pages->Count(); ++i) {
            const pw::TMPage& page = *chapter.Pages->GetItem(i);
            ok = ok && InsideOrWeb(page.print) && InsideOrWeb(page.searchtxt) && InsideOrWeb(page.download);
            for (int e = 0; e < page.elem->Count(); ++e) {
                // Only file-carrying elements hold paths; every other element is skipped.
                const auto* file = dynamic_cast<const pw::TBasicVisualPageFileElement*>(page.elem->GetItem(e));
                if (!file)
                    continue;
                ok = ok && InsideOrWeb(file->Src()) && InsideOrWeb(file->thumb);
                if (const auto* video = dynamic_cast<const pw::TMVid*>(file))
                    ok = ok && InsideOrWeb(video->preview);
            }
        }
    }
    // These two fields hold stored names rather than full paths, so they are checked as names, not
    // by folder prefix.
    for (const QString& joined : {book.searchindex, project.toc->filename})
        ok = ok && (joined.isEmpty() || pw::IsSafeStoredName(joined));
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTemporaryDir& scratch = Scratch();
    if (!scratch.isValid())
        std::abort();
    const QString root = scratch.path() + QLatin1Char('/');
    // Each input starts from an empty work folder holding only the files tree, so leftovers from
    // an earlier input cannot hide or fake an escape.
    pw::SetProgramFolder(root);
    QDir(pw::GetWorkFolder(true)).removeRecursively();
    QDir().mkpath(pw::GetFilesFolder(true));

    const QString input = root + QStringLiteral("input.pw");
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }

    try {
        pw::TProjectOpener opener;
        // CheckPaths runs only when both Open and SplitAll finish; a StorageError skips it, while
        // any other exception escapes and fails the run.
        opener.Open(input);
        opener.SplitAll();
        CheckPaths(opener);
    } catch (const pw::StorageError&) {
    }

    // Hidden and system entries are listed too, so a dot file written anywhere still counts.
    const auto entries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    const QStringList top = QDir(root).entryList(entries);
    const QStringList work = QDir(pw::GetWorkFolder(true)).entryList(entries);
    // The program folder may hold only the input and Temp, compared as a set so listing order is
    // ignored, and the work folder only "files".
    if (QSet<QString>(top.begin(), top.end()) != QSet<QString>{QStringLiteral("input.pw"), QStringLiteral("Temp")} ||
        work != QStringList{QStringLiteral("files")})
        std::abort();
    return 0;
}
