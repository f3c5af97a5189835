#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// A preset that could not be saved; what() is the reason, shown after "The preset couldn't be saved: ".
class PresetError : public std::runtime_error {
public:
    explicit PresetError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

} // namespace lumivale
