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

QString withoutSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder.chopped(1) : folder;
}

void copyOver(const QString& source, const QString& target)
{
    if (!QFileInfo(source).isFile())
        return;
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
    const QString folder = withoutSeparator(GetWorkFolder(true));
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        LogInfo(QStringLiteral("The work folder is a symbolic link; only the link is removed: ") + folder);
        return QFile::remove(folder);
    }
    if (!info.exists())
        return true;
    if (!QFileInfo(folder + QLatin1Char('/') + WorkFolderMarkerName()).isFile()) {
        LogInfo(QStringLiteral("The folder was not made by this program and is kept: ") + folder);
        return false;
    }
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
    for (const QString& folder :
         {GetFilesFolder(true), GetJsFolder(true), res, res + QStringLiteral("downloads/"),
          res + QStringLiteral("navbar/"), res + QStringLiteral("navbtn/"), res + QStringLiteral("other/"),
          res + QStringLiteral("pages/"), res + QStringLiteral("sounds/")})
        if (!QFileInfo(folder).isDir())
            dir.mkdir(folder);
}

void CopyResourceFolders()
{
    copyOver(GetFrameworkSourceFile(true), GetFrameworkFile(true));
    copyOver(GetBookSourceFile(true), GetBookFile(true));
    copyOver(GetIndexHtmlSourceFile(true), GetIndexHtmlFile(true));
    copyOver(GetExpressInstallSourceFile(true), GetExpressInstallFile(true));
    copyOver(GetSwfAddressSourceFile(true), GetSwfAddressFile(true));
    copyOver(GetSwfObjectSourceFile(true), GetSwfObjectFile(true));
    copyOver(GetInputImageSourceFile(true), GetInputImageFile(true));
}

void CopyVideoSkin()
{
    copyOver(GetVideoSkinSourceFolder(true) + QStringLiteral("videoskin.swf"),
             GetVideoSkinFolder(true) + QStringLiteral("videoskin.swf"));
}

QString InstallDefaultLayout()
{
    copyOver(GetLayoutFolder(QStringLiteral("layout1"), true) + QStringLiteral("toolbar.swf"),
             GetToolbarFolder(true) + QStringLiteral("toolbar.swf"));
    return GetLayoutFolder(QStringLiteral("layout1"), false) + QStringLiteral("toolbar.swf");
}

} // namespace pw
