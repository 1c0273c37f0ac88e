/*
 * Runs one PDF import on a worker thread through an owned TPDFHandler, with the mode choosing the
 * steps. The run writes its bookmarks to a pending file named after the suffix. The main thread
 * joins them into the book's contents with CommitOutline after the run, and the destructor stops
 * the worker, waits and deletes a pending file left uncommitted.
 */
#include "import/PDFHandlerThread.h"

#include "core/MorLog.h"
#include "import/uPDFHandler.h"
#include "model/ModelError.h"
#include "model/TocFile.h"
#include "platform/WindowMessages.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

namespace pw {

TPDFHandlerThread::TPDFHandlerThread(TMessagePort* mainWindow, const QString& suffix, TMessagePort* importWindow,
                                     QObject* parent)
    : QThread(parent), FSuffix(suffix), FHandler(std::make_unique<TPDFHandler>(mainWindow, this, importWindow))
{
}

TPDFHandlerThread::~TPDFHandlerThread()
{
    // The stop is requested before waiting, so a running import ends at its next check instead of
    // finishing all pages.
    RequestStop();
    WaitForThread(this);
    if (const QString pending = PendingTocFile(); !pending.isEmpty())
        QFile::remove(pending);
}

QString TPDFHandlerThread::PendingTocFile() const
{
    if (FTocFile.isEmpty())
        return {};
    // E.g. contents file "/b/res/other/toc.xml" and suffix "7" give "/b/res/other/toc_7.xml";
    // empty while no contents file is set.
    return QFileInfo(FTocFile).path() + QStringLiteral("/toc_") + FSuffix + QStringLiteral(".xml");
}

bool TPDFHandlerThread::CommitOutline()
{
    const QString pending = PendingTocFile();
    if (pending.isEmpty() || !QFileInfo::exists(pending))
        return false;
    bool joined = false;
    try {
        joined = AppendTocItems(FTocFile, LoadTocFile(pending));
    } catch (const ModelError& error) {
        LogError(QStringLiteral("[PDF] The bookmarks could not join the contents: ") + error.Message());
    }
    // The pending file is removed whether the join worked or not, so a second call finds nothing
    // and returns false.
    QFile::remove(pending);
    return joined;
}

void TPDFHandlerThread::SetJpegFormat(bool jpeg)
{
    FJpegFormat = jpeg;
    FHandler->SetJpegFormat(jpeg);
}

void TPDFHandlerThread::RequestStop()
{
    FHandler->RequestStop();
}

void TPDFHandlerThread::run()
{
    Execute();
}

void TPDFHandlerThread::Execute()
{
    FHandler->SetConverterPath(FConverterPath);
    try {
        switch (FMode) {
        case 0:
            FHandler->SaveOutline(PendingTocFile(), FPageRange);
            FHandler->SavePageTexts(FPagesFolder, FPageRange);
            // Outline and texts run without a stop check; each later step runs only while no stop
            // is asked for, and SWF pages are skipped for JPEG imports. Images render at 96 for
            // JPEG and 36 otherwise.
            if (!FJpegFormat && !FHandler->StopRequested())
                FHandler->ConvertPagesToSWF(FPagesFolder, FPageRange, FRasterize);
            if (!FHandler->StopRequested())
                FHandler->SavePagePDFs(FPDFFolder, FPageRange);
            if (!FHandler->StopRequested())
                FHandler->RenderPages(FImagesFolder, FPageRange, FJpegFormat ? 96 : 36);
            break;
        case 1:
            FHandler->ConvertPagesToSWF(FPagesFolder, FPageRange, 0);
            break;
        case 2:
            FHandler->RenderPages(FImagesFolder, FPageRange, 36);
            break;
        case 3:
            FHandler->SaveOutline(PendingTocFile(), FPageRange);
            break;
        default:
            break;
        }
    } catch (const std::exception& error) {
        // The import window waits for the end of the thread, not for a message.
        LogError(QStringLiteral("[PDF] The import stopped: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace pw
