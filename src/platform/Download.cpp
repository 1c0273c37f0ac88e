/*
 * Fetches one http or https address into a file through libcurl's easy interface. DownloadToFile
 * checks the address and the target, opens a QSaveFile, sets curl's options and runs the transfer.
 * WriteData and ReportProgress are curl callbacks that share one Transfer record holding the file,
 * the progress handler and flags for a cancel or a failed write. Afterwards those flags choose the
 * message Fail raises, and the QSaveFile is committed only when both curl and the HTTP status
 * report success.
 */
#include "platform/Download.h"

#include <QSaveFile>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace pw {

namespace {

// Lives on DownloadToFile's stack for the whole curl_easy_perform call; both callbacks get its
// address as their user pointer.
struct Transfer {
    QSaveFile* Target = nullptr;
    const TDownloadProgressHandler* Progress = nullptr;
    CURL* Handle = nullptr;
    QString Url;
    bool Cancelled = false;
    bool WriteFailed = false;
};

size_t WriteData(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (transfer->Target->write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
        transfer->WriteFailed = true;
        // Returning fewer bytes than offered makes curl stop with a write error; WriteFailed tells
        // that case apart from a network failure afterwards.
        return 0;
    }
    return bytes;
}

int ReportProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (!transfer->Progress || !*transfer->Progress)
        return 0;
    TDownloadProgress progress;
    progress.Received = received;
    progress.Total = total;
    long status = 0;
    // The status stays 0 until the server's answer has begun.
    curl_easy_getinfo(transfer->Handle, CURLINFO_RESPONSE_CODE, &status);
    progress.StatusCode = static_cast<int>(status);
    progress.StatusText = transfer->Url;
    if ((*transfer->Progress)(progress))
        return 0;
    // A nonzero return aborts curl_easy_perform; Cancelled makes the caller raise a DownloadError
    // marked as cancelled.
    transfer->Cancelled = true;
    return 1;
}

void InitialiseCurlOnce()
{
    static std::once_flag once;
    // call_once runs curl_global_init a single time for the process, even when downloads start on
    // several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

[[noreturn]] void Fail(const QString& url, const std::string& why, bool cancelled = false)
{
    throw DownloadError("Download of \"" + url.toStdString() + "\" failed: " + why, cancelled);
}

} // namespace

void DownloadToFile(const QString& url, const QString& fileName, const TDownloadProgressHandler& progress,
                    const TDownloadOptions& options)
{
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        Fail(url, "only http and https addresses are fetched");
    if (fileName.isEmpty())
        Fail(url, "no target file");
    InitialiseCurlOnce();

    QSaveFile target(fileName);
    // Without the fallback, a file that cannot be written through a temporary fails to open
    // instead of being overwritten in place.
    target.setDirectWriteFallback(false);
    if (!target.open(QIODevice::WriteOnly))
        Fail(url, "cannot write \"" + fileName.toStdString() + "\": " + target.errorString().toStdString());

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    if (!handle)
        Fail(url, "the download library could not start");
    CURL* curl = handle.get();

    Transfer transfer;
    transfer.Target = &target;
    transfer.Progress = &progress;
    transfer.Handle = curl;
    transfer.Url = url;
    const QByteArray urlBytes = url.toUtf8();
    // curl writes a detail message here on failure; an empty first byte means it gave none, and
    // curl_easy_strerror is used instead.
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(options.MaxRedirects));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Keeps curl from using signals for its timeouts, as downloads may run off the main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.ConnectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(options.LowSpeedBytesPerSecond));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.LowSpeedSeconds));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Pagewright");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        // Discarding the temporary file leaves fileName as it was.
        target.cancelWriting();
        if (transfer.Cancelled)
            Fail(url, "cancelled", true);
        if (transfer.WriteFailed)
            Fail(url, "cannot write \"" + fileName.toStdString() + "\": " + target.errorString().toStdString());
        const std::string why = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
        Fail(url, why);
    }
    // With FAILONERROR set, curl normally reports a status of 400 or more as an error; this raises
    // for any such status that still comes back with CURLE_OK.
    if (status >= 400) {
        target.cancelWriting();
        Fail(url, "the server answered with status " + std::to_string(status));
    }
    // commit replaces fileName with the finished temporary file; when it fails, the old file
    // remains.
    if (!target.commit())
        Fail(url, "cannot write \"" + fileName.toStdString() + "\": " + target.errorString().toStdString());
}

} // namespace pw
