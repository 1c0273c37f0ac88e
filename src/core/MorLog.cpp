/*
 * A process-wide text log that rotates up to ten numbered files in a "Log" folder beside the
 * program. MorLogInitialization renumbers the old files and publishes a shared TMorLog; the free
 * Log functions fetch that instance under the lock and write through it, and MorLogFinalization
 * drops the global reference while callers that still hold a copy keep it alive. Each line is
 * timestamped, appended with CR LF under a single mutex, and the file is closed again after every
 * line.
 */
#include "core/MorLog.h"

#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#include <memory>
#include <new>

namespace pw {

namespace {

// One lock for the instance pointer and for every append, so that two
// threads never collide on the file.
QMutex logLock;
std::shared_ptr<TMorLog> instance;

QString LogFileName(const QString& folder, int number)
{
    // Builds "<folder>/log<n>.txt"; the folder must not end in a separator.
    return folder + QStringLiteral("/log") + QString::number(number) + QStringLiteral(".txt");
}

} // namespace

TMorLog::TMorLog(const QString& fileName) : FileName(fileName)
{
    QFile file(FileName);
    // Opening for writing creates an empty file, which QFile closes again when it goes out of
    // scope.
    if (!file.exists())
        file.open(QIODevice::WriteOnly);
}

void TMorLog::Info(const QString& text)
{
    WriteLine(QStringLiteral("    "), text);
}

void TMorLog::Error(const QString& text)
{
    WriteLine(QStringLiteral("  "), text);
}

void TMorLog::Debug(const QString&)
{
}

void TMorLog::WriteLine(const QString& separator, const QString& text)
{
    if (!Enabled)
        return;
    try {
        // The line is built before taking the lock, so only opening and appending are serialized.
        // Info's four spaces and Error's two are the only difference between the two kinds of
        // line.
        const QByteArray line = (LogTimeStamp() + separator + text).toUtf8() + "\r\n";
        QMutexLocker lock(&logLock);
        QFile file(FileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line);
    } catch (const std::bad_alloc&) {
        // A log line is never worth ending a thread over.
    }
}

QString LogTimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::shared_ptr<TMorLog> MorLogInstance()
{
    QMutexLocker lock(&logLock);
    return instance;
}

void LogInfo(const QString& text)
{
    if (auto log = MorLogInstance())
        log->Info(text);
}

void LogError(const QString& text)
{
    if (auto log = MorLogInstance())
        log->Error(text);
}

void LogDebug(const QString& text)
{
    if (auto log = MorLogInstance())
        log->Debug(text);
}

void RotateLogFiles(const QString& logFolder)
{
    // Going from 10 down means each target has already moved on by the time it is needed: log9
    // becomes log10 only after the old log10 is gone.
    for (int n = 10; n >= 1; --n) {
        const QString name = LogFileName(logFolder, n);
        if (!QFile::exists(name))
            continue;
        if (n == 10) {
            QFile::remove(name);
        } else {
            const QString target = LogFileName(logFolder, n + 1);
            // QFile::rename does not replace an existing file, so any leftover target is removed
            // first.
            QFile::remove(target);
            QFile::rename(name, target);
        }
    }
}

void MorLogInitialization()
{
    const QString folder = ProgramFolder() + QStringLiteral("Log");
    QDir dir(folder);
    if (!dir.exists())
        QDir().mkdir(folder);
    // Checked again after mkdir; when the folder still does not exist no instance is published and
    // every Log call does nothing.
    if (!dir.exists())
        return;
    RotateLogFiles(folder);
    // The log is created outside the lock and only published under it.
    auto log = std::make_shared<TMorLog>(LogFileName(folder, 1));
    QMutexLocker lock(&logLock);
    instance = std::move(log);
}

void MorLogFinalization()
{
    QMutexLocker lock(&logLock);
    instance.reset();
}

} // namespace pw
