// Opens arbitrary bytes as a project file and unpacks it into a scratch
// program folder. Damaged files may only end in StorageError, and nothing
// may appear outside the work folder's "files" tree.
#include "storage/ProSaver.h"
#include "storage/StorageError.h"

#include "core/uPathGetter.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir& Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTemporaryDir& scratch = Scratch();
    if (!scratch.isValid())
        std::abort();
    const QString root = scratch.path() + QLatin1Char('/');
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
        opener.Open(input);
        opener.SplitAll();
    } catch (const pw::StorageError&) {
    }

    const auto entries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    const QStringList top = QDir(root).entryList(entries);
    const QStringList work = QDir(pw::GetWorkFolder(true)).entryList(entries);
    if (QSet<QString>(top.begin(), top.end()) != QSet<QString>{QStringLiteral("input.pw"), QStringLiteral("Temp")} ||
        work != QStringList{QStringLiteral("files")})
        std::abort();
    return 0;
}
