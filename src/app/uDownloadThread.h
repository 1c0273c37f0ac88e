#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>

namespace pw {

class TMessagePort;

// A small download queue on its own thread. It reports to its window only
// by messages: WM_DOWNLOAD_FILE_START before each file, WM_DOWNLOAD_PROGRESS
// now and then, WM_DOWNLOAD_FILE_DONE (sent, Data = the target path) after
// each file and WM_DOWNLOAD_DONE after the last one (wParam: 0 failed, 1
// arrived, 2 arrived with the mark set). Only HTTPS addresses are fetched,
// and plain HTTP from this machine.
class TDownloadThread : public QThread {
    Q_OBJECT
public:
    explicit TDownloadThread(TMessagePort* notify, QObject* parent = nullptr);
    ~TDownloadThread() override;

    // A file larger than maxBytes is given up and counts as failed.
    void AddDownload(const QString& url, const QString& targetFile, qint64 maxBytes);
    void SetMark(bool mark) { FMark = mark; }

    // Asks the running download to stop; it ends as failed.
    void Cancel() { FCancelled = true; }
    // Cancels and waits for the thread while the caller's messages go on.
    void CancelAndWait();

    // Whether each queued file arrived, in queue order; read after the
    // thread has finished.
    QList<bool> Results() const { return FResults; }

protected:
    void run() override;

private:
    struct TEntry {
        QString Url;
        QString Target;
        qint64 MaxBytes = 0;
    };

    bool Download(const TEntry& entry);

    QPointer<TMessagePort> FNotify;
    QList<TEntry> FQueue;
    QList<bool> FResults;
    bool FMark = false;
    std::atomic<bool> FCancelled{false};
};

} // namespace pw
