#pragma once

#include <QString>
#include <stdexcept>

namespace lumivale {

// A Lightroom catalog file that cannot be reached: what() is the sentence to show, detail (which may be
// empty) what the system or the database said, to show on a line of its own under it.
class LightroomCatalogError : public std::runtime_error {
public:
    explicit LightroomCatalogError(const QString& message, QString detail = {})
        : std::runtime_error(message.toStdString()), detail_(std::move(detail)) {}

    const QString& detail() const { return detail_; }

private:
    QString detail_;
};

} // namespace lumivale
