#pragma once

// The media import: pictures, SWF movies and videos become pages of the open
// book, one page per file, each with its copy in the work pages folder, a
// thumbnail and a contents item.

#include "media/GDIUtils.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

namespace pw {

class TBasicVisualPageFileElement;
class TMBook;
class TMessagePort;
class TPWProject;

// What the worker prepared for one file, handed to the main thread.
struct TImportedPage {
    std::unique_ptr<TBasicVisualPageFileElement> Element;
    int Width = 0; // the media's own size
    int Height = 0;
    QString Copy;
    QString Thumbnail;
    QString PrintFile;
    QString Caption;
};

// The size that the book's first page fixes for every page: its print
// file's stage, picture or video size, 464 x 600 when there is no page or
// the file does not read.
QSize FirstPageSize(const TMBook& book);

class TImportThread : public QThread {
    Q_OBJECT
public:
    // Create on the main thread: the book and project are the main window's
    // live objects and are only touched there, inside one blocking call per
    // page. progressWindow receives WM_IMPORT_PROGRESS and WM_IMPORT_DONE,
    // mainWindow WM_IMPORT_PAGE_ADDED with Data = {thumbnail, caption}.
    // progressWindow also receives WM_IMPORT_PROBLEM for each file that was
    // not imported or only in part.
    TImportThread(TMessagePort* progressWindow, TMBook& book, TPWProject& project, const QStringList& files,
                  TMessagePort* mainWindow, QObject* parent = nullptr);
    // Asks for a stop and waits for the thread to end.
    ~TImportThread() override;

    // Read between files: the file being processed is finished first.
    void RequestStop() { FStop = true; }
    bool StopRequested() const { return FStop; }

    void Execute();
    void ProcessFiles();
    // False when the file could not be read and was skipped.
    bool AddPage(const QString& source, int pagesBefore);

    // Writes the picture to destination, fitted into 1400 x 1400 when larger;
    // one that needs neither fitting nor another encoder is copied byte for
    // byte, once it was seen to decode. A fitted picture whose format has no
    // encoder (GIF) is written as PNG, and destination is renamed so.
    // Complete or Partial when a file was written.
    static TPictureStatus FitImageTo1400(const QString& source, QString& destination);
    // No SWF player here: a neutral placeholder in the stage's proportions.
    static bool MakeSWFThumbnail(const QString& swfFile, const QString& thumbnailFile, int frameLimit);
    // Main thread only, like the three below.
    void SetPageSizeFromFirstPage();
    void RegenerateDesignerMovies();
    void AddTocItem(const QString& caption, int pageNumber);

protected:
    void run() override;

private:
    // Runs on the main thread: appends the page and does what follows in
    // order.
    void CommitPage(TImportedPage& page);
    // Tells the progress window about a file that was not imported, or
    // only in part.
    void ReportProblem(const QString& source, const QString& reason, bool imported = false);

    TMessagePort* FProgressWindow;
    TMessagePort* FMainWindow;
    TMBook& FBook;
    TPWProject& FProject;
    QStringList FFiles;
    std::unique_ptr<TMessagePort> FCommitPort;
    int FPageCount = 0;
    std::atomic<bool> FStop{false};
};

} // namespace pw
