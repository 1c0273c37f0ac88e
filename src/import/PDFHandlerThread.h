#pragma once

// The worker that runs a PDF import once the author has pressed OK.

#include <QString>
#include <QThread>

#include <memory>

namespace pw {

class TMessagePort;
class TPDFHandler;

inline constexpr int DefaultPDFQuality = 85;

class TPDFHandlerThread : public QThread {
    Q_OBJECT
public:
    // mainWindow receives the page messages, importWindow the progress;
    // suffix names this import's page files.
    TPDFHandlerThread(TMessagePort* mainWindow, const QString& suffix, TMessagePort* importWindow,
                      QObject* parent = nullptr);
    // Asks for a stop, waits for the worker to end and removes the
    // bookmarks of a run that was not committed.
    ~TPDFHandlerThread() override;

    TPDFHandler& Handler() const { return *FHandler; }
    const QString& Suffix() const { return FSuffix; }
    int Quality() const { return FQuality; }
    bool JpegFormat() const { return FJpegFormat; }

    // Sets the format on the thread and on its handler.
    void SetJpegFormat(bool jpeg);
    void SetQuality(int quality) { FQuality = quality; }
    void SetConverterPath(const QString& path) { FConverterPath = path; }
    void SetPagesFolder(const QString& folder) { FPagesFolder = folder; }
    void SetImagesFolder(const QString& folder) { FImagesFolder = folder; }
    void SetPDFFolder(const QString& folder) { FPDFFolder = folder; }
    // The book's contents file. The run writes its bookmarks to a file of
    // its own beside it (PendingTocFile), which joins the book's only when
    // the import has finished (CommitOutline): a cancelled import adds none.
    void SetTocFile(const QString& file) { FTocFile = file; }
    QString PendingTocFile() const;
    // Main thread, once the run has ended: appends the run's bookmarks to
    // the book's contents file and removes the run's own. False, with a log
    // line, when there were none or they could not be joined.
    bool CommitOutline();
    // Empty: all pages.
    void SetPageRange(const QString& range) { FPageRange = range; }
    // 0 the import, 1 the SWF pages only, 2 the page images only, 3 the contents only.
    void SetMode(int mode) { FMode = mode; }
    // 0 none, 1 vector shapes, 2 vector shapes and text.
    void SetRasterize(int rasterize) { FRasterize = rasterize; }
    // Read between pages.
    void RequestStop();

    void Execute();

protected:
    void run() override;

private:
    QString FSuffix;
    bool FJpegFormat = false;
    std::unique_ptr<TPDFHandler> FHandler;
    QString FConverterPath;
    QString FPagesFolder;
    QString FImagesFolder;
    QString FPDFFolder;
    QString FTocFile;
    QString FPageRange;
    int FQuality = DefaultPDFQuality;
    int FMode = 0;
    int FRasterize = 0;
};

} // namespace pw
