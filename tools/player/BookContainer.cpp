/*
 * Turns the book appended to a player program into a list of named byte ranges and can write them
 * out as files. The constructor opens the file, reads the project XML and the book XML from its
 * end, and then runs CollectEntries. CollectEntries uses the positions and sizes those models
 * record to add an entry for each stored resource, with AddGroup covering the navigation groups.
 * ExtractTo checks every name first and then copies each range to its own file.
 */
#include "BookContainer.h"

#include "core/IniFile.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/PWProject.h"
#include "platform/Paths.h"
#include "storage/ProSaver.h"
#include "storage/StorageError.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

namespace pw {

namespace {

// Entry names use backslashes in their stored form.
const QString kFiles = QStringLiteral("files\\");
const QString kOther = QStringLiteral("files\\res\\other\\");

// The last component of a name held in the model, either separator.
QString FileNamePart(const QString& held)
{
    const QString native = StoredNameToNative(held);
    // lastIndexOf returns -1 when there is no separator, so mid(0) keeps the whole name.
    return native.mid(native.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtensionOf(const QString& held)
{
    const QString name = FileNamePart(held);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot is kept: "logo.PNG" gives ".PNG". A name with no dot gives an empty extension.
    return dot < 0 ? QString() : name.mid(dot);
}

bool Recorded(std::uint32_t pos, std::uint32_t size)
{
    // A zero position or a zero size both mean nothing was stored.
    return pos != 0 && size != 0;
}

} // namespace

TBookContainer::TBookContainer(const QString& fileName) : FFile(fileName)
{
    if (!FFile.open(QIODevice::ReadOnly))
        throw TPlayerError(("Cannot read " + fileName + ": " + FFile.errorString()).toStdString());
    FProject = std::make_unique<TPWProject>();
    FBook = std::make_unique<TMBook>();
    try {
        FReader = std::make_unique<TContainerReader>(FFile);
        // Fewer than 8 bytes cannot hold the two XML entries read next.
        if (FReader->Size() < 8)
            throw StorageError("too short");
        // The project XML is the plain entry that ends at the file's end. The book XML is the one
        // that ends where the project XML starts.
        const TContainerRange projectXml = FReader->PlainEntryByCount(FReader->Size());
        const TContainerRange bookXml = FReader->PlainEntryByCount(projectXml.Start);
        QByteArray bytes = FReader->ReadBytes(projectXml);
        QBuffer projectBuffer(&bytes);
        projectBuffer.open(QIODevice::ReadOnly);
        FProject->LoadFromStream(projectBuffer);
        FBook->LoadFromBytes(FReader->ReadBytes(bookXml));
        CollectEntries();
    } catch (const TPlayerError&) {
        // Let through unchanged, so that a TPlayerError keeps its own message instead of being
        // wrapped below.
        throw;
    } catch (const std::exception& e) {
        // The program itself without a book ends in bytes that read as
        // nonsense counts; that is the common case of this message.
        throw TPlayerError(std::string("No book is attached to this program, or it is damaged (") + e.what() + ")");
    }
}

TBookContainer::~TBookContainer() = default;

void TBookContainer::Add(const QString& name, const TContainerRange& range)
{
    FEntries.push_back({name, range});
}

void TBookContainer::AddGroup(std::uint32_t pos, std::uint32_t size, const QString& folder, bool buttons)
{
    // Checked first because pos - size is unsigned and would wrap around if size were larger.
    if (size > pos)
        throw TPlayerError("The book is damaged: a group is larger than the data before it");
    // The group fills the bytes [pos - size, pos), and its info file is the last entry in it.
    const std::uint64_t groupStart = pos - size;
    const TContainerRange info = FReader->PlainEntryByCount(pos);
    if (info.Start < groupStart)
        throw TPlayerError("The book is damaged: a group's info file lies outside the group");
    Add(folder + "info.ini", info);

    // The pictures are named by the info file that travels with them.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw TPlayerError("Cannot make a temporary folder");
    const QString iniPath = scratch.filePath("info.ini");
    {
        QFile ini(iniPath);
        // TIniFile reads from a path, so the info bytes are copied to a temporary file. A short
        // write is an error. The file is closed when this block ends, before TIniFile opens it.
        if (!ini.open(QIODevice::WriteOnly) || ini.write(FReader->ReadBytes(info)) != static_cast<qint64>(info.Count))
            throw TPlayerError("Cannot write a temporary file");
    }
    const TIniFile ini(iniPath);
    const TPWNavBar& bar = *FProject->navbar;
    std::uint64_t cursor = info.Start;
    // Walks backwards from the info file, one item at a time, until it reaches the group's start.
    // Each item's Index chooses its name.
    while (cursor > groupStart) {
        const TContainerGroupItem item = FReader->GroupItemBefore(cursor, groupStart);
        cursor = item.Bytes.Start;
        QString name;
        if (buttons) {
            // For buttons, Index selects a key of NavButtonKeys, and the file name is read under
            // [info]. An index beyond the keys leaves no name.
            if (item.Index < static_cast<std::uint32_t>(NavButtonKeys().size()))
                name = ini.ReadString("info", NavButtonKeys()[static_cast<int>(item.Index)], QString());
        } else {
            // For the nav bar, item 0 is the top file and item 1 the bottom one. Any other index
            // has no name.
            name = item.Index == 0 ? bar.topfile : item.Index == 1 ? bar.bottomfile : QString();
        }
        name = name.trimmed();
        // An item with no name is not listed, so it is never extracted.
        if (!name.isEmpty())
            Add(folder + name, item.Bytes);
    }
}

void TBookContainer::CollectEntries()
{
    TPWProject& p = *FProject;
    TContainerReader& r = *FReader;

    const TPWBackground& bg = *p.background;
    // The background and nav bar use pos_ > 0 rather than Recorded and are cast to unsigned. This
    // keeps a negative position from reaching the reader.
    if (!bg.filename.trimmed().isEmpty() && bg.pos_ > 0 && bg.size_ != 0)
        Add(kOther + "background" + ExtensionOf(bg.filename), r.PlainEntryByCount(static_cast<std::uint32_t>(bg.pos_)));
    if (Recorded(p.navbtn->pos_, p.navbtn->size_))
        AddGroup(p.navbtn->pos_, p.navbtn->size_, "files\\res\\navbtn\\", true);
    if (p.navbar->pos_ > 0 && p.navbar->size_ != 0)
        AddGroup(static_cast<std::uint32_t>(p.navbar->pos_), p.navbar->size_, "files\\res\\navbar\\", false);
    if (Recorded(p.preloader->pos_, p.preloader->size_))
        Add(kFiles + "book.swf", r.PlainEntryBySize(p.preloader->pos_, p.preloader->size_));
    if (Recorded(p.logo->pos_, p.logo->size_))
        Add(kOther + "logo" + ExtensionOf(p.logo->filename).toLower(), r.PlainEntryBySize(p.logo->pos_, p.logo->size_));
    const TMBook& book = *FBook;
    if (Recorded(book.pos_search_, book.size_search_))
        Add(kOther + FileNamePart(book.searchindex), r.PlainEntryBySize(book.pos_search_, book.size_search_));
    if (Recorded(p.toc->pos_, p.toc->size_))
        Add(kOther + FileNamePart(p.toc->filename), r.PlainEntryBySize(p.toc->pos_, p.toc->size_));
    // Only the first chapter is read, for both the background sound and the pages.
    const TMChapter* chapter = book.Chapters->Count() > 0 ? book.Chapters->GetItem(0) : nullptr;
    if (chapter && !chapter->bgsound.trimmed().isEmpty() && chapter->pos_ != 0)
        Add("files\\res\\sounds\\bg.mp3", r.PlainEntryByCount(chapter->pos_));
    if (Recorded(book.pos_download_, book.size_download_))
        Add("files\\res\\downloads\\" + FileNamePart(book.download),
            r.PlainEntryBySize(book.pos_download_, book.size_download_));

    // Page files carry the names the packer gave them.
    const int pages = chapter ? chapter->Pages->Count() : 0;
    for (int index = 0; index < pages; ++index) {
        const TMPage& page = *chapter->Pages->GetItem(index);
        if (Recorded(page.pos_search_, page.size_search_))
            Add(kFiles + page.searchtxt, r.PlainEntryBySize(page.pos_search_, page.size_search_));
        if (Recorded(page.pos_download_, page.size_download_))
            Add(kFiles + page.download, r.PlainEntryBySize(page.pos_download_, page.size_download_));
        for (int i = 0; i < page.elem->Count(); ++i) {
            // Elements that are not visual file elements carry no file and are skipped.
            const auto* element = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->GetItem(i));
            if (!element)
                continue;
            if (Recorded(element->pos_, element->size_))
                Add(kFiles + element->Src(), r.PlainEntryBySize(element->pos_, element->size_));
            if (Recorded(element->pos_thumb_, element->size_thumb_))
                Add(kFiles + element->thumb, r.PlainEntryBySize(element->pos_thumb_, element->size_thumb_));
            // Videos can also carry a preview, on top of their file and thumbnail.
            if (const auto* video = dynamic_cast<const TMVid*>(element);
                video && Recorded(video->pos_pre_, video->size_pre_))
                Add(kFiles + video->preview, r.PlainEntryBySize(video->pos_pre_, video->size_pre_));
        }
    }

    // The player's own movies, which only a self-contained book carries.
    struct Extra {
        const char* name;
        std::uint32_t pos, size;
    };
    // Each of these is added only when both its position and its size are recorded.
    for (const Extra& e : {Extra{"files\\framework.swf", p.pos_bookinfo_, p.size_bookinfo_},
                           Extra{"files\\res\\other\\mag.swf", p.pos_mag_, p.size_mag_},
                           Extra{"files\\res\\other\\toolbar.swf", p.pos_toolbar_, p.size_toolbar_},
                           Extra{"files\\res\\other\\input.png", p.pos_input_, p.size_input_},
                           Extra{"files\\res\\other\\videoskin.swf", p.pos_vs_, p.size_vs_},
                           Extra{"files\\res\\other\\thumb.swf", p.pos_thumbswf_, p.size_thumbswf_}}) {
        if (Recorded(e.pos, e.size))
            Add(QString::fromLatin1(e.name), r.PlainEntryBySize(e.pos, e.size));
    }
}

QStringList TBookContainer::ExtractTo(const QString& folder)
{
    const QFileInfo target(folder);
    // The folder counts as empty only if it has no entries at all, hidden and system ones
    // included. An existing file under that name is refused.
    if (target.exists() && (!target.isDir() || !QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                     QDir::Hidden | QDir::System)))
        throw TPlayerError(("The folder to extract into must be new or empty: " + folder).toStdString());

    std::vector<QString> paths;
    for (const TBookEntry& entry : FEntries) {
        // Every name is resolved before anything is written. A refused container therefore does
        // not even create the folder.
        if (!IsSafeStoredName(entry.Name))
            throw TPlayerError(("Refused: the book names a file outside the folder: " + entry.Name).toStdString());
        paths.push_back(ResolveStoredName(folder, entry.Name));
    }

    if (!QDir().mkpath(folder))
        throw TPlayerError(("Cannot create " + folder).toStdString());
    QStringList written;
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
        const QString& path = paths[i];
        // The result of mkpath is not checked here; a missing parent folder makes the open below
        // fail with its own message.
        QDir().mkpath(QFileInfo(path).path());
        // QSaveFile writes to a temporary file and renames it on commit. A failed entry leaves no
        // partial file, but the files already written stay. Two entries with the same path leave
        // the later one's bytes.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            throw TPlayerError(("Cannot write " + path + ": " + out.errorString()).toStdString());
        FReader->CopyTo(FEntries[i].Range, out);
        if (!out.commit())
            throw TPlayerError(("Cannot write " + path + ": " + out.errorString()).toStdString());
        written << path;
    }
    return written;
}

} // namespace pw
