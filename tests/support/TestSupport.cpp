/*
 * Gives tests temporary folders, byte-level file reading and writing, and ffmpeg-made fixtures.
 * Each file failure throws std::runtime_error, so a test stops instead of going on with empty
 * data.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace pw::test {

// QTemporaryDir fills in the XXXXXX with a unique suffix and removes the folder with its contents
// when destroyed.
TempFolder::TempFolder() : FDir(QDir::tempPath() + QStringLiteral("/pwtest-XXXXXX"))
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

QString TempFolder::path() const
{
    // The trailing slash lets file() simply append a name.
    return FDir.path() + QLatin1Char('/');
}

QByteArray ReadFileBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + fileName.toStdString());
    return file.readAll();
}

void WriteFileBytes(const QString& fileName, const QByteArray& bytes)
{
    // Missing parent folders are created first, so a fixture can go to a nested path.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    // A short write counts as a failure just as a failed open does.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + fileName.toStdString());
}

bool RunFFmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-f", "lavfi"} + arguments);
    // A missing ffmpeg, a crash, a nonzero exit or a run longer than 60 s all give false.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace pw::test
