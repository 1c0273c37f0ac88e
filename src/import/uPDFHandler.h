#pragma once

// The PDF import: the pages of one PDF become page files of the book (a
// JPEG, or an SWF made by the converter program with a JPEG thumbnail), a
// text file and a one-page PDF each, and its bookmarks entries of "toc.xml".

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace pw::pdf {
class TLeafPDF;
class TPDFDocument;
} // namespace pw::pdf

namespace pw {

class TMBook;
class TMessagePort;
class TPDFHandlerThread;

// A page range that does not read as numbers.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Splits text at delimiter; empty pieces are dropped except the last one.
QStringList SplitText(const QString& text, QChar delimiter);

// The pages of a range text such as "5,1-3", as decimal texts in the order
// written, each once, none below 1 or above pageCount. Raises
// EConvertError for a part that is not a number ("5-").
QStringList ParsePageRange(const QString& text, int pageCount);

// Runs program with its arguments (no shell), hidden, with input on its
// standard input, and waits at most timeoutMs; false when it did not start
// or did not end in time.
bool RunHidden(const QString& program, const QStringList& arguments, int timeoutMs, const QByteArray& input = {});

// Removes the files that the import named by suffix wrote into folders and
// that no page of book names: those of the pages that did not join a
// cancelled import, and preview pictures. Gives how many were removed.
int RemoveUnjoinedPageFiles(const TMBook& book, const QString& suffix, const QStringList& folders);

// The time one converter run may take before it is stopped.
inline constexpr int ConverterTimeLimitMs = 120000;

class TPDFHandler {
public:
    // Asks for the password, showing text first; false when cancelled.
    using TPasswordPrompt = std::function<bool(QString& text)>;
    // Shows a message to the author.
    using TNotice = std::function<void(const QString& text)>;

    // mainWindow receives WM_PDF_PAGE_IMAGE, importWindow the progress
    // messages; owner gives the page-file suffix and the quality.
    TPDFHandler(TMessagePort* mainWindow, TPDFHandlerThread* owner, TMessagePort* importWindow);
    ~TPDFHandler();
    TPDFHandler(const TPDFHandler&) = delete;
    TPDFHandler& operator=(const TPDFHandler&) = delete;

    void SetPrompts(TPasswordPrompt askPassword, TNotice notice);

    // Main thread: asks for the password only when the file is encrypted
    // and the empty one does not open it; a damaged, unsupported or
    // unreadable file gets a message instead. True once loaded.
    bool Open(const QString& path);
    // Renders the page to folder + the page-file name with k = page.
    int RenderPreviewPage(const QString& folder, int page, double dpi);
    // Appends the bookmarks to tocFile; an entry's page is its place in the
    // book when the range imports it, else 0.
    void SaveOutline(const QString& tocFile, const QString& range = {});
    void SavePageTexts(const QString& folder, const QString& range);
    void ConvertPagesToSWF(const QString& folder, const QString& range, int rasterize);
    void SavePagePDFs(const QString& folder, const QString& range);
    void RenderPages(const QString& folder, const QString& range, double dpi);

    void SetConverterPath(const QString& path) { FConverterPath = path; }
    QString GetSuffix() const;
    int Quality() const;
    void SetJpegFormat(bool jpeg) { FJpegFormat = jpeg; }
    // The book's page count before this import: bookmarks point past it.
    void SetFirstBookPage(int pagesBefore) { FPagesBefore = pagesBefore; }
    // Threads that work on pages at once; 0 = one per core.
    void SetThreadCount(int count) { FThreadCount = count; }
    // How long one converter run may take.
    void SetConverterTimeLimit(int milliseconds) { FConverterTimeLimit = milliseconds; }
    // Read between pages: the pages under way are finished, no new one begins.
    void RequestStop() { FStop = true; }
    bool StopRequested() const { return FStop; }

    int PageCount() const { return FPageCount; }
    int PageWidth() const { return FPageWidth; }
    int PageHeight() const { return FPageHeight; }
    const QString& FileName() const { return FFileName; }
    const QByteArray& Password() const { return FPassword; }
    const QStringList& ProcessedPages() const { return FProcessedPages; }
    // What the author is told of the pages that RenderPages did not join to
    // the book, and why; empty when every page joined. Read once the step
    // has ended.
    const QString& UnjoinedPagesNotice() const { return FUnjoinedNotice; }

    // What the author is told before the import when the file's page tree
    // declares or points to pages that do not read; empty when every page
    // reads. Set by Open.
    const QString& UnreadPagesNotice() const { return FUnreadNotice; }

    // folder + the PDF's name with "_" + k + "_" + suffix + extension.
    QString PageFileName(const QString& folder, int k, const QString& extension) const;
    // The pages a range selects: all of them for an empty range.
    QStringList SelectedPages(const QString& range) const;

private:
    using TPageWork = std::function<void(pdf::TLeafPDF* pdf, int index)>;
    // Runs work for every index on the page threads, each with its own copy
    // of the document when needsDocument; after(index) runs on the calling
    // thread in index order, each once its page is done. PageLost(index)
    // then tells whether the page's work could not rely on the file: its
    // copy did not load, or the file changed before its work ended.
    void ForEachPage(int count, bool needsDocument, const TPageWork& work, const std::function<void(int)>& after);
    bool PageLost(int index) const { return FLost[static_cast<std::size_t>(index)] != 0; }
    // Removes the file that a page whose work was lost wrote.
    void DropLostPageFile(const QString& page, const QString& file) const;
    int EffectiveThreadCount(int count) const;
    void ResetWorkers();
    void Notice(const QString& text) const;
    QStringList ConverterArguments(int page, const QString& outFile, int rasterize) const;
    // What the converter reads on its standard input: the password, if any.
    QByteArray ConverterInput() const;

    TMessagePort* FMainWindow;
    TPDFHandlerThread* FOwner;
    TMessagePort* FImportWindow;
    std::unique_ptr<pdf::TLeafPDF> FPDF;
    pdf::TPDFDocument* FDocument = nullptr;
    // One façade per page thread, kept for the steps of a run.
    std::vector<std::unique_ptr<pdf::TLeafPDF>> FWorkers;
    // By page of the running step: its work was lost (see ForEachPage).
    std::vector<char> FLost;
    QString FUnjoinedNotice;
    QString FUnreadNotice;
    int FPageCount = 0;
    int FPageWidth = 0;
    int FPageHeight = 0;
    QString FConverterPath;
    QString FFileName;
    QByteArray FPassword;
    QStringList FProcessedPages;
    bool FJpegFormat = false;
    int FPagesBefore = 0;
    int FThreadCount = 0;
    int FConverterTimeLimit = ConverterTimeLimitMs;
    std::atomic<bool> FStop{false};
    TPasswordPrompt FAskPassword;
    TNotice FNotice;
};

} // namespace pw
