#pragma once

#include <stdexcept>
#include <string>

#include <QString>

namespace pw {

// Every error that the book model and its persistence raise.
class ModelError : public std::runtime_error {
public:
    explicit ModelError(const std::string& message) : std::runtime_error(message) {}
    explicit ModelError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString Message() const { return QString::fromUtf8(what()); }
};

} // namespace pw
