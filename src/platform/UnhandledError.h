#pragma once

#include <exception>
#include <functional>
#include <string>

namespace pw {

// Where an error goes that nobody caught inside an event handler: the
// program installs a handler that shows it and goes on; until then it is
// written to standard error.
using UnhandledErrorHandler = std::function<void(std::exception_ptr)>;

void SetUnhandledErrorHandler(UnhandledErrorHandler handler);
void ReportUnhandledException(std::exception_ptr error);

// The message of an exception_ptr, or a generic text for unknown errors.
const char* ExceptionMessage(const std::exception_ptr& error, std::string& storage);

} // namespace pw
