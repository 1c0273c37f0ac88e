/*
 * Folder and file helpers for the core library: recursive delete and copy built on
 * std::filesystem, with links treated as links, and sorted listings through QDir. It also covers
 * user-folder lookups, handing files, folders and addresses to the desktop with a failure
 * sentence, thin INI wrappers over TIniFile, and writers for autorun and trust files. The
 * filesystem helpers turn Qt paths into fs::path through QFile::encodeName and report failure by
 * return value, going on with the remaining entries after an error. The file writers go through
 * QSaveFile and raise CoreError when the save fails. Failures to open reach the caller's
 * TOpenNotice only after they are logged.
 */
#include "core/FileUtils.h"

#include "core/CoreError.h"
#include "core/IniFile.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "platform/Shell.h"
#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace pw {

namespace {

fs::path ToPath(const QString& path)
{
    // QFile::encodeName gives the file system's local 8-bit form of the name, so std::filesystem
    // sees the same bytes Qt would use for it.
    return fs::path(QFile::encodeName(path).toStdString());
}

// Without trailing separators, so that a link named with a trailing '/'
// is seen as the link and not as its target.
QString WithoutTrailingSlash(QString path)
{
    // The size check keeps a lone "/" as it is, while "/a/b//" becomes "/a/b".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString WithTrailingSlash(const QString& folder)
{
    // An empty folder stays empty rather than becoming "/", which would name the root.
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The entries of a folder, read before anything changes in it.
bool ListEntries(const fs::path& folder, std::vector<fs::directory_entry>& entries)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return false;
    // An error while stepping makes the result false, but the entries already pushed stay in the
    // vector and the callers still work through them.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return false;
        entries.push_back(*it);
    }
    return !error;
}

bool DeleteTree(const fs::path& folder)
{
    std::error_code error;
    // The folder must be writable for its entries to go, as a read-only
    // attribute would be cleared.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    std::vector<fs::directory_entry> entries;
    bool ok = ListEntries(folder, entries);
    for (const fs::directory_entry& entry : entries) {
        // symlink_status, so a link to a folder counts as a link and fs::remove below deletes the
        // link instead of descending into its target.
        const fs::file_status status = entry.symlink_status(error);
        if (!error && fs::is_directory(status)) {
            // The folder is emptied before the loop's end removes it; putting the call before &&
            // ok makes the recursion run even after an earlier failure.
            ok = DeleteTree(entry.path()) && ok;
            continue;
        }
        // fs::remove returns false without an error when the entry is already gone, and that also
        // counts as not deleted here.
        if (!fs::remove(entry.path(), error) || error)
            ok = false;
    }
    // The folder itself goes last; fs::remove deletes only an empty folder, so this fails whenever
    // any entry above stayed behind.
    if (!fs::remove(folder, error) || error)
        ok = false;
    return ok;
}

// Makes room for a copy: an existing link or file at target goes, so that
// nothing is written through a link.
bool ClearTarget(const fs::path& target)
{
    std::error_code error;
    // The link at target is inspected itself, not what it points to.
    const fs::file_status status = fs::symlink_status(target, error);
    // A target that cannot be inspected or does not exist counts as clear, and the copy that
    // follows reports its own error.
    if (error || !fs::exists(status))
        return true;
    // A real folder at target is never removed here, and the caller counts that entry as failed.
    if (fs::is_directory(status))
        return false;
    return fs::remove(target, error) && !error;
}

bool CopyTree(const fs::path& source, const fs::path& target)
{
    std::vector<fs::directory_entry> entries;
    bool ok = ListEntries(source, entries);
    std::error_code error;
    for (const fs::directory_entry& entry : entries) {
        // Each entry keeps its file name under target: source/b.txt copied into /t gives /t/b.txt,
        // and sub-folders recurse with to as their target.
        const fs::path to = target / entry.path().filename();
        const fs::file_status status = entry.symlink_status(error);
        if (error) {
            ok = false;
            continue;
        }
        if (fs::is_directory(status)) {
            const fs::file_status existing = fs::symlink_status(to, error);
            // A file or link sitting where a folder is to go is removed first; a folder already
            // there is kept, so the copied files merge into it.
            if (fs::exists(existing) && !fs::is_directory(existing) && !ClearTarget(to)) {
                ok = false;
                continue;
            }
            // create_directory sets no error when the folder already exists, which is what lets an
            // existing folder be merged into.
            fs::create_directory(to, error);
            if (error) {
                ok = false;
                continue;
            }
            // The recursion runs even after earlier failures, so the rest of the tree is still
            // copied.
            ok = CopyTree(entry.path(), to) && ok;
        } else if (fs::is_symlink(status)) {
            if (!ClearTarget(to)) {
                ok = false;
                continue;
            }
            // copy_symlink recreates the link with the same target text, so a relative link stays
            // relative in the copy.
            fs::copy_symlink(entry.path(), to, error);
            ok = ok && !error;
        } else if (fs::is_regular_file(status)) {
            if (!ClearTarget(to)) {
                ok = false;
                continue;
            }
            // ClearTarget has removed any link at to, so copy_file writes a new file rather than
            // writing through a link.
            fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, error);
            ok = ok && !error;
        } else {
            // Pipes, sockets and devices are not copied.
            ok = false;
        }
    }
    return ok;
}

bool IsSameOrBelow(const fs::path& inner, const fs::path& outer)
{
    auto innerIt = inner.begin();
    // Compares component by component. Empty components of outer, such as the one a trailing
    // separator yields, are skipped, so "/a/b/" covers "/a/b/c" while "/a/bc" does not lie below
    // "/a/b".
    for (auto outerIt = outer.begin(); outerIt != outer.end(); ++outerIt, ++innerIt) {
        if (outerIt->empty())
            continue;
        if (innerIt == inner.end() || *innerIt != *outerIt)
            return false;
    }
    return true;
}

QStringList PathComponents(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// True when folder names the same folder as entry or one above it.
bool CoversFolder(const QString& folder, const QString& entry)
{
    // Splitting drops empty parts, so "/a//b/" and "/a/b" compare equal. Whole components are
    // compared with letter case counting, so "/a/b" covers "/a/b/c/" but not "/a/bc/".
    const QStringList outer = PathComponents(folder);
    const QStringList inner = PathComponents(entry);
    if (outer.size() > inner.size())
        return false;
    for (qsizetype i = 0; i < outer.size(); ++i)
        if (outer.at(i) != inner.at(i))
            return false;
    return true;
}

QString UserFolderWithSlash(TUserFolder which)
{
    return WithTrailingSlash(UserFolder(which));
}

} // namespace

bool DeleteFolderTree(const QString& folder)
{
    // An empty name deletes nothing and counts as success.
    if (folder.isEmpty())
        return true;
    const fs::path path = ToPath(WithoutTrailingSlash(folder));
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    // A link is never followed. When it points at a folder, only the link is removed; a link to a
    // file or a dangling link is left where it is and still gives true.
    if (fs::is_symlink(status)) {
        if (!fs::is_directory(fs::status(path, error)))
            return true;
        return fs::remove(path, error) && !error;
    }
    // A regular file is left alone and counts as done, as does a path that does not exist.
    if (!fs::is_directory(status))
        return true;
    return DeleteTree(path);
}

bool CopyFolderTree(const QString& source, const QString& target)
{
    if (source.isEmpty() || target.isEmpty())
        return false;
    std::error_code error;
    // canonical requires the source to exist and resolves its links, so from is the real folder
    // the copy reads.
    const fs::path from = fs::canonical(ToPath(QDir(source).absolutePath()), error);
    if (error || !fs::is_directory(fs::status(from, error)))
        return false;
    // weakly_canonical accepts a target that does not exist yet. With both sides resolved,
    // IsSameOrBelow catches a target inside the source even when it is reached through a link;
    // such a copy would recurse into its own output.
    const fs::path to = fs::weakly_canonical(ToPath(QDir(target).absolutePath()), error);
    if (error || IsSameOrBelow(to, from))
        return false;
    fs::create_directories(to, error);
    if (error || !fs::is_directory(fs::status(to, error)))
        return false;
    return CopyTree(from, to);
}

void SortNamesIgnoringCase(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int byCase = a.compare(b, Qt::CaseInsensitive);
        // Ties after ignoring case fall back to an exact comparison: "b.txt" and "B.txt" sort as
        // "B.txt" then "b.txt", since upper-case code units come first.
        return byCase != 0 ? byCase < 0 : a < b;
    });
}

void ListFilesByExt(const QString& folder, const QString& extensions, QStringList& list, bool fullPaths)
{
    const QString base = WithTrailingSlash(folder);
    QDir dir(base);
    // "jpg; .PNG|gif" gives the items "jpg", " .PNG" and "gif"; each is trimmed below and given a
    // leading dot if it lacks one.
    const QStringList items = extensions.split(QRegularExpression(QStringLiteral("[,;|]")), Qt::SkipEmptyParts);
    for (QString item : items) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        if (!item.startsWith(QLatin1Char('.')))
            item.prepend(QLatin1Char('.'));
        // QDir matches "*.jpg" ignoring case, since no CaseSensitive flag is given. A name that
        // matches two items, as with "jpg,JPG", is appended once for each.
        QStringList names = dir.entryList({QStringLiteral("*") + item}, QDir::Files | QDir::Hidden | QDir::System);
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const QString& name) { return name.startsWith(QLatin1Char('.')); }),
                    names.end());
        SortNamesIgnoringCase(names);
        // list is appended to, never cleared.
        for (const QString& name : names)
            list.append(fullPaths ? base + name : name);
    }
}

bool IsFolderEmpty(const QString& folder)
{
    const QStringList names = QDir(WithTrailingSlash(folder))
                                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // all_of is true on an empty listing, so a folder that does not exist or cannot be read also
    // counts as empty.
    return std::all_of(names.begin(), names.end(),
                       [](const QString& name) { return name.startsWith(QLatin1Char('.')); });
}

void ListSubFolders(const QString& folder, QStringList& list)
{
    const QDir dir(WithTrailingSlash(folder));
    // The check comes before listing, so a missing folder leaves list untouched. An empty name is
    // refused here because QDir would take it as the current folder.
    if (folder.isEmpty() || !dir.exists())
        return;
    // Hidden lets dot-named folders through, which is why ".svn" is then removed by name.
    QStringList names = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral(".svn"));
    SortNamesIgnoringCase(names);
    // The list is replaced, not appended to.
    list = names;
}

QString ParentFolder(const QString& path)
{
    QString trimmed = path;
    // Only one trailing '/' is dropped: "/out/book//" gives "/out/book/".
    if (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    // A path without '/' gives an empty text, e.g. "book". The result keeps its trailing '/', so
    // "/book" gives "/".
    return slash < 0 ? QString() : trimmed.left(slash + 1);
}

bool PathHasDrive(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("\\\\")))
        return true;
    // Only ASCII letters count as drive letters: "C:x" counts as absolute, while "1:x" does not.
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() && path[0].unicode() < 128;
}

QString StripPrefix(const QString& text, const QString& prefix)
{
    return !prefix.isEmpty() && text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString ReadShellFolder(const QString& valueName)
{
    // Value names are compared exactly, letter case counting, so "my pictures" gives an empty
    // text.
    if (valueName == QLatin1String("My Pictures"))
        return UserFolderWithSlash(TUserFolder::Pictures);
    if (valueName == QLatin1String("My Music"))
        return UserFolderWithSlash(TUserFolder::Music);
    if (valueName == QLatin1String("My Video"))
        return UserFolderWithSlash(TUserFolder::Videos);
    if (valueName == QLatin1String("Personal"))
        return UserFolderWithSlash(TUserFolder::Documents);
    if (valueName == QLatin1String("Desktop"))
        return UserFolderWithSlash(TUserFolder::Desktop);
    return QString();
}

QString GetMyPicturesFolder()
{
    return ReadShellFolder(QStringLiteral("My Pictures"));
}

QString GetMyMusicFolder()
{
    return ReadShellFolder(QStringLiteral("My Music"));
}

QString GetPersonalFolder()
{
    return ReadShellFolder(QStringLiteral("Personal"));
}

QString GetSystemDir()
{
    return QStringLiteral("/usr/lib/");
}

QString GetTempDir()
{
    return WithTrailingSlash(QDir::tempPath());
}

QString GetFlashPlayerTrustFolder()
{
    return WithTrailingSlash(HomeFolder()) + QStringLiteral(".macromedia/Flash_Player/#Security/FlashPlayerTrust/");
}

QString GetFlashPlayerTrustFile()
{
    return GetFlashPlayerTrustFolder() + QStringLiteral("morvane.cfg");
}

QString OpenFailureText(const QString& item, const QString& why)
{
    const QUrl url(item);
    // A scheme other than file marks an address. The PathHasDrive check keeps "C:/book", which
    // QUrl reads as the scheme "c", from being named as an address.
    if (!url.scheme().isEmpty() && url.scheme() != QLatin1String("file") && !PathHasDrive(item))
        return QStringLiteral("The address \"%1\" could not be opened: %2.").arg(item, why);
    // A file: URL is turned into its local path, so the sentence names the path and not the URL.
    const QString path = url.scheme() == QLatin1String("file") ? url.toLocalFile() : item;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The folder test uses the path as given, while the text shows the cleaned absolute form:
    // "out/../book/" run from /home/u is shown as "/home/u/book".
    if (path.endsWith(QLatin1Char('/')) || QFileInfo(path).isDir())
        return QStringLiteral("The folder \"%1\" could not be opened: %2.").arg(absolute, why);
    return QStringLiteral("The file \"%1\" could not be opened: %2. It is in \"%3\".")
        .arg(absolute, why, QFileInfo(absolute).absolutePath());
}

namespace {

// Hands item to the desktop; failed hears of it in a sentence that names it.
bool OpenItem(const QUrl& url, const QString& item, TOpenNotice failed)
{
    // Without a listener the desktop is asked plainly. With one, a callback wraps it, so each
    // failure is logged before the listener hears the sentence.
    if (!failed)
        return OpenWithDesktop(url);
    // The item and the listener are captured by value, as the answer may arrive after the caller
    // has returned.
    return OpenWithDesktop(url, [item, failed = std::move(failed)](const QString& why) {
        const QString text = OpenFailureText(item, why);
        LogError(text);
        failed(text);
    });
}

// A refusal is told from the event loop, as the desktop's answers are.
bool Refuse(const QString& item, const QString& why, TOpenNotice failed)
{
    if (!failed)
        return false;
    const QString text = OpenFailureText(item, why);
    LogError(text);
    // A zero timeout on the application object runs the listener on a later pass of the event
    // loop, after the caller has already received false, so a listener never runs inside the call
    // that refused.
    QTimer::singleShot(0, QCoreApplication::instance(), [text, failed = std::move(failed)] { failed(text); });
    return false;
}

} // namespace

bool OpenInExplorer(const QString& path, bool select, TOpenNotice failed)
{
    if (path.isEmpty())
        return false;
    // A relative path is made absolute against the current folder before its parent is taken, so
    // "b.txt" with select opens the current folder.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The file managers behind xdg-open cannot preselect an item, so the
    // folder that holds it is opened.
    const QString shown = select ? ParentFolder(absolute) : absolute;
    return OpenItem(QUrl::fromLocalFile(shown), shown, std::move(failed));
}

bool OpenFolder(const QString& folder, TOpenNotice failed)
{
    if (folder.isEmpty())
        return false;
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    return OpenItem(QUrl::fromLocalFile(absolute), absolute, std::move(failed));
}

QString GetDefaultBrowserPath()
{
    return DesktopEntryProgram(DefaultBrowserDesktopId());
}

bool OpenURL(const QString& url, TOpenNotice failed)
{
    const QString text = url.trimmed();
    // Blank text is refused with a reason and never handed to the desktop.
    if (text.isEmpty())
        return Refuse(text, QStringLiteral("no address is set"), std::move(failed));
    // A parse failure does not end the checks, because the text may still be a local path.
    const QUrl parsed(text, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (parsed.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
        // An http address without a host, such as "http:/book", is refused before the desktop sees
        // it.
        if (parsed.host().isEmpty())
            return Refuse(text, QStringLiteral("it names no server"), std::move(failed));
        return OpenItem(parsed, text, std::move(failed));
    }
    if (parsed.isValid() && scheme == QLatin1String("mailto"))
        return OpenItem(parsed, text, std::move(failed));
    QString localFile;
    if (scheme == QLatin1String("file"))
        localFile = parsed.isValid() ? parsed.toLocalFile() : QString();
    else if (scheme.isEmpty() || !parsed.isValid())
        localFile = text;
    if (localFile.isEmpty())
        return Refuse(text, QStringLiteral("only web and mail addresses and files are opened"), std::move(failed));
    const QFileInfo info(localFile);
    // Folders are refused too, and the reason tells an existing folder apart from a missing path.
    if (!info.isFile())
        return Refuse(localFile,
                      info.exists() ? QStringLiteral("only web and mail addresses and files are opened")
                                    : QStringLiteral("it does not exist"),
                      std::move(failed));
    return OpenItem(QUrl::fromLocalFile(info.absoluteFilePath()), info.absoluteFilePath(), std::move(failed));
}

QString IniReadString(const QString& fileName, const QString& section, const QString& key, const QString& defaultValue)
{
    // A missing file gives the default without building a TIniFile.
    if (!QFileInfo::exists(fileName))
        return defaultValue;
    return TIniFile(fileName).ReadString(section, key, defaultValue);
}

bool IniReadBool(const QString& fileName, const QString& section, const QString& key, bool defaultValue)
{
    if (!QFileInfo::exists(fileName))
        return defaultValue;
    return TIniFile(fileName).ReadBool(section, key, defaultValue);
}

int IniReadInteger(const QString& fileName, const QString& section, const QString& key, int defaultValue)
{
    if (!QFileInfo::exists(fileName))
        return defaultValue;
    return TIniFile(fileName).ReadInteger(section, key, defaultValue);
}

bool IniWriteValue(const QString& fileName, const QString& section, const QString& key, const QVariant& value)
{
    QString text;
    switch (value.typeId()) {
    case QMetaType::Bool:
        // "True"/"False" is read back by IniReadBool, which ignores case; types not listed fall to
        // QVariant::toString.
        text = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        break;
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        // Signed kinds go through toLongLong, so no value is cut to int: a LongLong of 5000000000
        // is written whole.
        text = QString::number(value.toLongLong());
        break;
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        text = QString::number(value.toULongLong());
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        text = DotToDecimalSeparator(FloatToGeneralText(value.toDouble()));
        break;
    default:
        text = value.toString();
        break;
    }
    // TIniFile loads the whole file first, so other sections and keys survive the write.
    // UpdateFile throws CoreError when saving fails, so true is returned only after a successful
    // save.
    TIniFile ini(fileName);
    ini.WriteString(section, key, text);
    ini.UpdateFile();
    return true;
}

void WriteAutorunFiles(const QString& folder, const QString& programFile, const QString& iconFile)
{
    const QString base = WithTrailingSlash(folder);
    const QString icon = base + QStringLiteral("ico.ico");
    // An existing icon file replaces any old ico.ico; it is removed first because QFile::copy does
    // not overwrite. Otherwise the program's icon is saved through ExtractExeIcon. Icon failures
    // are only logged and do not stop autorun.inf.
    if (!iconFile.isEmpty() && QFileInfo(iconFile).isFile()) {
        QFile::remove(icon);
        if (!QFile::copy(iconFile, icon))
            LogError(QStringLiteral("[WriteAutorunFiles] Cannot copy the icon: ") + iconFile);
    } else if (!ExtractExeIcon(QCoreApplication::applicationFilePath(), icon)) {
        LogError(QStringLiteral("[WriteAutorunFiles] No icon for ") + icon);
    }
    // Only the file name of programFile is written, so "/build/app/book.exe" gives
    // "open=book.exe"; the lines end in CR LF.
    const QByteArray text = "[autorun]\r\nopen=" + QFileInfo(programFile).fileName().toUtf8() + "\r\nicon=ico.ico\r\n";
    // QSaveFile replaces autorun.inf only on commit, so a failed write leaves any old file whole.
    QSaveFile file(base + QStringLiteral("autorun.inf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw CoreError("Cannot write \"" + file.fileName().toStdString() + "\": " + file.errorString().toStdString());
}

bool ExtractExeIcon(const QString&, const QString& iconFile)
{
    const QString shipped = GetProgramIconFile(true);
    if (!QFileInfo(shipped).isFile())
        return false;
    // The old icon is removed first because QFile::copy refuses to overwrite.
    QFile::remove(iconFile);
    return QFile::copy(shipped, iconFile);
}

void AddToFlashPlayerTrust(const QString& trustFile, const QString& path)
{
    // The entry is the folder holding path, with its trailing '/'. A path without '/' has none,
    // and nothing is read or written.
    const QString entry = ParentFolder(path);
    if (entry.isEmpty())
        return;
    QStringList lines;
    QFile existing(trustFile);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            throw CoreError("Cannot read \"" + trustFile.toStdString() + "\": " + existing.errorString().toStdString());
        QString text = QString::fromUtf8(existing.readAll());
        existing.close();
        // CR LF becomes LF so lines compare without a stray CR; the empty item a final line break
        // leaves is dropped.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        lines = text.split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        // Blank lines are skipped in the check. A line "/out/" already covers the entry
        // "/out/book/", so nothing is appended, but the file is still written back.
        const bool covered = std::any_of(lines.begin(), lines.end(), [&entry](const QString& line) {
            return !line.isEmpty() && CoversFolder(line, entry);
        });
        if (!covered)
            lines.append(entry);
    } else {
        const QString folder = QFileInfo(trustFile).absolutePath();
        // mkpath creates every missing folder above the trust file before it is written.
        if (!QDir().mkpath(folder))
            throw CoreError("Cannot create the folder \"" + folder.toStdString() + "\"");
        lines.append(entry);
    }
    QByteArray bytes;
    // Every line, kept or new, is written back with CR LF, so a file that used LF alone comes out
    // converted.
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    QSaveFile file(trustFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw CoreError("Cannot write \"" + trustFile.toStdString() + "\": " + file.errorString().toStdString());
}

} // namespace pw
