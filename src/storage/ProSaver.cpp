/*
 * TProjectSaver writes a project container. It copies a prefix file, then appends the background,
 * navigation sets, preloader, logo, search index, contents, background sound, downloads and the
 * first chapter's pages, and, when extras are on, the player's support files. Each entry's end
 * position and size go into model fields, and the paths are renamed to stored names. The book XML
 * and then the project XML come last, so they carry those fields. TProjectOpener reads the two
 * XMLs back from the end in Open; SplitAll then writes each stored entry into the work files
 * folder and rewrites the model's paths, clearing every path that was not restored unless it is a
 * web address.
 */
#include "storage/ProSaver.h"

#include "storage/ContainerReader.h"
#include "storage/ContainerWriter.h"
#include "storage/StorageError.h"

#include "core/IniFile.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/ModelError.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "storage/StorageMessages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <new>

namespace pw {

// The list position of a key is the index word stored with its picture in a button group. The
// saver and the opener both map through this list, so reordering it would restore pictures under
// other keys' names.
const QStringList& NavButtonKeys()
{
    static const QStringList keys = {
        QStringLiteral("firstpage"), QStringLiteral("lastpage"),   QStringLiteral("previous"),
        QStringLiteral("next"),      QStringLiteral("play"),       QStringLiteral("stop"),
        QStringLiteral("thumbnail"), QStringLiteral("fullscreen"), QStringLiteral("exitfullscreen"),
        QStringLiteral("music"),     QStringLiteral("mute"),       QStringLiteral("download"),
        QStringLiteral("print"),     QStringLiteral("toc"),        QStringLiteral("zoomin"),
        QStringLiteral("zoomout"),   QStringLiteral("share"),      QStringLiteral("bookmarks"),
        QStringLiteral("search")};
    return keys;
}

namespace {

const QString InfoSection = QStringLiteral("info");

QString Quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// A path as the model holds it, on this system's separators.
QString NativePath(const QString& heldPath)
{
    return StoredNameToNative(heldPath);
}

// The last component of a held path, whichever separator it uses.
QString FileNamePart(const QString& heldPath)
{
    const QString native = NativePath(heldPath);
    // With no '/' lastIndexOf gives -1, so the whole name is kept: "a/b.jpg" gives "b.jpg",
    // "b.jpg" stays "b.jpg".
    return native.mid(native.lastIndexOf(QLatin1Char('/')) + 1);
}

// ".jpg" for "a\b.jpg"; empty when the file name has no extension.
QString ExtensionOf(const QString& heldPath)
{
    const QString name = FileNamePart(heldPath);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot counts: "x.tar.gz" gives ".gz", and "readme" gives an empty string.
    return dot < 0 ? QString() : name.mid(dot);
}

QString PageNumberText(int pageNumber)
{
    // Pads to three digits: 7 gives "007", while 1234 stays "1234".
    return QStringLiteral("%1").arg(pageNumber, 3, 10, QLatin1Char('0'));
}

bool IsExistingFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// Navigation pictures are restored beside their info.ini, so their names
// must be plain file names.
bool IsBareFileName(const QString& name)
{
    // "." is refused on its own because it would name the folder itself.
    return IsSafeStoredName(name) && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".");
}

// A button set or bar is packed from its own folder under the program's
// resources; a name that is no plain folder name (it may come from a
// project file) would pack files from elsewhere.
bool IsPackableSetName(const QString& name)
{
    if (name.isEmpty())
        return false;
    if (IsBareFileName(name))
        return true;
    LogInfo(QStringLiteral("Skipped a navigation set whose name is no plain folder name: ") + name);
    return false;
}

// The picture of a navigation set, or empty when the name is missing or
// would leave the set's folder.
QString SetPicturePath(const QString& folder, const QString& name)
{
    if (name.isEmpty())
        return {};
    if (!IsBareFileName(name)) {
        LogInfo(QStringLiteral("Skipped a navigation picture that is no plain file name: ") + name);
        return {};
    }
    return folder + name;
}

TMChapter* FirstChapter(const TMBook& book)
{
    return book.Chapters->Count() > 0 ? book.Chapters->GetItem(0) : nullptr;
}

// An address the player loads by itself ("http://", "rtmp://" and the
// like). "file://" names a local file, and a one-letter scheme is a drive.
bool IsWebAddress(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1String("://"));
    if (end < 2)
        return false;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && (i == 0 || !other))
            return false;
    }
    return text.left(end).compare(QLatin1String("file"), Qt::CaseInsensitive) != 0;
}

// A path that a project file wrote names a file of the machine that saved
// it; left as it is, the next save would pack whatever this machine has
// there. Only a web address survives.
void ForgetUnrestoredPath(QString& field)
{
    // The test uses the trimmed text, but a web address is kept exactly as written.
    if (!IsWebAddress(field.trimmed()))
        field.clear();
}

// A name of the program's resources (a set, a picture of a set, a movie of
// a gallery) that the app joins onto a folder; one that would leave it is
// cleared.
void KeepResourceName(QString& name, bool bareFileName)
{
    // bareFileName chooses the stricter test; an empty name is left alone.
    if (name.isEmpty() || (bareFileName ? IsBareFileName(name) : IsSafeStoredName(name)))
        return;
    LogInfo(QStringLiteral("Cleared a name that leaves its folder: ") + Quoted(name));
    name.clear();
}

// The path of a name stored relative to the files folder, or empty (logged)
// when the name would leave that folder. An empty name gives the folder.
QString FilesFolderPath(const QString& storedName)
{
    if (storedName.isEmpty())
        return GetFilesFolder(true);
    if (!IsSafeStoredName(storedName)) {
        LogInfo(QStringLiteral("Skipped a file whose name leaves the work folder: ") + Quoted(storedName));
        return {};
    }
    return ResolveStoredName(GetFilesFolder(true), storedName);
}

} // namespace

// ---- TProjectSaver ----------------------------------------------------------

TProjectSaver::TProjectSaver(TMessagePort* window) : FWindow(window)
{
}

TProjectSaver::~TProjectSaver() = default;

void TProjectSaver::SetFileName(const QString& fileName)
{
    FFileName = fileName;
}

void TProjectSaver::SetPrefixFile(const QString& fileName)
{
    FPrefixFile = fileName;
}

void TProjectSaver::SetStagingFolder(const QString& folder)
{
    FStagingFolder = folder;
}

QString TProjectSaver::StagedOrWork(const QString& workFile, const QString& storedName) const
{
    // Without a staging folder the work file is used; with one, the stored name is resolved inside
    // the staging folder's files folder.
    if (FStagingFolder.isEmpty())
        return workFile;
    return ResolveStoredName(GetFilesFolderOf(FStagingFolder), storedName);
}

void TProjectSaver::LoadXmlFiles(const QString& projectXmlFile, const QString& bookXmlFile)
{
    // Both objects are replaced on every call; Save refuses to run while either is missing.
    FProject.reset();
    FBook.reset();
    FProject = std::make_unique<TPWProject>();
    FProject->LoadFromFile(projectXmlFile);
    FBook = std::make_unique<TMBook>();
    FBook->LoadFromFile(bookXmlFile);
}

void TProjectSaver::Progress(unsigned msg, std::uintptr_t wParam)
{
    if (FWindow)
        SendMessage(FWindow, msg, wParam, 0);
}

// pos is the offset just past the count word, the position the opener's PlainEntryByCount starts
// from. Example: at offset 1000 a 50-byte file fills 1000..1049 and its count 1050..1053, giving
// pos 1054 and size 54. An empty file appends nothing and leaves pos 0 and size unchanged. The
// casts fit because the writer never grows past MaxContainerSize.
void TProjectSaver::AppendFile(TContainerWriter& out, const QString& fileName, std::uint32_t& pos, std::uint32_t& size)
{
    pos = 0;
    const std::uint64_t count = out.AppendFileContents(fileName);
    if (count == 0)
        return;
    out.AppendU32(static_cast<std::uint32_t>(count));
    pos = static_cast<std::uint32_t>(out.Size());
    size = static_cast<std::uint32_t>(count + 4);
}

// Unlike AppendFile, an empty file is still written, as an item with count 0, so its index word
// keeps its place in the group.
void TProjectSaver::AppendIndexedFile(TContainerWriter& out, const QString& fileName, std::uint32_t index,
                                      std::uint32_t& pos, std::uint32_t& size)
{
    pos = 0;
    const std::uint64_t count = out.AppendFileContents(fileName);
    out.AppendU32(index);
    out.AppendU32(static_cast<std::uint32_t>(count));
    pos = static_cast<std::uint32_t>(out.Size());
    size = static_cast<std::uint32_t>(count + 4);
}

// Returns Missing for a relative or absent path (fields untouched, still 0 from ClearPositions),
// Empty for a file with no bytes, and Stored when the fields were set. Missing is logged only when
// missingText is not empty.
template <class Pos, class Size>
TProjectSaver::TAppend TProjectSaver::StoreFile(TContainerWriter& out, const QString& heldPath, Pos& posField,
                                                Size& sizeField, const QString& missingText)
{
    const QString path = NativePath(heldPath);
    // A relative path would name a file of whatever folder the program runs in.
    if (QDir::isRelativePath(path) || !IsExistingFile(path)) {
        if (!missingText.isEmpty())
            LogInfo(missingText + Quoted(path));
        return TAppend::Missing;
    }
    std::uint32_t pos = 0, size = 0;
    AppendFile(out, path, pos, size);
    if (pos == 0) {
        LogInfo(QStringLiteral("Failed to merge file: ") + Quoted(path));
        return TAppend::Empty;
    }
    posField = static_cast<Pos>(pos);
    sizeField = static_cast<Size>(size);
    return TAppend::Stored;
}

// Group layout: each picture as bytes, index word and count word, then the info file as bytes and
// count word. posField is the end of the info entry and sizeField spans the whole group, so the
// opener finds the group's start as pos - size. Skipped pictures keep their list index: for ["a",
// "", "c"], the items carry 0 and 2.
template <class Pos, class Size>
void TProjectSaver::StoreGroup(TContainerWriter& out, const QString& infoFile, const QStringList& pictures,
                               Pos& posField, Size& sizeField)
{
    const std::uint64_t start = out.Size();
    std::uint32_t pos = 0, size = 0;
    for (int index = 0; index < pictures.size(); ++index) {
        if (pictures[index].isEmpty() || !IsExistingFile(pictures[index]))
            continue;
        AppendIndexedFile(out, pictures[index], static_cast<std::uint32_t>(index), pos, size);
    }
    // The opener finds a group by the info file at its end; without one the
    // group cannot be read back, so it is recorded as not stored.
    std::uint32_t infoPos = 0;
    if (IsExistingFile(infoFile)) {
        AppendFile(out, infoFile, infoPos, size);
        if (infoPos == 0)
            LogInfo(QStringLiteral("Failed to merge file: ") + Quoted(infoFile));
    }
    posField = static_cast<Pos>(infoPos);
    // The size is recorded even without an info file; the opener ignores a group whose pos is 0.
    sizeField = static_cast<Size>(out.Size() - start);
}

void TProjectSaver::ClearPositions()
{
    // Values left from an earlier open would otherwise point into that
    // file when this save skips the entry.
    TPWProject& p = *FProject;
    p.background->pos_ = 0;
    p.background->size_ = 0;
    p.navbtn->pos_ = 0;
    p.navbtn->size_ = 0;
    p.navbar->pos_ = 0;
    p.navbar->size_ = 0;
    p.preloader->pos_ = 0;
    p.preloader->size_ = 0;
    p.logo->pos_ = 0;
    p.logo->size_ = 0;
    p.toc->pos_ = 0;
    p.toc->size_ = 0;
    p.pos_bookinfo_ = p.size_bookinfo_ = 0;
    p.pos_mag_ = p.size_mag_ = 0;
    p.pos_toolbar_ = p.size_toolbar_ = 0;
    p.pos_input_ = p.size_input_ = 0;
    p.pos_vs_ = p.size_vs_ = 0;
    p.pos_thumbswf_ = p.size_thumbswf_ = 0;

    TMBook& b = *FBook;
    b.pos_search_ = b.size_search_ = 0;
    b.pos_download_ = b.size_download_ = 0;
    // Every chapter is cleared, though only the first one's entries are written.
    for (int c = 0; c < b.Chapters->Count(); ++c) {
        TMChapter* chapter = b.Chapters->GetItem(c);
        chapter->pos_ = chapter->size_ = 0;
        for (int i = 0; i < chapter->Pages->Count(); ++i) {
            TMPage* page = chapter->Pages->GetItem(i);
            page->pos_print_ = page->size_print_ = 0;
            page->pos_search_ = page->size_search_ = 0;
            page->pos_download_ = page->size_download_ = 0;
            for (int e = 0; e < page->elem->Count(); ++e) {
                auto* file = dynamic_cast<TBasicVisualPageFileElement*>(page->elem->GetItem(e));
                if (!file)
                    continue;
                file->pos_ = file->size_ = 0;
                file->pos_thumb_ = file->size_thumb_ = 0;
                if (auto* video = dynamic_cast<TMVid*>(file))
                    video->pos_pre_ = video->size_pre_ = 0;
            }
        }
    }
}

bool TProjectSaver::DownloadsPacked() const
{
    // A plain save always packs downloads; a save with extras packs them only when the download
    // button is on.
    return !FExtras || FProject->navbtn->download;
}

void TProjectSaver::SaveBackground(TContainerWriter& out)
{
    TPWBackground& bg = *FProject->background;
    // The result is ignored: a missing background keeps pos 0, which the opener reads as not
    // stored.
    StoreFile(out, bg.filename, bg.pos_, bg.size_, QStringLiteral("File dont exist: "));
    Progress(WM_PACK_PROGRESS, 1);
}

void TProjectSaver::SaveNavButtons(TContainerWriter& out)
{
    TPWButtons& buttons = *FProject->navbtn;
    if (IsPackableSetName(buttons.name)) {
        const QString infoFile = GetNavButtonInfoFile(buttons.name, true);
        // The info file's folder with a trailing '/', since SetPicturePath appends the name
        // directly.
        const QString folder = QFileInfo(infoFile).path() + QLatin1Char('/');
        QStringList pictures;
        const TIniFile ini(infoFile);
        // Pictures are listed in key order, so a list index equals its key's index; a key without
        // a picture adds an empty entry that StoreGroup skips.
        for (const QString& key : NavButtonKeys())
            pictures << SetPicturePath(folder, ini.ReadString(InfoSection, key, QString()));
        StoreGroup(out, infoFile, pictures, buttons.pos_, buttons.size_);
    }
    Progress(WM_PACK_PROGRESS, 2);
}

void TProjectSaver::SaveNavBar(TContainerWriter& out)
{
    TPWNavBar& bar = *FProject->navbar;
    if (IsPackableSetName(bar.name)) {
        const QString infoFile = GetNavBarInfoFile(bar.name, true);
        const QString folder = QFileInfo(infoFile).path() + QLatin1Char('/');
        QStringList pictures;
        // topfile becomes index 0 and bottomfile index 1, the order the opener maps back.
        for (const QString& name : {bar.topfile, bar.bottomfile})
            pictures << SetPicturePath(folder, name);
        StoreGroup(out, infoFile, pictures, bar.pos_, bar.size_);
    }
    Progress(WM_PACK_PROGRESS, 3);
}

void TProjectSaver::SavePreloader(TContainerWriter& out)
{
    TPWPreloader& preloader = *FProject->preloader;
    // The loader movie is taken from the staging folder when one is set; the opener restores it
    // under the book file's name.
    StoreFile(out, StagedOrWork(GetBookFile(true), QStringLiteral("book.swf")), preloader.pos_, preloader.size_,
              QStringLiteral("preloader file dont exist: "));
    Progress(WM_PACK_PROGRESS, 4);
}

void TProjectSaver::SaveLogo(TContainerWriter& out)
{
    TPWLogo& logo = *FProject->logo;
    StoreFile(out, logo.filename, logo.pos_, logo.size_, QStringLiteral("logo dont exist: "));
    Progress(WM_PACK_PROGRESS, 5);
}

void TProjectSaver::SaveSearchIndex(TContainerWriter& out)
{
    TMBook& book = *FBook;
    // A name that would leave the files folder yields an empty path and nothing is stored.
    if (const QString path = FilesFolderPath(book.searchindex); !path.isEmpty())
        StoreFile(out, path, book.pos_search_, book.size_search_, QStringLiteral("search file dont exist: "));
    Progress(WM_PACK_PROGRESS, 6);
}

void TProjectSaver::SaveToc(TContainerWriter& out)
{
    TPWToc& toc = *FProject->toc;
    // An empty missingText means a missing contents file is not logged.
    if (const QString path = FilesFolderPath(toc.filename); !path.isEmpty())
        StoreFile(out, path, toc.pos_, toc.size_, QString());
    Progress(WM_PACK_PROGRESS, 7);
}

void TProjectSaver::SaveBgSound(TContainerWriter& out)
{
    // Only the first chapter's sound is packed, matching the opener.
    if (TMChapter* chapter = FirstChapter(*FBook))
        StoreFile(out, chapter->bgsound, chapter->pos_, chapter->size_, QStringLiteral("Bgsound dont exist: "));
    Progress(WM_PACK_PROGRESS, 8);
}

void TProjectSaver::SaveBookDownload(TContainerWriter& out)
{
    TMBook& book = *FBook;
    if (DownloadsPacked())
        StoreFile(out, book.download, book.pos_download_, book.size_download_, QString());
    Progress(WM_PACK_PROGRESS, 9);
}

void TProjectSaver::SavePages(TContainerWriter& out)
{
    // Only the first chapter's pages are packed. Each stored path is renamed to a pages-folder
    // name so that the XML written later carries it. Progress continues from step 10, after the
    // nine earlier steps.
    TMChapter* chapter = FirstChapter(*FBook);
    if (!chapter)
        return;
    const QString pagesFolder = GetPagesFolder(false);
    for (int index = 0; index < chapter->Pages->Count(); ++index) {
        TMPage& page = *chapter->Pages->GetItem(index);
        const QString p = PageNumberText(index + 1);
        for (int i = 0; i < page.elem->Count(); ++i) {
            auto* element = dynamic_cast<TBasicVisualPageFileElement*>(page.elem->GetItem(i));
            // Web addresses are not packed; the player loads them itself and the path stays as it
            // is.
            if (!element || IsWebAddress(element->Src()))
                continue;
            // Element 0 uses the page number alone, the others add their index: page 3, element 2
            // gives "003_elem_2", so a source becomes "page_003_elem_2.jpg".
            const QString suffix = i == 0 ? p : p + QStringLiteral("_elem_") + QString::number(i);
            // The rename happens for Stored and Empty alike; an Empty entry keeps pos 0, so the
            // opener clears that path.
            if (StoreFile(out, element->Src(), element->pos_, element->size_,
                          QStringLiteral("elem.src dont exist: ")) != TAppend::Missing)
                element->SetSrc(pagesFolder + QStringLiteral("page_") + suffix + ExtensionOf(element->Src()));
            // Every element gets its own thumbnail name, so that two thumbnails
            // of one page never share a stored file.
            if (StoreFile(out, element->thumb, element->pos_thumb_, element->size_thumb_,
                          QStringLiteral("elem.thumb dont exist: ")) != TAppend::Missing)
                element->thumb = pagesFolder + QStringLiteral("thumb_") + suffix + ExtensionOf(element->thumb);
            if (auto* video = dynamic_cast<TMVid*>(element)) {
                StoreFile(out, video->preview, video->pos_pre_, video->size_pre_, QString());
                // The preview name always carries "_elem_" and the index, element 0 included, and
                // is set whatever StoreFile returned.
                video->preview = pagesFolder + QStringLiteral("preview_") + p + QStringLiteral("_elem_") +
                                 QString::number(i) + ExtensionOf(video->preview);
            }
        }

        // The print picture is not packed. When it exists it is pointed at the first element's
        // source (picture) or thumbnail (video), which by now carry their stored names because the
        // element loop ran first; otherwise it is only logged and left as it was.
        if (IsExistingFile(NativePath(page.print))) {
            TMBasicObject* first = page.elem->Count() > 0 ? page.elem->GetItem(0) : nullptr;
            if (dynamic_cast<TMImg*>(first) || dynamic_cast<TMGif*>(first))
                page.print = static_cast<TBasicVisualPageFileElement*>(first)->Src();
            else if (auto* video = dynamic_cast<TMVid*>(first))
                page.print = video->thumb;
        } else {
            LogInfo(QStringLiteral("Page.print dont exist: ") + Quoted(NativePath(page.print)));
        }

        if (StoreFile(out, page.searchtxt, page.pos_search_, page.size_search_,
                      QStringLiteral("Page.searchtxt dont exist: ")) != TAppend::Missing)
            page.searchtxt = pagesFolder + QStringLiteral("search_") + p + ExtensionOf(page.searchtxt);

        // DownloadsPacked is tested first, so an unpacked download is neither stored nor renamed.
        if (DownloadsPacked() && StoreFile(out, page.download, page.pos_download_, page.size_download_,
                                           QStringLiteral("Page.download dont exist: ")) != TAppend::Missing)
            page.download = GetDownloadsFolder(false) + QStringLiteral("page_") + p + ExtensionOf(page.download);

        // One step per page, reaching 10 + pages - 1 for the last one.
        Progress(WM_PACK_PROGRESS, 10 + static_cast<std::uintptr_t>(index));
    }
}

// The player's support files, each stored only when found; only SaveWithExtras gets here.
void TProjectSaver::SaveExtras(TContainerWriter& out)
{
    TPWProject& p = *FProject;
    StoreFile(out, GetFrameworkSourceFile(true), p.pos_bookinfo_, p.size_bookinfo_,
              QStringLiteral("bookinfo dont exist: "));
    StoreFile(out, StagedOrWork(GetMagFile(true), QStringLiteral("res\\other\\mag.swf")), p.pos_mag_, p.size_mag_,
              QStringLiteral("magres dont exist: "));
    StoreFile(out, GetToolbarFolder(true) + QStringLiteral("toolbar.swf"), p.pos_toolbar_, p.size_toolbar_,
              QStringLiteral("toolbar dont exist: "));
    StoreFile(out, GetInputImageFile(true), p.pos_input_, p.size_input_, QStringLiteral("input dont exist: "));
    StoreFile(out, GetVideoSkinSourceFolder(true) + QStringLiteral("videoskin.swf"), p.pos_vs_, p.size_vs_,
              QStringLiteral("videoskin dont exist: "));
    StoreFile(out, GetPlayerMoviesFolder(true) + QStringLiteral("thumb.swf"), p.pos_thumbswf_, p.size_thumbswf_,
              QStringLiteral("thumbswf dont exist: "));
}

void TProjectSaver::SaveXmls(TContainerWriter& out)
{
    // The book XML goes first and the project XML last, so the opener finds the project at the
    // very end and the book just before it. Each is followed by its size word, the layout
    // PlainEntryByCount expects.
    const QByteArray bookXml = FBook->SaveToBytes(bsmProject);
    out.AppendBytes(bookXml);
    out.AppendU32(static_cast<std::uint32_t>(bookXml.size()));

    QByteArray projectXml;
    {
        // The buffer closes at the end of the block, before projectXml is appended.
        QBuffer buffer(&projectXml);
        buffer.open(QIODevice::WriteOnly);
        FProject->SaveToStream(buffer);
    }
    out.AppendBytes(projectXml);
    out.AppendU32(static_cast<std::uint32_t>(projectXml.size()));
}

int TProjectSaver::Save()
{
    // With a prefix file of its own the target may be new: a project file is
    // written in one step and an earlier one stays until then.
    const QString prefix = FPrefixFile.isEmpty() ? FFileName : FPrefixFile;
    if (!QFileInfo::exists(prefix))
        throw StorageError(("File not found: " + Quoted(prefix)).toStdString());
    if (!FProject || !FBook)
        throw StorageError("Nothing to save: the project and book XML were not loaded");

    // The previous file stays untouched until the new one is complete.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw StorageError(("Cannot create " + Quoted(FFileName) + ": " + file.errorString()).toStdString());
    // The writer starts at 0 and the prefix is copied first, so every recorded position counts
    // from the start of the file, prefix included. The prefix gets no count word.
    TContainerWriter out(file, 0);
    out.AppendFileContents(prefix);

    // Positions are cleared before any step, so an entry a step skips records 0 instead of a value
    // from an earlier open.
    ClearPositions();
    SaveBackground(out);
    SaveNavButtons(out);
    SaveNavBar(out);
    SavePreloader(out);
    SaveLogo(out);
    SaveSearchIndex(out);
    SaveToc(out);
    SaveBgSound(out);
    SaveBookDownload(out);
    SavePages(out);
    if (FExtras)
        SaveExtras(out);
    SaveXmls(out);

    if (!file.commit())
        throw StorageError(("Cannot write " + Quoted(FFileName) + ": " + file.errorString()).toStdString());
    // Every failure is a StorageError; reaching here, the file is in place and 1 is returned.
    Progress(WM_PACK_DONE, 9);
    return 1;
}

int TProjectSaver::SaveWithExtras()
{
    // FExtras stays on for later saves made through this object.
    FExtras = true;
    return Save();
}

// ---- TProjectOpener ---------------------------------------------------------

TProjectOpener::TProjectOpener(TMessagePort* window) : FWindow(window)
{
}

TProjectOpener::~TProjectOpener() = default;

void TProjectOpener::Progress(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, const QString& text)
{
    if (FWindow)
        SendMessage(FWindow, msg, wParam, lParam, text.isNull() ? QVariant() : QVariant(text));
}

void TProjectOpener::Open(const QString& fileName)
{
    FFileName = fileName;
    // The reader holds a reference to the file, so it is dropped before the file object is
    // replaced.
    FReader.reset();
    FFile = std::make_unique<QFile>(fileName);
    if (!FFile->open(QIODevice::ReadOnly))
        throw StorageError(("Cannot open " + Quoted(fileName) + ": " + FFile->errorString()).toStdString());
    FReader = std::make_unique<TContainerReader>(*FFile);
    FBook = std::make_unique<TMBook>();
    FProject = std::make_unique<TPWProject>();
    // XML that does not parse is a damaged file like any other. A failed
    // open keeps nothing half-read that SplitAll could go on with.
    const auto step = [this](const char* name, const auto& run) {
        const auto fail = [this, name] {
            LogInfo(QStringLiteral("Failed to ") + QLatin1String(name));
            FReader.reset();
            FBook.reset();
            FProject.reset();
        };
        try {
            run();
        } catch (const StorageError&) {
            fail();
            throw;
        } catch (const ModelError& e) {
            fail();
            throw StorageError(std::string("The project file is damaged: ") + e.what());
        } catch (const std::bad_alloc&) {
            fail();
            throw StorageError("Not enough memory to read the project file " + Quoted(FFileName).toStdString());
        }
    };
    // The order matters: SplitProj sets FProjStart, where the book XML ends.
    step("SplitProj", [this] { SplitProj(); });
    step("SplitMagProj", [this] { SplitMagProj(); });
}

void TProjectOpener::SplitProj()
{
    const std::uint64_t size = FReader->Size();
    // Even the smallest file needs the project XML's count word.
    if (size < 4)
        throw StorageError("The project file is damaged: it is too short");
    const TContainerRange xml = FReader->PlainEntryByCount(size);
    FProjStart = xml.Start;
    QByteArray bytes = FReader->ReadBytes(xml);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    FProject->LoadFromStream(buffer);
    // The window receives the project's exetitle as text.
    Progress(WM_OPEN_EXETITLE, 0, 0, FProject->exetitle);
}

void TProjectOpener::SplitMagProj()
{
    const TContainerRange xml = FReader->PlainEntryByCount(FProjStart);
    QByteArray bytes = FReader->ReadBytes(xml);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    FBook->LoadFromStream(buffer);
}

// Returns the written path, or empty when the name is refused. FWritten sums all bytes written
// since SplitAll started; ranges that lie inside the file can still repeat, and the sum is what
// catches that. Example: a 1000-byte file with two entries of 600 fails at the second. std::min
// keeps the subtraction from wrapping.
QString TProjectOpener::WriteEntry(const TContainerRange& range, const QString& storedName)
{
    if (!IsSafeStoredName(storedName)) {
        LogInfo(QStringLiteral("Skipped a file whose name leaves the work folder: ") + Quoted(storedName));
        return {};
    }
    if (range.Count > FReader->Size() - std::min(FWritten, FReader->Size()))
        throw StorageError("The project file is damaged: its entries overlap");
    FWritten += range.Count;

    const QString path = ResolveStoredName(GetFilesFolder(true), storedName);
    // Parent folders are created, since stored names may contain subfolders.
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StorageError(("Cannot write " + Quoted(path) + ": " + out.errorString()).toStdString());
    FReader->CopyTo(range, out);
    // Written data may wait in the file's buffer: a full disk shows here.
    if (!out.flush())
        throw StorageError(("Cannot write " + Quoted(path) + ": " + out.errorString()).toStdString());
    return path;
}

// Requires a successful Open. Names are checked and other chapters' paths dropped before any entry
// is written. FCancelled is looked at only after the background sound, after the downloads and
// after each page. A cancel returns without WM_OPEN_DONE.
void TProjectOpener::SplitAll()
{
    if (!FReader || !FProject || !FBook)
        throw StorageError("No project file is open");
    FWritten = 0;
    KeepResourceNames();
    ForgetOtherChapters();

    SplitProjBg();
    LogInfo(QStringLiteral("Finish SplitProjBg"));
    SplitProjNavBtn();
    LogInfo(QStringLiteral("Finish SplitProjNavBtn"));
    SplitProjNavBarBg();
    LogInfo(QStringLiteral("Finish SplitProjNavBarBg"));
    SplitPreloader();
    LogInfo(QStringLiteral("Finish SplitPreloader"));
    SplitLogo();
    LogInfo(QStringLiteral("Finish SplitLogo"));
    SplitSearchFile();
    LogInfo(QStringLiteral("Finish SplitSearchFile"));
    SplitToc();
    LogInfo(QStringLiteral("Finish SplitToc"));
    SplitBgSound();

    // Five out of 100.
    Progress(WM_OPEN_PROGRESS, 5, 100);
    if (FCancelled) {
        // The caller keeps what was loaded even after a cancel.
        ForgetUnrestoredPath(FBook->download);
        ForgetPagePathsFrom(0);
        return;
    }
    SplitDownloadFiles();
    LogInfo(QStringLiteral("Finish SplitDownloadFiles"));
    Progress(WM_OPEN_PROGRESS, 10, 100);
    if (FCancelled) {
        ForgetPagePathsFrom(0);
        return;
    }
    // False means cancelled; SplitPages has already dropped the remaining pages' paths.
    if (!SplitPages())
        return;
    LogInfo(QStringLiteral("Finish SplitPages"));
    Progress(WM_OPEN_DONE, 0, 0);
}

void TProjectOpener::KeepResourceNames()
{
    TPWProject& p = *FProject;
    // Set and picture names must be bare file names; the preloader and layout names may contain
    // folders but must stay inside.
    KeepResourceName(p.navbtn->name, true);
    KeepResourceName(p.navbar->name, true);
    KeepResourceName(p.navbar->topfile, true);
    KeepResourceName(p.navbar->bottomfile, true);
    KeepResourceName(p.preloader->filename, false);
    KeepResourceName(p.layoutfile, false);
}

QString TProjectOpener::WriteEntryAs(const TContainerRange& range, const QString& folder, const QString& fileName)
{
    // The name is checked as a bare file name here, and WriteEntry checks the joined name again.
    if (!IsBareFileName(fileName)) {
        LogInfo(QStringLiteral("Skipped a file whose name leaves the work folder: ") + Quoted(fileName));
        return {};
    }
    return WriteEntry(range, folder + fileName);
}

void TProjectOpener::ResolvePrint(TMPage& page)
{
    // A blank print is left as it is, whitespace included.
    if (page.print.trimmed().isEmpty())
        return;
    // The print picture is not stored: it names a page file of the files
    // folder, restored or not.
    if (IsSafeStoredName(page.print)) {
        page.print = ResolveStoredName(GetFilesFolder(true), page.print);
    } else {
        LogInfo(QStringLiteral("Skipped a file whose name leaves the work folder: ") + Quoted(page.print));
        page.print.clear();
    }
}

void TProjectOpener::ForgetPagePaths(TMPage& page)
{
    ResolvePrint(page);
    ForgetUnrestoredPath(page.searchtxt);
    ForgetUnrestoredPath(page.download);
    for (int i = 0; i < page.elem->Count(); ++i) {
        auto* element = dynamic_cast<TBasicVisualPageFileElement*>(page.elem->GetItem(i));
        if (!element)
            continue;
        // The source is reached through Src and SetSrc, and SetSrc is called only when the value
        // changed.
        QString src = element->Src();
        ForgetUnrestoredPath(src);
        if (src != element->Src())
            element->SetSrc(src);
        ForgetUnrestoredPath(element->thumb);
        if (auto* video = dynamic_cast<TMVid*>(element))
            ForgetUnrestoredPath(video->preview);
    }
}

void TProjectOpener::ForgetPagePathsFrom(int firstPage)
{
    if (TMChapter* chapter = FirstChapter(*FBook))
        for (int i = firstPage; i < chapter->Pages->Count(); ++i)
            ForgetPagePaths(*chapter->Pages->GetItem(i));
}

void TProjectOpener::ForgetOtherChapters()
{
    // Only the first chapter is ever packed: nothing of the others came back.
    for (int c = 1; c < FBook->Chapters->Count(); ++c) {
        TMChapter& chapter = *FBook->Chapters->GetItem(c);
        ForgetUnrestoredPath(chapter.bgsound);
        for (int i = 0; i < chapter.Pages->Count(); ++i)
            ForgetPagePaths(*chapter.Pages->GetItem(i));
    }
}

void TProjectOpener::SplitProjBg()
{
    TPWBackground& bg = *FProject->background;
    QString path;
    // The background is stored with its count word, so its position alone finds it; the size is
    // only tested for 0.
    if (!bg.filename.trimmed().isEmpty() && bg.pos_ > 0 && bg.size_ != 0) {
        const TContainerRange range = FReader->PlainEntryByCount(static_cast<std::uint32_t>(bg.pos_));
        // Restored as "background" plus the original extension, in the background folder.
        path = WriteEntry(range, GetBackgroundFolder(false) + QStringLiteral("background") + ExtensionOf(bg.filename));
    }
    if (path.isEmpty()) {
        ForgetUnrestoredPath(bg.filename);
        ForgetUnrestoredPath(bg.filenamesrc);
        return;
    }
    // The source file was on the machine that saved the project; the
    // restored copy stands in for it.
    bg.filename = path;
    bg.filenamesrc = path;
}

// Walks a group backwards from its info file down to pos - size. Example: pos 2000, size 300 gives
// groupStart 1700; each item moves the cursor to its bytes' start until it reaches 1700, and an
// item crossing below it raises StorageError. info.ini is written first because nameOf reads the
// picture names from it. Items with no name or a name that is not bare are skipped, but the cursor
// still moves past them.
template <class NameOf>
void TProjectOpener::SplitGroup(std::uint32_t pos, std::uint32_t size, const QString& folder, NameOf nameOf)
{
    // Without this check pos - size would wrap to a huge start.
    if (size > pos)
        throw StorageError("The project file is damaged: a group is larger than the data before it");
    const std::uint64_t groupStart = pos - size;
    const TContainerRange info = FReader->PlainEntryByCount(pos);
    if (info.Start < groupStart)
        throw StorageError("The project file is damaged: a group's info file lies outside the group");
    const QString infoPath = WriteEntry(info, folder + QStringLiteral("info.ini"));
    const TIniFile ini(infoPath);
    std::uint64_t cursor = info.Start;
    while (cursor > groupStart) {
        const TContainerGroupItem item = FReader->GroupItemBefore(cursor, groupStart);
        cursor = item.Bytes.Start;
        const QString name = nameOf(ini, item.Index).trimmed();
        if (name.isEmpty())
            continue;
        if (!IsBareFileName(name)) {
            LogInfo(QStringLiteral("Skipped a navigation picture that is no plain file name: ") + Quoted(name));
            continue;
        }
        WriteEntry(item.Bytes, folder + name);
    }
}

void TProjectOpener::SplitProjNavBtn()
{
    const TPWButtons& buttons = *FProject->navbtn;
    if (buttons.pos_ == 0 || buttons.size_ == 0)
        return;
    SplitGroup(buttons.pos_, buttons.size_, GetNavButtonFolder(false), [](const TIniFile& ini, std::uint32_t index) {
        // An index beyond the key list yields an empty name, and the item is skipped.
        return index < static_cast<std::uint32_t>(NavButtonKeys().size())
                   ? ini.ReadString(InfoSection, NavButtonKeys()[static_cast<int>(index)], QString())
                   : QString();
    });
}

void TProjectOpener::SplitProjNavBarBg()
{
    const TPWNavBar& bar = *FProject->navbar;
    if (bar.pos_ == 0 || bar.size_ == 0)
        return;
    SplitGroup(static_cast<std::uint32_t>(bar.pos_), bar.size_, GetNavBarFolder(false),
               [&bar](const TIniFile&, std::uint32_t index) {
                   // 0 and 1 match the order in which the saver listed topfile and bottomfile.
                   return index == 0 ? bar.topfile : index == 1 ? bar.bottomfile : QString();
               });
}

void TProjectOpener::SplitPreloader()
{
    const TPWPreloader& preloader = *FProject->preloader;
    if (preloader.filename.trimmed().isEmpty() || preloader.pos_ == 0 || preloader.size_ == 0)
        return;
    // The loader movie sits at the root of the files folder.
    WriteEntry(FReader->PlainEntryBySize(preloader.pos_, preloader.size_), FileNamePart(GetBookFile(false)));
}

void TProjectOpener::SplitLogo()
{
    TPWLogo& logo = *FProject->logo;
    QString path;
    if (!logo.filename.trimmed().isEmpty() && logo.pos_ != 0 && logo.size_ != 0)
        path = WriteEntry(FReader->PlainEntryBySize(logo.pos_, logo.size_),
                          GetLogoFolder(false) + QStringLiteral("logo") + ExtensionOf(logo.filename).toLower());
    if (path.isEmpty())
        ForgetUnrestoredPath(logo.filename);
    else
        logo.filename = path;
}

// The search index and the contents keep names relative to the files
// folder, which the saver joins onto it again: the restored file's name.
void TProjectOpener::SplitSearchFile()
{
    TMBook& book = *FBook;
    // When this name is refused, WriteEntryAs returns empty and the field is cleared like any
    // unrestored path.
    const QString name = FileNamePart(book.searchindex);
    QString path;
    if (!book.searchindex.trimmed().isEmpty() && book.pos_search_ != 0 && book.size_search_ != 0)
        path =
            WriteEntryAs(FReader->PlainEntryBySize(book.pos_search_, book.size_search_), GetSearchFolder(false), name);
    if (path.isEmpty())
        ForgetUnrestoredPath(book.searchindex);
    else
        book.searchindex = GetSearchFolder(false) + name;
}

void TProjectOpener::SplitToc()
{
    TPWToc& toc = *FProject->toc;
    const QString name = FileNamePart(toc.filename);
    QString path;
    if (!toc.filename.trimmed().isEmpty() && toc.pos_ != 0 && toc.size_ != 0)
        path = WriteEntryAs(FReader->PlainEntryBySize(toc.pos_, toc.size_), GetTocFolder(false), name);
    if (path.isEmpty())
        ForgetUnrestoredPath(toc.filename);
    else
        toc.filename = GetTocFolder(false) + name;
}

void TProjectOpener::SplitBgSound()
{
    TMChapter* chapter = FirstChapter(*FBook);
    if (!chapter)
        return;
    QString path;
    // Only the position is tested here, and the sound is always restored as "bg.mp3", whatever its
    // extension.
    if (!chapter->bgsound.trimmed().isEmpty() && chapter->pos_ != 0)
        path = WriteEntry(FReader->PlainEntryByCount(chapter->pos_), GetSoundsFolder(false) + QStringLiteral("bg.mp3"));
    if (path.isEmpty())
        ForgetUnrestoredPath(chapter->bgsound);
    else
        chapter->bgsound = path;
}

void TProjectOpener::SplitDownloadFiles()
{
    TMBook& book = *FBook;
    // The saved path belongs to the machine that saved the project; the
    // file comes back into this work folder's downloads under its name.
    QString path;
    // Only the position is tested; a recorded size below 4 then makes PlainEntryBySize raise
    // StorageError.
    if (book.pos_download_ != 0)
        path = WriteEntryAs(FReader->PlainEntryBySize(book.pos_download_, book.size_download_),
                            GetDownloadsFolder(false), FileNamePart(book.download));
    if (path.isEmpty())
        ForgetUnrestoredPath(book.download);
    else
        book.download = path;
}

bool TProjectOpener::SplitPages()
{
    TMChapter* chapter = FirstChapter(*FBook);
    const int count = chapter ? chapter->Pages->Count() : 0;
    LogInfo(QStringLiteral("Page Count: ") + QString::number(count));
    // The field becomes the restored file's path; a refused name, or one
    // with nothing stored, is cleared.
    const auto restore = [this](QString& field, std::uint32_t pos, std::uint32_t size) {
        // The field itself is the stored name here, the pages-folder name the saver gave it;
        // WriteEntry returns empty for a refused name, which clears the field.
        if (pos == 0)
            ForgetUnrestoredPath(field);
        else
            field = WriteEntry(FReader->PlainEntryBySize(pos, size), field);
    };
    for (int index = 0; index < count; ++index) {
        TMPage& page = *chapter->Pages->GetItem(index);
        ResolvePrint(page);
        restore(page.searchtxt, page.pos_search_, page.size_search_);
        restore(page.download, page.pos_download_, page.size_download_);
        const int elements = page.elem->Count();
        for (int i = 0; i < elements; ++i) {
            auto* element = dynamic_cast<TBasicVisualPageFileElement*>(page.elem->GetItem(i));
            if (!element)
                continue;
            QString src = element->Src();
            restore(src, element->pos_, element->size_);
            if (src != element->Src())
                element->SetSrc(src);
            restore(element->thumb, element->pos_thumb_, element->size_thumb_);
            if (auto* video = dynamic_cast<TMVid*>(element))
                restore(video->preview, video->pos_pre_, video->size_pre_);
            LogInfo(QStringLiteral("Finish Split Page[%1].Elem%2/%3").arg(index).arg(i + 1).arg(elements));
        }
        // Runs from 10 to 100: with 4 pages, page 1 gives 32 and page 4 gives 100. With no pages
        // the loop never runs, so count is never 0 here.
        Progress(WM_OPEN_PROGRESS, static_cast<std::uintptr_t>((index + 1) * 90 / count + 10), 100);
        if (FCancelled) {
            // The current page is already restored; only the pages after it keep the saving
            // machine's paths, and those are dropped.
            ForgetPagePathsFrom(index + 1);
            return false;
        }
    }
    return true;
}

} // namespace pw
