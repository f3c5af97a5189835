#pragma once

#include "export/ExportSettings.h"

#include <QVariantMap>

namespace lumivale::Exporter {

// The metadata of an exported file from the original's image properties under a policy: orientation 1
// always (the pixels are upright); then, unless the policy is none, the "{ExifAux}" group, the "{IPTC}"
// group (its location entries dropped under noLocation, and the group with them when nothing else is
// left), the "{GPS}" group under all only, the "{Exif}" group without its pixel dimensions, and the
// "{TIFF}" group with orientation 1 and software "Lumivale". Nothing else of the original survives.
// Pure; any thread.
QVariantMap outputProperties(const QVariantMap& source, ExportMetadata policy);

// Whether a top-level IPTC key names a place.
bool isLocationKey(const QString& key);

// The properties with a print resolution of min(dpi, 9999) pixels per inch: "DPIWidth" and "DPIHeight",
// and X and Y resolution with unit inch in the "{TIFF}" group (made when absent). Unchanged when dpi is
// none or not above 0.
QVariantMap stampResolution(QVariantMap properties, std::optional<int> dpi);

} // namespace lumivale::Exporter
