#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// A Lightroom catalog file that cannot be reached; what() is the sentence to show.
class LightroomCatalogError : public std::runtime_error {
public:
    explicit LightroomCatalogError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace lumivale
