#pragma once

#include "catalog/Photo.h"

#include <QDateTime>
#include <QList>

namespace lumivale::testing {

// count made-up photos of a folder that is nowhere, one second apart, for the views' scale tests.
inline QList<Photo> syntheticPhotos(int count) {
    QList<Photo> photos;
    photos.reserve(count);
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        Photo p;
        p.id = QString("P%1").arg(i, 6, 10, QChar('0'));
        p.folder = "/nowhere/shoot";
        p.fileName = QString("IMG_%1.JPG").arg(i, 6, 10, QChar('0'));
        p.path = p.folder + "/" + p.fileName;
        p.captureDate = start.addSecs(i);
        p.modifiedAt = start;
        p.gpsChecked = true;
        photos.append(p);
    }
    return photos;
}

} // namespace lumivale::testing
