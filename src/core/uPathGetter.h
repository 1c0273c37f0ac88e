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
QString GetLayoutsFolder(bool Rooted);
QString GetLayoutFolder(const QString& name, bool Rooted);
QString GetPreloadersFolder(bool Rooted);
QString GetVideoSkinSourceFolder(bool Rooted);
QString GetNavBarsFolder(bool Rooted);
QString GetNavButtonSetsFolder(bool Rooted);
QString GetTemplatesFolder(bool Rooted);
QString GetTemplateFolder(const QString& name, bool Rooted);
QString GetElementsFolder(bool Rooted);
QString GetEffectsFolder(bool Rooted);
QString GetThumbStylesFolder(bool Rooted);
QString GetCustomThemeImageFile(bool Rooted);
QString GetFrameworkSourceFile(bool Rooted);
QString GetBookSourceFile(bool Rooted);
QString GetPageEditorTemplateFile(bool Rooted);
QString GetNavBarInfoFile(const QString& set, bool Rooted);
QString GetNavButtonInfoFile(const QString& set, bool Rooted);
QString GetMagSourceFile(bool Rooted);
QString GetProgramIconFile(bool Rooted);
QString GetInputImageSourceFile(bool Rooted);
QString GetIndexHtmlSourceFile(bool Rooted);
QString GetExpressInstallSourceFile(bool Rooted);
QString GetSwfAddressSourceFile(bool Rooted);
QString GetSwfObjectSourceFile(bool Rooted);
// The reader page's script, which opens a published book in a browser.
QString GetReaderScriptSourceFile(bool Rooted);
QString GetAppBundleSourceFolder(bool Rooted);

// ---- The work folder itself (rooted at program folder + "Temp/") -----------
QString GetWorkFolder(bool Rooted);
QString GetIndexHtmlFile(bool Rooted);
QString GetPageEditorFile(bool Rooted);
QString GetPageEditorSingleFile(bool Rooted);
QString GetFrameworkFile(bool Rooted);
QString GetBookFile(bool Rooted);

// ---- The book's files (rooted at program folder + "Temp/files/") -----------
QString GetFilesFolder(bool Rooted);
QString GetResFolder(bool Rooted);
QString GetPagesFolder(bool Rooted);
QString GetDownloadsFolder(bool Rooted);
QString GetSoundsFolder(bool Rooted);
QString GetNavBarFolder(bool Rooted);
QString GetWorkNavBarInfoFile(bool Rooted);
QString GetNavButtonFolder(bool Rooted);
QString GetWorkNavButtonInfoFile(bool Rooted);
QString GetToolbarFolder(bool Rooted);
QString GetVideoSkinFolder(bool Rooted);
QString GetLogoFolder(bool Rooted);
QString GetBackgroundFolder(bool Rooted);
QString GetPlayerMoviesFolder(bool Rooted);
QString GetMagFile(bool Rooted);
QString GetInputImageFile(bool Rooted);
QString GetTocFolder(bool Rooted);
QString GetTocFile(bool Rooted);
QString GetSearchFolder(bool Rooted);
QString GetSearchFile(bool Rooted);
QString GetJsFolder(bool Rooted);
QString GetExpressInstallFile(bool Rooted);
QString GetSwfAddressFile(bool Rooted);
QString GetSwfObjectFile(bool Rooted);
QString GetReaderScriptFile(bool Rooted);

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
