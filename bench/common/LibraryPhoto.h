#pragma once

#include "catalog/Photo.h"
#include "support/Uuid.h"

#include <QDateTime>

namespace lumivale::bench {

// Photo i of a large made-up library of `count` NEF files in folder: a new id, dates that do not follow
// the file names (one in ten without a capture date), every rating, keywords on every third photo.
inline Photo libraryPhoto(int i, const QString& folder, int count) {
    static const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000, Qt::UTC);
    Photo photo;
    photo.id = newUuid();
    photo.folder = folder;
    photo.fileName = QString("DSC_%1.NEF").arg(i, 6, 10, QChar('0'));
    photo.path = photo.folder + "/" + photo.fileName;
    photo.fileSize = 25'000'000 + i;
    photo.modifiedAt = base.addSecs(i);
    if (i % 10) photo.captureDate = base.addSecs(i * 7 % count);
    photo.camera = "NIKON Z 6";
    photo.lens = "NIKKOR Z 24-70mm f/4 S";
    photo.pixelWidth = 6048;
    photo.pixelHeight = 4024;
    photo.isRaw = true;
    photo.rating = i % 6;
    photo.addedAt = base;
    photo.keywords = i % 3 ? "" : "travel, family";
    return photo;
}

} // namespace lumivale::bench
