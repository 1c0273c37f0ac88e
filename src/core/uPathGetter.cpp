/*
 * Builds every installation and work-tree path from a fixed backslash name and one of three roots:
 * the program folder, its "Temp/" work folder and "Temp/files/". Unrooted getters return the
 * stored backslash form as it is; rooted ones prefix the root and pass the fixed parts through
 * StoredNameToNative. The program folder is recorded under a mutex at start-up and read on every
 * call, with ProgramFolder() as the fallback while nothing is recorded. The remaining helpers
 * convert between the backslash form and the slash form of the player configuration.
 */
#include "core/uPathGetter.h"

#include "core/FileUtils.h"
#include "platform/Paths.h"

#include <QMutex>
#include <QMutexLocker>

namespace pw {

namespace {

// Guards recordedProgramFolder only; ProgramFolder() itself is called outside the lock.
QMutex folderLock;
QString recordedProgramFolder;

QString CurrentProgramFolder()
{
    {
        // The lock lives in its own block so it is released before the fallback call below.
        QMutexLocker lock(&folderLock);
        if (!recordedProgramFolder.isEmpty())
            return recordedProgramFolder;
    }
    return ProgramFolder();
}

enum class Root { Program, Work, Files };

QString RootFolder(Root root)
{
    switch (root) {
    case Root::Program:
        return CurrentProgramFolder();
    case Root::Work:
        // The work roots add forward-slash suffixes to the program folder, e.g. folder +
        // "Temp/files/" for Root::Files.
        return CurrentProgramFolder() + QStringLiteral("Temp/");
    case Root::Files:
        return CurrentProgramFolder() + QStringLiteral("Temp/files/");
    }
    // Reached only for a value outside the three enumerators.
    return CurrentProgramFolder();
}

// fixed is a stored name ("res\layout\"); name and tail follow it unchanged
// (name as given, tail as a stored name again).
QString LayoutPath(Root root, bool rooted, const char* fixed, const QString& name = QString(), const char* tail = "")
{
    const QString head = QString::fromLatin1(fixed);
    const QString end = QString::fromLatin1(tail);
    // Unrooted gives the stored form as it is, e.g. GetLayoutFolder("Blue", false) gives
    // "res\layout\Blue\".
    if (!rooted)
        return head + name + end;
    // Only head and tail pass through StoredNameToNative; name goes in unchanged, so a name
    // holding a backslash keeps it.
    return RootFolder(root) + StoredNameToNative(head) + name + StoredNameToNative(end);
}

} // namespace

// ProgramFolder() is read before the lock is taken, so the mutex is held only for the assignment.
void uPathGetterInitialization()
{
    const QString folder = ProgramFolder();
    QMutexLocker lock(&folderLock);
    recordedProgramFolder = folder;
}

void uPathGetterFinalization()
{
    QMutexLocker lock(&folderLock);
    recordedProgramFolder.clear();
}

// Each use defines one getter that passes its fixed stored name to LayoutPath with no name or
// tail.
#define PW_PATH_GETTER(getter, root, value)                                                                            \
    QString getter(bool rooted)                                                                                        \
    {                                                                                                                  \
        return LayoutPath(Root::root, rooted, value);                                                                  \
    }

PW_PATH_GETTER(GetLayoutsFolder, Program, "res\\layout\\")
PW_PATH_GETTER(GetPreloadersFolder, Program, "res\\preloader\\")
PW_PATH_GETTER(GetVideoSkinSourceFolder, Program, "res\\other\\")
PW_PATH_GETTER(GetNavBarsFolder, Program, "res\\navbar\\")
PW_PATH_GETTER(GetNavButtonSetsFolder, Program, "res\\navbtn\\")
PW_PATH_GETTER(GetTemplatesFolder, Program, "res\\templates\\")
PW_PATH_GETTER(GetElementsFolder, Program, "res\\elements\\")
PW_PATH_GETTER(GetEffectsFolder, Program, "res\\effect\\")
PW_PATH_GETTER(GetThumbStylesFolder, Program, "res\\thumbstyle\\")
PW_PATH_GETTER(GetCustomThemeImageFile, Program, "res\\other\\custom.jpg")
PW_PATH_GETTER(GetFrameworkSourceFile, Program, "res\\files\\framework.swf")
PW_PATH_GETTER(GetBookSourceFile, Program, "res\\files\\book.swf")
PW_PATH_GETTER(GetPageEditorTemplateFile, Program, "res\\other\\PageEditor.swf")
PW_PATH_GETTER(GetMagSourceFile, Program, "res\\other\\mag.swf")
PW_PATH_GETTER(GetProgramIconFile, Program, "skin\\en\\ico\\pgw.ico")
PW_PATH_GETTER(GetInputImageSourceFile, Program, "res\\other\\input.png")
PW_PATH_GETTER(GetIndexHtmlSourceFile, Program, "res\\files\\index.html")
PW_PATH_GETTER(GetExpressInstallSourceFile, Program, "res\\files\\js\\expressInstall.swf")
PW_PATH_GETTER(GetSwfAddressSourceFile, Program, "res\\files\\js\\swfaddress.js")
PW_PATH_GETTER(GetSwfObjectSourceFile, Program, "res\\files\\js\\swfobject.js")
PW_PATH_GETTER(GetReaderScriptSourceFile, Program, "res\\files\\js\\reader.js")
PW_PATH_GETTER(GetAppBundleSourceFolder, Program, "res\\files\\pagewright.app\\")

PW_PATH_GETTER(GetIndexHtmlFile, Work, "index.html")
PW_PATH_GETTER(GetPageEditorFile, Work, "PageEditor.swf")
PW_PATH_GETTER(GetPageEditorSingleFile, Work, "PageEditor_single.swf")
PW_PATH_GETTER(GetFrameworkFile, Work, "files\\framework.swf")
PW_PATH_GETTER(GetBookFile, Work, "files\\book.swf")

PW_PATH_GETTER(GetResFolder, Files, "res\\")
PW_PATH_GETTER(GetPagesFolder, Files, "res\\pages\\")
PW_PATH_GETTER(GetDownloadsFolder, Files, "res\\downloads\\")
PW_PATH_GETTER(GetSoundsFolder, Files, "res\\sounds\\")
PW_PATH_GETTER(GetNavBarFolder, Files, "res\\navbar\\")
PW_PATH_GETTER(GetWorkNavBarInfoFile, Files, "res\\navbar\\info.ini")
PW_PATH_GETTER(GetNavButtonFolder, Files, "res\\navbtn\\")
PW_PATH_GETTER(GetWorkNavButtonInfoFile, Files, "res\\navbtn\\info.ini")
PW_PATH_GETTER(GetToolbarFolder, Files, "res\\other\\")
PW_PATH_GETTER(GetVideoSkinFolder, Files, "res\\other\\")
PW_PATH_GETTER(GetLogoFolder, Files, "res\\other\\")
PW_PATH_GETTER(GetBackgroundFolder, Files, "res\\other\\")
PW_PATH_GETTER(GetPlayerMoviesFolder, Files, "res\\other\\")
PW_PATH_GETTER(GetMagFile, Files, "res\\other\\mag.swf")
PW_PATH_GETTER(GetInputImageFile, Files, "res\\other\\input.png")
PW_PATH_GETTER(GetTocFolder, Files, "res\\other\\")
PW_PATH_GETTER(GetTocFile, Files, "res\\other\\toc.xml")
PW_PATH_GETTER(GetSearchFolder, Files, "res\\other\\")
PW_PATH_GETTER(GetSearchFile, Files, "res\\other\\search.txt")
PW_PATH_GETTER(GetJsFolder, Files, "js\\")
PW_PATH_GETTER(GetExpressInstallFile, Files, "js\\expressInstall.swf")
PW_PATH_GETTER(GetSwfAddressFile, Files, "js\\swfaddress.js")
PW_PATH_GETTER(GetSwfObjectFile, Files, "js\\swfobject.js")
PW_PATH_GETTER(GetReaderScriptFile, Files, "js\\reader.js")

#undef PW_PATH_GETTER

QString GetLayoutFolder(const QString& name, bool rooted)
{
    return LayoutPath(Root::Program, rooted, "res\\layout\\", name, "\\");
}

QString GetTemplateFolder(const QString& name, bool rooted)
{
    return LayoutPath(Root::Program, rooted, "res\\templates\\", name, "\\");
}

QString GetNavBarInfoFile(const QString& set, bool rooted)
{
    return LayoutPath(Root::Program, rooted, "res\\navbar\\", set, "\\info.ini");
}

QString GetNavButtonInfoFile(const QString& set, bool rooted)
{
    return LayoutPath(Root::Program, rooted, "res\\navbtn\\", set, "\\info.ini");
}

QString GetWorkFolder(bool rooted)
{
    // Unrooted, the work folder is the fixed text "Temp\"; rooted, it is the root itself with no
    // StoredNameToNative step.
    return rooted ? RootFolder(Root::Work) : QStringLiteral("Temp\\");
}

QString GetFilesFolder(bool rooted)
{
    // Unrooted gives a lone backslash rather than "files\"; rooted gives program folder +
    // "Temp/files/".
    return rooted ? RootFolder(Root::Files) : QStringLiteral("\\");
}

QString GetFilesFolderOf(const QString& baseFolder)
{
    // A slash is added only when the base does not end with one: "" gives "files/", "/b/" and "/b"
    // both give "/b/files/".
    if (baseFolder.isEmpty() || baseFolder.endsWith(QLatin1Char('/')))
        return baseFolder + QStringLiteral("files/");
    return baseFolder + QStringLiteral("/files/");
}

QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText)
{
    // An empty oldText returns text as it is instead of calling replace with an empty search text.
    if (oldText.isEmpty())
        return text;
    QString result = text;
    return result.replace(oldText, newText, Qt::CaseSensitive);
}

bool HasDrive(const QString& path)
{
    return PathHasDrive(path);
}

QString ToURLPath(const QString& path)
{
    // Absolute paths pass through unchanged; a relative "res\pages\p1.swf" becomes
    // "res/pages/p1.swf".
    return HasDrive(path) ? path : ReplaceAll(path, QStringLiteral("\\"), QStringLiteral("/"));
}

QString ToBackslashPath(const QString& path)
{
    // Applied to every path, absolute ones included, unlike ToURLPath.
    return ReplaceAll(path, QStringLiteral("/"), QStringLiteral("\\"));
}

} // namespace pw
