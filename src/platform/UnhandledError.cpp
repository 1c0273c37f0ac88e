/*
 * Routes an exception nobody caught to a handler set at run time, or else to one line on standard
 * error; a mutex guards the handler so it can be set and used from different threads.
 */
#include "platform/UnhandledError.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace pw {

namespace {
QMutex handlerLock;
UnhandledErrorHandler currentHandler;
} // namespace

void SetUnhandledErrorHandler(UnhandledErrorHandler handler)
{
    QMutexLocker lock(&handlerLock);
    currentHandler = std::move(handler);
}

const char* ExceptionMessage(const std::exception_ptr& error, std::string& storage)
{
    try {
        if (error)
            std::rethrow_exception(error);
        storage = "no error";
    } catch (const std::exception& e) {
        storage = e.what();
    } catch (...) {
        storage = "unknown error";
    }
    return storage.c_str();
}

void ReportUnhandledException(std::exception_ptr error)
{
    UnhandledErrorHandler handler;
    {
        QMutexLocker lock(&handlerLock);
        // The handler is copied under the lock and called outside it, so a handler that installs
        // another one does not deadlock.
        handler = currentHandler;
    }
    if (handler) {
        try {
            handler(error);
            return;
        } catch (...) {
            // fall through to standard error
        }
    }
    std::string text;
    std::fprintf(stderr, "Unhandled error: %s\n", ExceptionMessage(error, text));
}

} // namespace pw
