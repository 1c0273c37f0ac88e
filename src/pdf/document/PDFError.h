#pragma once

#include <stdexcept>
#include <string>

namespace pw::pdf {

// Base of every error that the PDF library raises.
class PDFError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pw::pdf
