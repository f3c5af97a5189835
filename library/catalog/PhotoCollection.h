#pragma once

#include <QHashFunctions>
#include <QString>

namespace lumivale {

// One user collection with its member count.
struct PhotoCollection {
    QString id;
    QString name;
    qint64 count = 0;

    bool operator==(const PhotoCollection&) const = default;
};

inline size_t qHash(const PhotoCollection& collection, size_t seed = 0) {
    return qHashMulti(seed, collection.id, collection.name, collection.count);
}

} // namespace lumivale
