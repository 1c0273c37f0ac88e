#pragma once

#include <QString>

namespace pw {

// Every folder and file of the installation and of the work tree has one
// getter here. Rooted false gives the relative name as the book and the
// player configuration store it, with backslashes ("res\pages\"); Rooted
// true gives the native absolute path ("/opt/pw/Temp/files/res/pages/").
// Folder values end with a separator. Names are inserted unchanged.

// Records the program folder at start-up; cleared at shutdown. Before the
// first call the getters use ProgramFolder() as it is at the moment.
void uPathGetterInitialization();
void uPathGetterFinalization();

// ---- Program resources (rooted at the program folder) ----------------------
QString GetLayoutsFolder(bool rooted);
QString GetLayoutFolder(const QString& name, bool rooted);
QString GetPreloadersFolder(bool rooted);
QString GetVideoSkinSourceFolder(bool rooted);
QString GetNavBarsFolder(bool rooted);
QString GetNavButtonSetsFolder(bool rooted);
QString GetTemplatesFolder(bool rooted);
QString GetTemplateFolder(const QString& name, bool rooted);
QString GetElementsFolder(bool rooted);
QString GetEffectsFolder(bool rooted);
QString GetThumbStylesFolder(bool rooted);
QString GetCustomThemeImageFile(bool rooted);
QString GetFrameworkSourceFile(bool rooted);
QString GetBookSourceFile(bool rooted);
QString GetPageEditorTemplateFile(bool rooted);
QString GetNavBarInfoFile(const QString& set, bool rooted);
QString GetNavButtonInfoFile(const QString& set, bool rooted);
QString GetMagSourceFile(bool rooted);
QString GetProgramIconFile(bool rooted);
QString GetInputImageSourceFile(bool rooted);
QString GetIndexHtmlSourceFile(bool rooted);
QString GetExpressInstallSourceFile(bool rooted);
QString GetSwfAddressSourceFile(bool rooted);
QString GetSwfObjectSourceFile(bool rooted);
// The reader page's script, which opens a published book in a browser.
QString GetReaderScriptSourceFile(bool rooted);
QString GetAppBundleSourceFolder(bool rooted);

// ---- The work folder itself (rooted at program folder + "Temp/") -----------
QString GetWorkFolder(bool rooted);
QString GetIndexHtmlFile(bool rooted);
QString GetPageEditorFile(bool rooted);
QString GetPageEditorSingleFile(bool rooted);
QString GetFrameworkFile(bool rooted);
QString GetBookFile(bool rooted);

// ---- The book's files (rooted at program folder + "Temp/files/") -----------
QString GetFilesFolder(bool rooted);
QString GetResFolder(bool rooted);
QString GetPagesFolder(bool rooted);
QString GetDownloadsFolder(bool rooted);
QString GetSoundsFolder(bool rooted);
QString GetNavBarFolder(bool rooted);
QString GetWorkNavBarInfoFile(bool rooted);
QString GetNavButtonFolder(bool rooted);
QString GetWorkNavButtonInfoFile(bool rooted);
QString GetToolbarFolder(bool rooted);
QString GetVideoSkinFolder(bool rooted);
QString GetLogoFolder(bool rooted);
QString GetBackgroundFolder(bool rooted);
QString GetPlayerMoviesFolder(bool rooted);
QString GetMagFile(bool rooted);
QString GetInputImageFile(bool rooted);
QString GetTocFolder(bool rooted);
QString GetTocFile(bool rooted);
QString GetSearchFolder(bool rooted);
QString GetSearchFile(bool rooted);
QString GetJsFolder(bool rooted);
QString GetExpressInstallFile(bool rooted);
QString GetSwfAddressFile(bool rooted);
QString GetSwfObjectFile(bool rooted);
QString GetReaderScriptFile(bool rooted);

// base + "files/": the files folder of another copy of the book tree.
QString GetFilesFolderOf(const QString& baseFolder);

// Every occurrence of oldText replaced, letter case counting.
QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText);
// True for an absolute path (see PathHasDrive).
bool HasDrive(const QString& path);
// For the player configuration: '\' becomes '/' unless the path is
// absolute.
QString ToURLPath(const QString& path);
// Back from the player configuration: '/' becomes '\'.
QString ToBackslashPath(const QString& path);

} // namespace pw
