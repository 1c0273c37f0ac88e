/*
 * Creates, fills and deletes the program's work folder tree, taking every location from the path
 * getters. CreateTempFolders makes the folders that the copy functions write into, so it comes
 * before them. DeleteWorkFolder removes the tree only when the marker file written at creation is
 * present.
 */
#include "app/WorkFolder.h"

#include "core/FileUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pw {

namespace {

QString WithoutSeparator(const QString& folder)
{
    // Drops one trailing slash so QFileInfo examines the folder entry itself; for example,
    // "…/Temp/" becomes "…/Temp".
    return folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}

void CopyOver(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile())
        return;
    // QFile::copy does not overwrite, so the old target is removed first. A source that is not a
    // file leaves the target untouched.
    QFile::remove(target);
    QFile::copy(source, target);
}

} // namespace

QString WorkFolderMarkerName()
{
    return QStringLiteral(".pagewright-work");
}

bool DeleteWorkFolder()
{
    const QString folder = WithoutSeparator(GetWorkFolder(true));
    const QFileInfo info(folder);
    // A link is removed as a link before any existence or marker check, so the tree it points to
    // is never walked.
    if (info.isSymLink()) {
        LogInfo(QStringLiteral("The work folder is a symbolic link; only the link is removed: ") + folder);
        return QFile::remove(folder);
    }
    // A missing folder counts as success.
    if (!info.exists())
        return true;
    if (!QFileInfo(folder + QLatin1Char('/') + WorkFolderMarkerName()).isFile()) {
        LogInfo(QStringLiteral("The folder was not made by this program and is kept: ") + folder);
        return false;
    }
    // DeleteFolderTree gets the path with its slash restored.
    return DeleteFolderTree(folder + QLatin1Char('/'));
}

void CreateTempFolders()
{
    QDir dir;
    const QString work = GetWorkFolder(true);
    if (!QFileInfo(work).isDir()) {
        if (!dir.mkdir(work))
            LogInfo(QStringLiteral("Failed to create temp folder"));
        else
            QFile(work + WorkFolderMarkerName()).open(QIODevice::WriteOnly);
    }
    const QString res = GetResFolder(true);
    // res precedes its subfolders because mkdir makes only one level.
    for (const QString& folder :
         {GetFilesFolder(true), GetJsFolder(true), res, res + QStringLiteral("downloads/"),
          res + QStringLiteral("navbar/"), res + QStringLiteral("navbtn/"), res + QStringLiteral("other/"),
          res + QStringLiteral("pages/"), res + QStringLiteral("sounds/")})
        if (!QFileInfo(folder).isDir())
            dir.mkdir(folder);
}

void CopyResourceFolders()
{
    CopyOver(GetFrameworkSourceFile(true), GetFrameworkFile(true));
    CopyOver(GetBookSourceFile(true), GetBookFile(true));
    CopyOver(GetIndexHtmlSourceFile(true), GetIndexHtmlFile(true));
    CopyOver(GetExpressInstallSourceFile(true), GetExpressInstallFile(true));
    CopyOver(GetSwfAddressSourceFile(true), GetSwfAddressFile(true));
    CopyOver(GetSwfObjectSourceFile(true), GetSwfObjectFile(true));
    CopyOver(GetInputImageSourceFile(true), GetInputImageFile(true));
}

void CopyVideoSkin()
{
    CopyOver(GetVideoSkinSourceFolder(true) + QStringLiteral("videoskin.swf"),
             GetVideoSkinFolder(true) + QStringLiteral("videoskin.swf"));
}

QString InstallDefaultLayout()
{
    CopyOver(GetLayoutFolder(QStringLiteral("layout1"), true) + QStringLiteral("toolbar.swf"),
             GetToolbarFolder(true) + QStringLiteral("toolbar.swf"));
    // The copy reads from layout1's folder in its true form, but the returned name uses the false
    // form that the project stores.
    return GetLayoutFolder(QStringLiteral("layout1"), false) + QStringLiteral("toolbar.swf");
}

} // namespace pw
