/*
 * Converts between stored names, which use backslashes, and native paths with forward slashes, and
 * finds the program's folder. ProgramFolder prefers an override set under a mutex, then Qt's
 * application folder, then the path the executable's /proc link resolves to, then the current
 * folder. ResolveStoredName checks a name with IsSafeStoredName before joining it to a base
 * folder.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace pw {

namespace {

QMutex programFolderLock;
QString programFolderOverride;

QString WithTrailingSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString ProgramFolder()
{
    {
        QMutexLocker lock(&programFolderLock);
        // The override is returned as stored, already absolute and ending in '/'.
        if (!programFolderOverride.isEmpty())
            return programFolderOverride;
    }
    QString folder;
    // Without an application object, /proc/self/exe is resolved and its last component dropped:
    // "/opt/app/bin/tool" gives "/opt/app/bin".
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    if (folder.isEmpty())
        folder = QDir::currentPath();
    return WithTrailingSlash(QDir::cleanPath(folder));
}

void SetProgramFolder(const QString& folder)
{
    QMutexLocker lock(&programFolderLock);
    // An empty folder clears the override, so ProgramFolder works the folder out again.
    programFolderOverride = folder.isEmpty() ? QString() : WithTrailingSlash(QDir(folder).absolutePath());
}

QString StoredNameToNative(const QString& storedName)
{
    QString native = storedName;
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return native;
}

QString NativeToStoredName(const QString& nativeName)
{
    QString stored = nativeName;
    stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return stored;
}

bool IsSafeStoredName(const QString& storedName)
{
    if (storedName.isEmpty() || storedName.contains(QChar(0)))
        return false;
    const QString native = StoredNameToNative(storedName);
    if (native.startsWith(QLatin1Char('/')))
        return false;
    // "C:", "C:foo" and any other drive or stream notation.
    if (native.contains(QLatin1Char(':')))
        return false;
    // Only whole components are compared: "a..b\c" passes, "a\..\c" does not.
    const auto parts = native.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

QString ResolveStoredName(const QString& baseFolder, const QString& storedName)
{
    if (!IsSafeStoredName(storedName))
        throw UnsafeNameError("Refused stored name that leaves its folder: " + storedName.toStdString());
    return WithTrailingSlash(baseFolder) + StoredNameToNative(storedName);
}

} // namespace pw
