#pragma once

#include <stdexcept>

namespace pw {

// Base of every error that the publish library raises: a publication name
// or folder that is refused, a file that cannot be copied or written.
class PublishError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pw
