#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace lumivale {

// The result of analysing one photo, as the catalog stores it.
struct PhotoAnalysis {
    QStringList labels;                // classification labels, in the analyser's order
    double sharpness = 0;
    qint64 faces = 0;                  // number of faces found
    std::optional<double> faceQuality; // none when no face quality was measured
    bool eyesClosed = false;
    std::optional<QByteArray> print;   // the archived image feature print, when one was made

    bool operator==(const PhotoAnalysis&) const = default;
};

} // namespace lumivale
