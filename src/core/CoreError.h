#pragma once

#include <stdexcept>
#include <string>

namespace pw {

// Base of every error that the core library raises: files that cannot be
// opened or written, and values that do not convert.
class CoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pw
