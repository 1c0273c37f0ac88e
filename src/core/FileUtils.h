#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace pw {

// Paths here are native: '/' separators, folders with a trailing '/'.

// ---- Folders and files ----------------------------------------------------

// Deletes a folder with everything in it. A missing folder gives true;
// false when anything could not be deleted. Symbolic links are removed as
// links, never followed (a link given as the folder removes only the link).
bool DeleteFolderTree(const QString& folder);

// Copies everything below source into target, creating target and its
// parents and overwriting files. Symbolic links are copied as links, never
// followed. Works on absolute paths and leaves the current folder alone.
// False when the source is no folder, the target lies inside the source, or
// anything could not be copied (the rest is still copied).
bool CopyFolderTree(const QString& source, const QString& target);

// Appends the files of folder whose extension is in extensions (items split
// at ',', ';' or '|', with or without the dot, matched ignoring case), one
// extension after the other, each run sorted by name ignoring case. Names
// beginning with '.' are skipped. fullPaths: folder + name, else the name.
void ListFilesByExt(const QString& folder, const QString& extensions, QStringList& list, bool fullPaths);

// True when the folder holds no entry whose name does not begin with '.'.
bool IsFolderEmpty(const QString& folder);

// When the folder exists, the list becomes the names of its sub-folders
// except ".svn", sorted by name ignoring case; otherwise it is left alone.
void ListSubFolders(const QString& folder, QStringList& list);

// Sorts names ignoring case, ties by exact text, so that the first item of
// a listing is the same on every machine.
void SortNamesIgnoringCase(QStringList& names);

// The folder above: "/out/book/" and "/out/book" both give "/out/".
QString ParentFolder(const QString& path);

// True for an absolute path: "/...", a drive ("C:") or a network share
// ("\\server", "//server").
bool PathHasDrive(const QString& path);

// text without prefix when text begins with it (letter case counts);
// otherwise text unchanged.
QString StripPrefix(const QString& text, const QString& prefix);

// ---- User and system folders (each with a trailing '/') -------------------

// The user folder for a Windows shell-folder value name: "My Pictures",
// "My Music", "My Video", "Personal" (documents), "Desktop"; empty for any
// other name.
QString ReadShellFolder(const QString& valueName);
QString GetMyPicturesFolder();
QString GetMyMusicFolder();
QString GetPersonalFolder();
// The system's shared library folder. The Flash Player trust file does not
// live below it here: see GetFlashPlayerTrustFolder.
QString GetSystemDir();
QString GetTempDir();

// ~/.macromedia/Flash_Player/#Security/FlashPlayerTrust/ and the program's
// trust file "morvane.cfg" in it.
QString GetFlashPlayerTrustFolder();
QString GetFlashPlayerTrustFile();

// ---- Shell ----------------------------------------------------------------

// Told, later and from the event loop, when the desktop could not open a
// file, folder or address: a sentence for the author that names it and,
// for a file, the folder it is in. It may come after the caller is gone.
using TOpenNotice = std::function<void(const QString& text)>;

// Opens a file or folder with the desktop's file manager or default
// program; with select, the folder that holds the item is opened.
bool OpenInExplorer(const QString& path, bool select, TOpenNotice failed = {});
// Opens a folder or file with its default program.
bool OpenFolder(const QString& folder, TOpenNotice failed = {});
// The default web browser's program, empty when the desktop does not say.
QString GetDefaultBrowserPath();
// Opens an http, https or mailto address or an existing local file with
// the desktop's default program; anything else is refused (false, and
// failed says why).
bool OpenURL(const QString& url, TOpenNotice failed = {});
// "The file "<path>" could not be opened: <why>. It is in "<folder>"."; a
// folder (a path ending in '/' or naming one) or an address is named alone.
QString OpenFailureText(const QString& item, const QString& why);

// ---- INI files (Windows rules, see TIniFile) -------------------------------

QString IniReadString(const QString& fileName, const QString& section, const QString& key, const QString& defaultValue);
bool IniReadBool(const QString& fileName, const QString& section, const QString& key, bool defaultValue);
int IniReadInteger(const QString& fileName, const QString& section, const QString& key, int defaultValue);
// Writes by the value's kind: integers in decimal, floating point as
// FloatToGeneralText with the locale's decimal separator, booleans as
// "True"/"False",
// anything else as its text. Creates the file when missing; raises
// CoreError when it cannot be written.
bool IniWriteValue(const QString& fileName, const QString& section, const QString& key, const QVariant& value);

// ---- Autorun and trust files ------------------------------------------------

// Writes "ico.ico" (a copy of iconFile, or the program's own icon when that
// file is missing) and "autorun.inf" into folder. Raises CoreError when
// "autorun.inf" cannot be written.
void WriteAutorunFiles(const QString& folder, const QString& programFile, const QString& iconFile);

// Executables carry no icons here: saves the icon shipped beside the
// program (GetProgramIconFile) as iconFile. False when there is none.
bool ExtractExeIcon(const QString& programFile, const QString& iconFile);

// Adds the folder above path to a Flash Player trust file, unless a line
// already names it or a folder above it (whole path components, letter
// case counting as the file system here counts it). A missing file is created with its folders. Lines end in CR LF.
// Raises CoreError when the file cannot be written.
void AddToFlashPlayerTrust(const QString& trustFile, const QString& path);

} // namespace pw
