#pragma once

#include "platform/PlatformError.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace pw {

// A download that did not complete: no connection, an HTTP error status,
// a refused address, a time limit, a write error or a cancel.
class DownloadError : public PlatformError {
public:
    DownloadError(const std::string& message, bool cancelled) : PlatformError(message), Cancelled(cancelled) {}
    bool Cancelled = false;
};

struct TDownloadProgress {
    std::int64_t Received = 0;
    std::int64_t Total = 0; // 0 while the size is not known
    int StatusCode = 0;     // the HTTP status once the answer has begun
    QString StatusText;     // the address being fetched
};

// Called on the downloading thread now and then; returning false cancels.
using TDownloadProgressHandler = std::function<bool(const TDownloadProgress&)>;

struct TDownloadOptions {
    int ConnectTimeoutSeconds = 30;
    // Gives up when fewer than LowSpeedBytesPerSecond arrive for
    // LowSpeedSeconds in a row.
    int LowSpeedBytesPerSecond = 1;
    int LowSpeedSeconds = 60;
    int MaxRedirects = 5;
};

// Fetches an http or https address into fileName. TLS certificates and
// host names are verified; any other scheme, also after a redirect, is
// refused. The data goes to a temporary file beside fileName that replaces
// it only when everything arrived, so a failed download leaves fileName as
// it was. Raises DownloadError.
void DownloadToFile(const QString& url, const QString& fileName, const TDownloadProgressHandler& progress = {},
                    const TDownloadOptions& options = {});

} // namespace pw
