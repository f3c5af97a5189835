#pragma once

#include <QString>
#include <QStringList>

namespace lumivale {

// The mounted volumes that may be camera cards, and the existence test made on each. The card import asks
// it; tests script it with temporary folders.
class VolumeList {
public:
    virtual ~VolumeList() = default;
    // Mount points in the system's order.
    virtual QStringList volumes() const = 0;
    // Whether something exists at path. May block for long on a dead mount; callers bound the wait. Called
    // on a thread of its own.
    virtual bool exists(const QString& path) const;
};

} // namespace lumivale
