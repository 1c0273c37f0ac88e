#pragma once

// The project file container: the book's resource files, the book XML and
// the project XML packed one after another into one ".pw" file that is
// read from its end. The same writer, with its extras flag, appends a book
// to a copy of the player program.

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

class QFile;

namespace pw {

class TMessagePort;
class TMBook;
class TMPage;
class TPWProject;
class TContainerWriter;
class TContainerReader;
struct TContainerRange;

// The keys of a button set's info.ini, in the order of the indexes that the
// packer gives their pictures.
const QStringList& NavButtonKeys();

class TProjectSaver {
public:
    // The window receives WM_PACK_PROGRESS and WM_PACK_DONE; null: none.
    explicit TProjectSaver(TMessagePort* window = nullptr);
    ~TProjectSaver();

    // The target; unless SetPrefixFile names another file, it must exist
    // when saving starts and its bytes are the container's prefix.
    void SetFileName(const QString& fileName);
    // Takes the prefix from this file instead, so the caller need not
    // overwrite an earlier project file before packing succeeded, and the
    // target need not exist yet.
    void SetPrefixFile(const QString& fileName);
    // Takes the preloader movie and the data movie from this folder's
    // "files" tree instead of the work folder's: a program publication
    // stages its rewritten copies there and leaves the work folder alone.
    void SetStagingFolder(const QString& folder);
    // Packing works on these copies, never on the live model.
    void LoadXmlFiles(const QString& projectXmlFile, const QString& bookXmlFile);

    // Packs into a temporary file beside the target and replaces the
    // target only when everything was written. Returns 1; raises
    // StorageError on a missing target or a failed write.
    int Save();
    int SaveWithExtras();

    TPWProject* Project() const { return FProject.get(); }
    TMBook* Book() const { return FBook.get(); }

private:
    enum class TAppend { Missing, Empty, Stored };

    // A plain entry: the bytes then their count; pos and size stay 0 for
    // an empty file, which stores nothing.
    void AppendFile(TContainerWriter& out, const QString& fileName, std::uint32_t& pos, std::uint32_t& size);
    // An indexed item: the bytes, the index, then the count.
    void AppendIndexedFile(TContainerWriter& out, const QString& fileName, std::uint32_t index, std::uint32_t& pos,
                           std::uint32_t& size);
    // A plain entry recorded in a position and size field; a missing file
    // logs missingText (when given) with its path.
    template <class Pos, class Size>
    TAppend StoreFile(TContainerWriter& out, const QString& heldPath, Pos& posField, Size& sizeField,
                      const QString& missingText);
    // The pictures that exist as indexed items, then the info file; the
    // fields get the info file's position (0 when it stored nothing) and the
    // size of the whole group.
    template <class Pos, class Size>
    void StoreGroup(TContainerWriter& out, const QString& infoFile, const QStringList& pictures, Pos& posField,
                    Size& sizeField);

    void ClearPositions();
    void SaveBackground(TContainerWriter& out);
    void SaveNavButtons(TContainerWriter& out);
    void SaveNavBar(TContainerWriter& out);
    void SavePreloader(TContainerWriter& out);
    void SaveLogo(TContainerWriter& out);
    void SaveSearchIndex(TContainerWriter& out);
    void SaveToc(TContainerWriter& out);
    void SaveBgSound(TContainerWriter& out);
    void SaveBookDownload(TContainerWriter& out);
    void SavePages(TContainerWriter& out);
    void SaveExtras(TContainerWriter& out);
    void SaveXmls(TContainerWriter& out);
    bool DownloadsPacked() const;
    void Progress(unsigned msg, std::uintptr_t wParam);
    // The staged copy of a work-folder file when a staging folder is set.
    QString StagedOrWork(const QString& workFile, const QString& storedName) const;

    TMessagePort* FWindow;
    bool FExtras = false;
    QString FFileName;
    QString FPrefixFile;
    QString FStagingFolder;
    std::unique_ptr<TPWProject> FProject;
    std::unique_ptr<TMBook> FBook;
};

class TProjectOpener {
public:
    // The window receives WM_OPEN_PROGRESS, WM_OPEN_DONE and
    // WM_OPEN_EXETITLE; null: none.
    explicit TProjectOpener(TMessagePort* window = nullptr);
    ~TProjectOpener();

    // Reads the project and book XML from the file's end. Raises
    // StorageError for a damaged or foreign file.
    void Open(const QString& fileName);
    // Writes every stored file into the work folder's "files" tree and
    // points the model at them; a path field with nothing restored is
    // cleared unless it is a web address, also after a cancel. Raises
    // StorageError when the file is damaged or a file cannot be written;
    // entries whose names would leave the tree are skipped and logged.
    void SplitAll();
    // May be called from another thread; SplitAll looks between phases.
    void SetCancelled(bool cancelled) { FCancelled = cancelled; }

    TPWProject* Project() const { return FProject.get(); }
    TMBook* Book() const { return FBook.get(); }

private:
    void SplitProj();
    void SplitMagProj();
    void SplitProjBg();
    void SplitProjNavBtn();
    void SplitProjNavBarBg();
    void SplitPreloader();
    void SplitLogo();
    void SplitSearchFile();
    void SplitToc();
    void SplitBgSound();
    void SplitDownloadFiles();
    // False when cancelled.
    bool SplitPages();

    // After opening, a path field names the file restored for it, or a web
    // address, or nothing; these clear what was not restored.
    void KeepResourceNames();
    void ResolvePrint(TMPage& page);
    void ForgetPagePaths(TMPage& page);
    void ForgetPagePathsFrom(int firstPage);
    void ForgetOtherChapters();

    // Walks a navigation group backwards: the info file first, then each
    // item, named by nameOf(index) and written beside the info file.
    template <class NameOf>
    void SplitGroup(std::uint32_t pos, std::uint32_t size, const QString& folder, NameOf nameOf);
    // Writes the range under the files folder; returns the native path, or
    // empty when the stored name would leave the folder (logged).
    QString WriteEntry(const TContainerRange& range, const QString& storedName);
    // The same for a file name taken from the project file, restored into
    // folder; empty (logged) when it is no plain file name.
    QString WriteEntryAs(const TContainerRange& range, const QString& folder, const QString& fileName);
    void Progress(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam, const QString& text = QString());

    TMessagePort* FWindow;
    std::atomic<bool> FCancelled{false};
    QString FFileName;
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<TContainerReader> FReader;
    std::uint64_t FProjStart = 0;
    // Each entry is restored once, so more than the file's length written
    // means entries that overlap on purpose.
    std::uint64_t FWritten = 0;
    std::unique_ptr<TPWProject> FProject;
    std::unique_ptr<TMBook> FBook;
};

} // namespace pw
