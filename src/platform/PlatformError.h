#pragma once

#include <stdexcept>
#include <string>

namespace pw {

// Base of every error that the platform layers raise.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pw
