/*
 * Opens a PDF through the LeafPDF library and turns a page selection into per-page files for a
 * book import: text files, SWF movies made by an external converter, one-page PDFs and JPEG
 * pictures, plus its bookmarks as contents items. Open must succeed first, because it sets the
 * document, password and page count that every step relies on. Each step hands its pages to
 * ForEachPage. ForEachPage runs the work on a pool of threads, each with its own copy of the
 * opened document, and runs the step's follow-up on the calling thread strictly in selection
 * order. Page files carry the owner's suffix, which RemoveUnjoinedPageFiles matches when it clears
 * files that no page names.
 */
#include "import/uPDFHandler.h"

#include "core/MorLog.h"
#include "import/ImportMessages.h"
#include "import/PDFHandlerThread.h"
#include "model/MBook.h"
#include "model/MPageElements.h"
#include "model/TocFile.h"
#include "pdf/leaf/LeafPDF.h"
#include "platform/Process.h"
#include "platform/WindowMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace pw {

namespace {

// Levels of bookmarks that go into "toc.xml".
constexpr int MaxOutlineLevel = 3;

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Surrounding blanks are allowed; anything else throws EConvertError. " 12 " gives 12, while "1a",
// "" and a number too large for int throw.
int ToInteger(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return value;
}

// The rasterize options of the converter, by the import window's list index.
QStringList RasterizeArguments(int rasterize)
{
    // Index 1 adds poly2bitmap and 2 adds bitmap. 0 or any other index keeps only the base
    // options.
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("internallinkfunction=true"), QStringLiteral("-G")};
    if (rasterize == 1)
        arguments << QStringLiteral("-s") << QStringLiteral("poly2bitmap");
    else if (rasterize == 2)
        arguments << QStringLiteral("-s") << QStringLiteral("bitmap");
    return arguments;
}

// Every line end, whether CRLF, CR or LF, is written as CRLF, and the last line gets one too:
// "a\rb" is written as "a\r\nb\r\n". Empty text gives an empty file. A file that cannot be opened
// throws.
void WriteTextLines(const QString& fileName, const std::string& text)
{
    QString lines = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!lines.isEmpty() && !lines.endsWith(QLatin1Char('\n')))
        lines += QLatin1Char('\n');
    lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + Utf8(fileName));
    file.write(lines.toUtf8());
}

// BookPages maps a PDF page number to the book page that PDF page becomes.
struct TOutlineWalk {
    pdf::TLeafPDF& Pdf;
    const std::map<int, int>& BookPages;
    // Items met before: a damaged outline that links back ends there.
    std::set<const void*> Seen;
};

// Siblings are followed through NextOutlineItem and children are read one level deeper, so items
// past level 3 are dropped with everything under them. A bookmark to a page outside the selection
// gets page 0. An item met a second time ends the list it is in, so a looping outline cannot
// recurse forever.
void ReadOutlineItems(TOutlineWalk& walk, pdf::TPDFIndRef* item, int level, TTocItems& into)
{
    for (; item && level <= MaxOutlineLevel; item = walk.Pdf.NextOutlineItem(item)) {
        if (!walk.Seen.insert(item).second)
            break;
        TTocItem entry;
        const auto found = walk.BookPages.find(walk.Pdf.OutlineItemPage(item));
        entry.page = found == walk.BookPages.end() ? 0 : found->second;
        const std::string title = walk.Pdf.OutlineItemTitle(item);
        entry.value = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
        ReadOutlineItems(walk, walk.Pdf.FirstChildOutlineItem(item), level + 1, entry.Items);
        into.append(std::move(entry));
    }
}

} // namespace

// Drops empty pieces except the last one: "1,,3," gives "1", "3", "". So "-5" split at '-' gives
// just "5", while "3-" keeps its empty tail and gives two parts.
QStringList SplitText(const QString& text, QChar delimiter)
{
    QStringList pieces = text.split(delimiter);
    QStringList result;
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (!pieces[i].isEmpty() || i == pieces.size() - 1)
            result.append(pieces[i]);
    return result;
}

// Returns page numbers as text, in the order written, each once, and only those from 1 to
// pageCount. With 5 pages, "3,1-2,2,9" gives 3, 1, 2. A range runs from its first part to its
// second, so "4-2" gives nothing and "2-4-6" gives 2 to 4. "3-" throws EConvertError, as does any
// non-number. Empty pieces, such as after a trailing comma, are skipped.
QStringList ParsePageRange(const QString& text, int pageCount)
{
    QStringList pages;
    const auto add = [&](int page) {
        // Page numbers below 1 name no page.
        const QString number = QString::number(page);
        if (page >= 1 && page <= pageCount && !pages.contains(number))
            pages.append(number);
    };
    for (const QString& piece : SplitText(text, QLatin1Char(','))) {
        const QStringList parts = SplitText(piece, QLatin1Char('-'));
        if (parts.size() == 1) {
            if (!parts[0].isEmpty())
                add(ToInteger(parts[0]));
        } else if (parts.size() >= 2) {
            const int from = ToInteger(parts[0]);
            const int to = ToInteger(parts[1]);
            // Bounded by the document, so a huge range costs nothing.
            for (int page = std::max(from, 1); page <= std::min(to, pageCount); ++page)
                add(page);
        }
    }
    return pages;
}

// A run counts as done when the program started, did not time out and did not crash. Its exit code
// is not looked at.
bool RunHidden(const QString& program, const QStringList& arguments, int timeoutMs, const QByteArray& input)
{
    const TProcessResult result = RunProgram(program, arguments, {}, timeoutMs, input);
    // The input may hold a password: only the program and why are logged.
    if (!result.Started || result.TimedOut || result.Crashed) {
        LogError(QStringLiteral("[PDF] %1 did not finish: %2").arg(QFileInfo(program).fileName(), result.ErrorText));
        return false;
    }
    return true;
}

// Collects the absolute path of every file that any page of any chapter names: print, search text,
// download, and each file element's source and thumbnail. Then, in each listed folder (hidden
// files included, subfolders not), it deletes files whose name holds "_<suffix>." and that no page
// names, and returns how many went. An empty suffix returns 0 at once, because the mark would then
// be "_." and match files from any import.
int RemoveUnjoinedPageFiles(const TMBook& book, const QString& suffix, const QStringList& folders)
{
    if (suffix.isEmpty())
        return 0;
    QSet<QString> named;
    const auto name = [&named](const QString& file) {
        if (!file.isEmpty())
            named.insert(QFileInfo(file).absoluteFilePath());
    };
    for (int c = 0; c < book.Chapters->Count(); ++c) {
        const TMPages& pages = *book.Chapters->GetItem(c)->Pages;
        for (int p = 0; p < pages.Count(); ++p) {
            const TMPage& page = *pages.GetItem(p);
            name(page.print);
            name(page.searchtxt);
            name(page.download);
            for (int e = 0; e < page.elem->Count(); ++e)
                if (const auto* file = dynamic_cast<const TBasicVisualPageFileElement*>(page.elem->GetItem(e))) {
                    name(file->Src());
                    name(file->thumb);
                }
        }
    }
    // Every file of one import carries its suffix, a GUID made for it.
    const QString mark = QLatin1Char('_') + suffix + QLatin1Char('.');
    int removed = 0;
    for (const QString& folder : folders) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& file : files)
            if (file.fileName().contains(mark) && !named.contains(file.absoluteFilePath()) &&
                QFile::remove(file.absoluteFilePath()))
                ++removed;
    }
    return removed;
}

// FPDF is the handler's own library instance; it holds the opened document that the worker copies
// are made from.
TPDFHandler::TPDFHandler(TMessagePort* mainWindow, TPDFHandlerThread* owner, TMessagePort* importWindow)
    : FMainWindow(mainWindow), FOwner(owner), FImportWindow(importWindow), FPDF(std::make_unique<pdf::TLeafPDF>())
{
}

TPDFHandler::~TPDFHandler() = default;

void TPDFHandler::SetPrompts(TPasswordPrompt askPassword, TNotice notice)
{
    FAskPassword = std::move(askPassword);
    FNotice = std::move(notice);
}

// Always logged. It is shown to the user only when a notice callback was set through SetPrompts.
void TPDFHandler::Notice(const QString& text) const
{
    LogInfo(QStringLiteral("[PDF] ") + text);
    if (FNotice)
        FNotice(text);
}

// FFileName is set first and is kept even when opening fails. The previous document and every
// worker copy are dropped, since those copies were made from it. The file is first probed without
// a password. Only a wrong-password result leads to the prompt loop, which ends when the prompt is
// cancelled or missing; every other error ends with a notice.
bool TPDFHandler::Open(const QString& path)
{
    FFileName = QFileInfo(path).absoluteFilePath();
    if (FDocument) {
        FPDF->DiscardDocument(FDocument);
        FDocument = nullptr;
    }
    ResetWorkers();
    FPageCount = FPageWidth = FPageHeight = 0;
    FPassword.clear();
    FUnreadNotice.clear();

    const std::string fileName = Utf8(FFileName);
    const QString shown = QDir::toNativeSeparators(FFileName);
    const QString damaged =
        QStringLiteral("The file \"%1\" is damaged or is not a PDF document, so it cannot be imported.").arg(shown);
    const auto probe = [&](const QByteArray& password) {
        pdf::TLeafPDFStringList* result = FPDF->ProbeFile(fileName, password.toStdString());
        const bool opens = result != nullptr;
        FPDF->FreeProbe(result);
        return opens;
    };
    QByteArray password;
    if (!probe(password)) {
        switch (FPDF->LastError()) {
        case pdf::LeafErrorWrongPassword:
            break;
        case pdf::LeafErrorUnsupportedEncryption:
            Notice(QStringLiteral("The file \"%1\" is protected by an encryption method that this program cannot "
                                  "read (such as AES-256), so it cannot be imported.")
                       .arg(shown));
            return false;
        case pdf::LeafErrorNotPDF:
            Notice(damaged);
            return false;
        default:
            Notice(QStringLiteral("The file \"%1\" cannot be read.").arg(shown));
            return false;
        }
        QString text;
        for (;;) {
            if (!FAskPassword || !FAskPassword(text))
                return false;
            password = text.toUtf8();
            if (probe(password))
                break;
            Notice(QStringLiteral("Password is incorrect. Please try again."));
        }
    }
    FPDF->SetLoadPassword(password.toStdString());
    // Probing only tells whether the file opens. The full load uses the password that was found
    // and must return 1.
    if (FPDF->LoadFromFile(fileName) != 1) {
        Notice(damaged);
        return false;
    }
    // A file whose pages cannot be found would import as an empty book
    // with its bookmarks pointing nowhere.
    if (FPDF->PageCount() < 1) {
        FPDF->DiscardDocument(FPDF->CurrentDocument());
        Notice(damaged);
        return false;
    }
    FPassword = password;
    FDocument = FPDF->CurrentDocument();
    FPageCount = FPDF->PageCount();
    // With 10 pages declared, 7 read and 3 unread, the notice says "3 of its 10 pages" and "the 7
    // pages". When the counts do not add up, it says "at least 3 of its pages". The notice is kept
    // in FUnreadNotice and logged, not shown here.
    if (const int unread = FPDF->UnreadPageCount(); unread > 0) {
        const int declared = FPDF->DeclaredPageCount();
        const QString lost = declared == FPageCount + unread
                                 ? QStringLiteral("%1 of its %2 pages").arg(unread).arg(declared)
                                 : QStringLiteral("at least %1 of its pages").arg(unread);
        const QString kept =
            FPageCount == 1 ? QStringLiteral("the one page") : QStringLiteral("the %1 pages").arg(FPageCount);
        FUnreadNotice = QStringLiteral("The file \"%1\" is damaged: %2 could not be read. Only %3 that could be "
                                       "read will be imported.")
                            .arg(shown, lost, kept);
        LogError(QStringLiteral("[PDF] ") + FUnreadNotice);
    }
    FPDF->MakePageCurrent(1);
    // The first page's size is rounded to whole units: 595.3 gives 595.
    FPageWidth = static_cast<int>(std::lround(FPDF->PageWidth()));
    FPageHeight = static_cast<int>(std::lround(FPDF->PageHeight()));
    return true;
}

QString TPDFHandler::GetSuffix() const
{
    return FOwner ? FOwner->Suffix() : QString();
}

int TPDFHandler::Quality() const
{
    return FOwner ? FOwner->Quality() : DefaultPDFQuality;
}

// A slash is added only when the folder does not already end in a separator. With folder
// "w/pages", file "Report.v2.pdf", k 3 and suffix "ab", the name is "w/pages/Report.v2_3_ab.jpg".
// The step functions pass the position in the selection as k.
QString TPDFHandler::PageFileName(const QString& folder, int k, const QString& extension) const
{
    QString name = folder;
    if (!name.isEmpty() && !name.endsWith(QLatin1Char('/')) && !name.endsWith(QLatin1Char('\\')))
        name += QLatin1Char('/');
    return name + QFileInfo(FFileName).completeBaseName() + QLatin1Char('_') + QString::number(k) + QLatin1Char('_') +
           GetSuffix() + extension;
}

// An empty range selects every page, in order.
QStringList TPDFHandler::SelectedPages(const QString& range) const
{
    if (!range.isEmpty())
        return ParsePageRange(range, FPageCount);
    QStringList pages;
    for (int page = 1; page <= FPageCount; ++page)
        pages.append(QString::number(page));
    return pages;
}

// Draws with the handler's own instance on the calling thread and names the file by the page
// number. Returns 0 when no document is open.
int TPDFHandler::RenderPreviewPage(const QString& folder, int page, double dpi)
{
    if (!FDocument)
        return 0;
    return FPDF->RenderPageImageToFile(dpi, page, 1, Utf8(PageFileName(folder, page, QStringLiteral(".jpg"))));
}

// Emptying FWorkers makes the next step load fresh copies from the current document.
void TPDFHandler::ResetWorkers()
{
    FWorkers.clear();
}

// Uses FThreadCount when positive, else the usable processor count, held between 1 and count. So 8
// processors and 3 pages give 3 threads, and 0 pages give 1.
int TPDFHandler::EffectiveThreadCount(int count) const
{
    int threads = FThreadCount > 0 ? FThreadCount : UsableProcessorCount();
    return std::clamp(threads, 1, std::max(count, 1));
}

// Workers take the next index from a shared counter, so pages finish in any order. The calling
// thread waits for each index in turn and only then calls after, so if page 2 finishes before page
// 0, after(2) runs only once after(0) and after(1) have. FLost records, per index, whether the
// work was dropped, for PageLost to read during after. FWorkers only grows, and its copies are
// kept across steps.
void TPDFHandler::ForEachPage(int count, bool needsDocument, const TPageWork& work,
                              const std::function<void(int)>& after)
{
    if (count <= 0)
        return;
    const int threads = EffectiveThreadCount(count);
    // FWorkers is sized before any thread starts, and each thread touches only its own slot, so no
    // thread sees the vector change.
    if (static_cast<int>(FWorkers.size()) < threads)
        FWorkers.resize(static_cast<std::size_t>(threads));

    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> done(static_cast<std::size_t>(count), 0);
    FLost.assign(static_cast<std::size_t>(count), 0);
    int running = threads;
    std::atomic<int> next{0};

    const auto worker = [&](int slot) {
        pdf::TLeafPDF* pdf = nullptr;
        bool usable = true;
        if (needsDocument) {
            // A copy is made once per slot from the opened document in FPDF, with the same
            // password, and is reused by later steps.
            try {
                std::unique_ptr<pdf::TLeafPDF>& own = FWorkers[static_cast<std::size_t>(slot)];
                if (!own) {
                    auto fresh = std::make_unique<pdf::TLeafPDF>();
                    fresh->SetLoadPassword(FPassword.toStdString());
                    // From the bytes the window's document views: one copy
                    // for every thread, and the file that was opened even
                    // when another has taken its name since.
                    if (FDocument && fresh->LoadFromDocument(*FPDF, FDocument) == 1)
                        own = std::move(fresh);
                }
                pdf = own.get();
            } catch (const std::exception&) {
                pdf = nullptr;
            }
            // A copy that does not load does no page: the blank document
            // it holds instead must not become a page of the book.
            usable = pdf != nullptr;
        }
        for (;;) {
            // After a stop, each worker takes count, so the remaining pages are never started nor
            // marked done.
            const int index = FStop ? count : next.fetch_add(1);
            if (index >= count)
                break;
            // Once the file has changed, no more work is built on what it now holds.
            bool lost = !usable || (pdf && pdf->SourceFileChanged());
            if (!lost) {
                try {
                    work(pdf, index);
                } catch (const std::exception&) {
                    // The page's file stays missing, and the page out of the book.
                }
                lost = pdf && pdf->SourceFileChanged();
            }
            // done and FLost are written under the lock the calling thread waits on, so it sees
            // both values when it wakes.
            std::lock_guard guard(lock);
            FLost[static_cast<std::size_t>(index)] = lost ? 1 : 0;
            done[static_cast<std::size_t>(index)] = 1;
            changed.notify_all();
        }
        // Counting workers out lets the waiting loop end when pages stay undone after a stop.
        std::lock_guard guard(lock);
        --running;
        changed.notify_all();
    };

    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(threads));
    for (int slot = 0; slot < threads; ++slot)
        pool.emplace_back(worker, slot);

    for (int index = 0; index < count; ++index) {
        {
            std::unique_lock guard(lock);
            // The wait ends when this index is done or every worker has left. In the second case,
            // the loop stops here.
            changed.wait(guard, [&] { return done[static_cast<std::size_t>(index)] != 0 || running == 0; });
            if (done[static_cast<std::size_t>(index)] == 0)
                break;
        }
        // What was announced before a stop stays; pages finished after it
        // are not announced, so none joins the book once Cancel is pressed.
        if (FStop)
            break;
        try {
            after(index);
        } catch (const std::exception& error) {
            // The page threads must still be joined; the rest of the step is dropped.
            LogError(QStringLiteral("[PDF] ") + QString::fromUtf8(error.what()));
            // Setting FStop makes workers take no more pages, and the next index then breaks the
            // loop.
            FStop = true;
        }
    }
    for (std::thread& thread : pool)
        thread.join();
}

// Each selected PDF page maps to a book page: with 4 pages before the import and range "3,5", PDF
// page 3 becomes page 5 and PDF page 5 becomes page 6. The walk runs on the handler's own instance
// after making the opened document current. A bad range rethrows EConvertError. Any other failure
// is logged, and the items read so far are written.
void TPDFHandler::SaveOutline(const QString& tocFile, const QString& range)
{
    TTocItems items;
    try {
        std::map<int, int> bookPages;
        const QStringList pages = SelectedPages(range);
        for (int k = 0; k < pages.size(); ++k)
            bookPages.emplace(pages[k].toInt(), FPagesBefore + k + 1);
        if (FDocument && FPDF->MakeDocumentCurrent(FDocument) == 1) {
            TOutlineWalk walk{*FPDF, bookPages, {}};
            ReadOutlineItems(walk, FPDF->FirstOutlineItem(), 1, items);
        }
    } catch (const EConvertError&) {
        throw;
    } catch (const std::exception& error) {
        LogError(QStringLiteral("[PDF] The bookmarks could not be read: ") + QString::fromUtf8(error.what()));
    }
    // Written also when the walk failed, so that the file exists.
    AppendTocItems(tocFile, items);
}

// Writes one text file per selected page, named by its position in the selection. A page lost
// while being read has its file removed, and progress goes out for every page in order.
void TPDFHandler::SavePageTexts(const QString& folder, const QString& range)
{
    const QStringList pages = SelectedPages(range);
    const int count = static_cast<int>(pages.size());
    ForEachPage(
        count, true,
        [&](pdf::TLeafPDF* pdf, int index) {
            pdf->MakePageCurrent(pages[index].toInt());
            WriteTextLines(PageFileName(folder, index + 1, QStringLiteral(".txt")), pdf->ReadPageText(0));
        },
        [&](int index) {
            if (PageLost(index))
                DropLostPageFile(pages[index], PageFileName(folder, index + 1, QStringLiteral(".txt")));
            SendMessage(FImportWindow, WM_PDF_TEXT_PROGRESS, index, count);
        });
}

// Removes the page's file, if one was written, and logs which PDF page was dropped.
void TPDFHandler::DropLostPageFile(const QString& page, const QString& file) const
{
    QFile::remove(file);
    LogError(QStringLiteral("[PDF] Page %1 was dropped: the PDF changed while it was read, or could not be read: %2")
                 .arg(page, file));
}

// The picture quality rides on -j, the PDF is named by FFileName and the output file comes last.
// rasterize picks the extra options through RasterizeArguments.
QStringList TPDFHandler::ConverterArguments(int page, const QString& outFile, int rasterize) const
{
    QStringList arguments{QStringLiteral("-q"), QStringLiteral("-t"),
                          QStringLiteral("-f"), QStringLiteral("-T"),
                          QStringLiteral("9"),  QStringLiteral("-j") + QString::number(Quality())};
    // The password itself goes through the converter's standard input
    // (ConverterInput): any user can read a program's arguments.
    if (!FPassword.isEmpty())
        arguments << QStringLiteral("--password-stdin");
    arguments << RasterizeArguments(rasterize) << QStringLiteral("-p") << QString::number(page) << QStringLiteral("-f")
              << FFileName << outFile;
    return arguments;
}

// Empty when there is no password, which matches ConverterArguments leaving out --password-stdin.
QByteArray TPDFHandler::ConverterInput() const
{
    // The converter drops one line feed at the end, so a password that
    // itself ends in one arrives whole.
    return FPassword.isEmpty() ? QByteArray() : FPassword + '\n';
}

// A missing converter is logged once here, and each page then returns without output. The
// selection replaces FProcessedPages for an explicit range and is added to it for the whole
// document. Converter path, time limit and input are read once into locals shared by all threads.
// No document copy is needed because the converter opens the file itself, so no page is marked
// lost. WM_PDF_SWF_DONE is sent even after a stop.
void TPDFHandler::ConvertPagesToSWF(const QString& folder, const QString& range, int rasterize)
{
    if (!QFileInfo(FConverterPath).isFile())
        LogError(QStringLiteral("[PDF] The converter is missing: ") + FConverterPath);
    const QStringList pages = SelectedPages(range);
    if (!range.isEmpty())
        FProcessedPages = pages;
    else
        FProcessedPages += pages;
    const int count = static_cast<int>(pages.size());
    const QString converter = FConverterPath;
    const int timeLimit = FConverterTimeLimit;
    const QByteArray input = ConverterInput();
    ForEachPage(
        count, false,
        [&](pdf::TLeafPDF*, int index) {
            if (!QFileInfo(converter).isFile())
                return;
            const int page = pages[index].toInt();
            const QString out = PageFileName(folder, index + 1, QStringLiteral(".swf"));
            RunHidden(converter, ConverterArguments(page, out, rasterize), timeLimit, input);
            // Some pages convert only with their shapes made pictures.
            if (!QFileInfo::exists(out))
                RunHidden(converter, ConverterArguments(page, out, 1), timeLimit, input);
        },
        [&](int index) { SendMessage(FImportWindow, WM_PDF_SWF_PROGRESS, index, count); });
    SendMessage(FImportWindow, WM_PDF_SWF_DONE, 0, 0);
}

void TPDFHandler::SavePagePDFs(const QString& folder, const QString& range)
{
    const QStringList pages = SelectedPages(range);
    const int count = static_cast<int>(pages.size());
    // failed marks pages whose copy or save did not work. They are logged in order in the
    // follow-up, while lost pages have their file removed instead.
    std::vector<char> failed(static_cast<std::size_t>(count), 0);
    ForEachPage(
        count, true,
        [&](pdf::TLeafPDF* pdf, int index) {
            // Each thread switches only its own copy's current document, so copying pages never
            // disturbs another thread.
            pdf::TPDFDocument* source = pdf->CurrentDocument();
            // Selecting a page prepares it for drawing, which the copy
            // carries: every page is selected once before its copy, so that
            // the file does not depend on which thread did the page's text.
            pdf->MakePageCurrent(pages[index].toInt());
            // A failed copy leaves the source selected: it is neither saved
            // as the page's file nor discarded.
            if (pdf->CopyPagesToNewDocument(pages[index].toInt(), 1) != 1) {
                failed[static_cast<std::size_t>(index)] = 1;
                pdf->MakeDocumentCurrent(source);
                return;
            }
            // After a successful copy, the new one-page document is current, and its only page is
            // 1.
            pdf::TPDFDocument* copy = pdf->CurrentDocument();
            pdf->MakePageCurrent(1);
            if (!pdf->SaveToFile(Utf8(PageFileName(folder, index + 1, QStringLiteral(".pdf")))))
                failed[static_cast<std::size_t>(index)] = 1;
            pdf->DiscardDocument(copy);
            pdf->MakeDocumentCurrent(source);
        },
        [&](int index) {
            if (PageLost(index))
                DropLostPageFile(pages[index], PageFileName(folder, index + 1, QStringLiteral(".pdf")));
            else if (failed[static_cast<std::size_t>(index)])
                LogError(QStringLiteral("[PDF] Page %1 could not be saved as its own PDF.").arg(pages[index]));
            SendMessage(FImportWindow, WM_PDF_SPLIT_PROGRESS, index, count);
        });
    SendMessage(FImportWindow, WM_PDF_SPLIT_DONE, 0, 0);
}

// Renders each selected page to a JPEG at dpi and keeps the library's error text per index, or
// "failed" when it gives none. In order: a lost page is removed and listed as changed, a page with
// no error and an existing file joins, and any other page is logged and listed as not drawn. The
// import window gets progress for every page. The main window gets the picture path only for pages
// that join, with WParam 1 when FJpegFormat is set.
void TPDFHandler::RenderPages(const QString& folder, const QString& range, double dpi)
{
    FUnjoinedNotice.clear();
    const QStringList pages = SelectedPages(range);
    const int count = static_cast<int>(pages.size());
    std::vector<std::string> errors(static_cast<std::size_t>(count));
    QStringList changedPages;
    QStringList undrawnPages;
    ForEachPage(
        count, true,
        [&](pdf::TLeafPDF* pdf, int index) {
            const QString file = PageFileName(folder, index + 1, QStringLiteral(".jpg"));
            if (pdf->RenderPageImageToFile(dpi, pages[index].toInt(), 1, Utf8(file)) != 1)
                errors[static_cast<std::size_t>(index)] =
                    pdf->RenderErrorText().empty() ? std::string("failed") : pdf->RenderErrorText();
        },
        [&](int index) {
            const QString picture = PageFileName(folder, index + 1, QStringLiteral(".jpg"));
            const std::string& error = errors[static_cast<std::size_t>(index)];
            // The picture is the page, or in SWF format its thumbnail.
            bool joins = false;
            if (PageLost(index)) {
                DropLostPageFile(pages[index], picture);
                changedPages << pages[index];
            } else if (error.empty() && QFileInfo::exists(picture)) {
                joins = true;
            } else {
                const QString why = error.empty() ? QStringLiteral("no picture was written")
                                                  : QString::fromUtf8(error.data(), qsizetype(error.size()));
                LogError(QStringLiteral("[PDF] Page %1 was not rendered: %2").arg(pages[index], why));
                undrawnPages << pages[index];
            }
            SendMessage(FImportWindow, WM_PDF_PAGE_IMAGE, index, count);
            // The main window adds the page before the next one is announced;
            // a page without its file would join the book empty.
            if (joins)
                SendMessage(FMainWindow, WM_PDF_PAGE_IMAGE, FJpegFormat ? 1 : 0, 0, picture);
        });
    // The lists hold PDF page numbers, so pages 4 and 7 changed give "...: 4, 7.". Both notices
    // are joined by a line feed into FUnjoinedNotice for the caller, and WM_PDF_IMAGES_DONE is
    // sent in every case.
    const QString shown = QDir::toNativeSeparators(FFileName);
    QStringList notices;
    if (!changedPages.isEmpty())
        notices << QStringLiteral("The file \"%1\" was changed or cut while it was imported, so these pages of it "
                                  "were not imported: %2.")
                       .arg(shown, changedPages.join(QStringLiteral(", ")));
    if (!undrawnPages.isEmpty())
        notices << QStringLiteral("These pages of \"%1\" could not be drawn and were not imported: %2.")
                       .arg(shown, undrawnPages.join(QStringLiteral(", ")));
    FUnjoinedNotice = notices.join(QLatin1Char('\n'));
    if (!FUnjoinedNotice.isEmpty())
        LogError(QStringLiteral("[PDF] ") + FUnjoinedNotice);
    SendMessage(FImportWindow, WM_PDF_IMAGES_DONE, 0, 0);
}

} // namespace pw
