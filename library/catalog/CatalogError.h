#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// A catalog that this version must not open or change; what() is a whole sentence for the user.
class CatalogError : public std::runtime_error {
public:
    explicit CatalogError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace lumivale
