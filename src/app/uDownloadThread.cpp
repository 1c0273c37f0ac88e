/*
 * Runs the queued downloads one after another on the worker thread and reports every step to the
 * notify port by messages. Each address is checked first. Size is capped twice: once in the
 * progress callback while bytes arrive, and again on the finished file. run takes entries from
 * FQueue without a lock, records each outcome in FResults and posts one overall code at the end.
 */
#include "app/uDownloadThread.h"

#include "app/AppMessages.h"
#include "app/AppSettings.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "platform/WindowMessages.h"

#include <QFile>
#include <QFileInfo>

namespace pw {

TDownloadThread::TDownloadThread(TMessagePort* notify, QObject* parent) : QThread(parent), FNotify(notify)
{
}

TDownloadThread::~TDownloadThread()
{
    CancelAndWait();
}

void TDownloadThread::AddDownload(const QString& url, const QString& targetFile, qint64 maxBytes)
{
    FQueue.append({url, targetFile, maxBytes});
}

void TDownloadThread::CancelAndWait()
{
    Cancel();
    if (isRunning())
        WaitForThread(this);
}

bool TDownloadThread::Download(const TEntry& entry)
{
    if (entry.Url.isEmpty()) {
        LogInfo(QStringLiteral("No address to download from; see \"URL.cfg\" beside the program"));
        return false;
    }
    if (!IsAllowedUpdateAddress(entry.Url)) {
        LogInfo(QStringLiteral("Download refused, the address is not HTTPS: ") + entry.Url);
        return false;
    }
    bool tooLarge = false;
    const auto progress = [&](const TDownloadProgress& state) {
        if (FCancelled)
            return false;
        // Either the bytes received so far or the announced total above the cap stops the
        // transfer. tooLarge lets the log line below tell this apart from a cancel.
        if (state.Received > entry.MaxBytes || state.Total > entry.MaxBytes) {
            tooLarge = true;
            return false;
        }
        // Progress is posted only while both counts are known, so the window never gets a zero
        // total to divide by.
        if (state.Received != 0 && state.Total != 0)
            PostMessage(FNotify, WM_DOWNLOAD_PROGRESS, std::uintptr_t(state.Received), std::intptr_t(state.Total));
        return true;
    };
    const bool arrived = DownloadURLToFile(nullptr, entry.Url, entry.Target, true, progress);
    if (tooLarge)
        LogInfo(QStringLiteral("Download given up, larger than %1 bytes: ").arg(entry.MaxBytes) + entry.Url);
    // The file on disk is measured as well. A file that ends up above the cap is deleted and
    // counts as failed.
    if (arrived && QFileInfo(entry.Target).size() > entry.MaxBytes) {
        QFile::remove(entry.Target);
        return false;
    }
    // A cancel that comes after the transfer finished still reports the file as failed.
    return arrived && !FCancelled;
}

void TDownloadThread::run()
{
    int result = 0;
    while (!FQueue.isEmpty()) {
        const TEntry entry = FQueue.takeFirst();
        PostMessage(FNotify, WM_DOWNLOAD_FILE_START);
        // After a cancel the remaining entries are not fetched, but each still gets its start
        // message, a false result and its done message.
        const bool arrived = !FCancelled && Download(entry);
        FResults.append(arrived);
        // Only the last file decides the code. For example, arrived then failed gives 0, while
        // failed then arrived with the mark set gives 2.
        result = arrived ? (FMark ? 2 : 1) : 0;
        SendMessage(FNotify, WM_DOWNLOAD_FILE_DONE, 0, 0, entry.Target);
    }
    PostMessage(FNotify, WM_DOWNLOAD_DONE, std::uintptr_t(result), 0);
}

} // namespace pw
