#pragma once

#include <stdexcept>
#include <string>

namespace pw {

// Base of every error that the storage library raises: damaged project
// files and SWF movies, and files that cannot be written.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pw
