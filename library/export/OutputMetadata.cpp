/*
 * Builds the metadata map of an exported file from an empty one, copying in only the groups the
 * policy lets through, so a group not handled here is dropped. stampResolution works on that
 * result and adds the resolution the settings ask for.
 */
#include "export/OutputMetadata.h"

#include <algorithm>

namespace lumivale::Exporter {

namespace {

bool isStringKeyed(const QVariant& value) {
    return value.typeId() == QMetaType::QVariantMap;
}

} // namespace

bool isLocationKey(const QString& key) {
    // "City" is matched whole because as a fragment it would also hit words such as "velocity".
    // The fragments below ignore case, so "GPSLatitude" matches through "gps".
    static const QStringList exact = {"City",
                                      "SubLocation",
                                      "Province/State",
                                      "Country/PrimaryLocationCode",
                                      "Country/PrimaryLocationName",
                                      "ContentLocationCode",
                                      "ContentLocationName",
                                      "LocationCreated",
                                      "LocationShown"};
    if (exact.contains(key)) return true;
    const QString lower = key.toLower();
    for (const char* part : {"location", "country", "province", "worldregion", "gps"})
        if (lower.contains(QLatin1String(part))) return true;
    return false;
}

QVariantMap outputProperties(const QVariantMap& source, ExportMetadata policy) {
    QVariantMap out;
    out.insert("Orientation", 1);
    if (policy == ExportMetadata::none) return out;
    if (source.contains("{ExifAux}")) out.insert("{ExifAux}", source.value("{ExifAux}"));
    if (source.contains("{IPTC}")) {
        const QVariant iptc = source.value("{IPTC}");
        if (policy == ExportMetadata::all) {
            out.insert("{IPTC}", iptc);
        } else if (isStringKeyed(iptc)) {
            QVariantMap kept = iptc.toMap();
            // erase returns the next entry, which keeps the iterator valid. A group with "City"
            // and "Keywords" keeps "Keywords"; one with "City" alone ends empty and is not
            // inserted.
            for (auto it = kept.begin(); it != kept.end();) it = isLocationKey(it.key()) ? kept.erase(it) : std::next(it);
            if (!kept.isEmpty()) out.insert("{IPTC}", kept);
        }
    }
    if (policy == ExportMetadata::all && source.contains("{GPS}")) out.insert("{GPS}", source.value("{GPS}"));
    if (isStringKeyed(source.value("{Exif}"))) {
        QVariantMap exif = source.value("{Exif}").toMap();
        // These describe the original's pixels, while the export may be cropped or resized.
        exif.remove("PixelXDimension");
        exif.remove("PixelYDimension");
        out.insert("{Exif}", exif);
    }
    if (isStringKeyed(source.value("{TIFF}"))) {
        QVariantMap tiff = source.value("{TIFF}").toMap();
        // The group can carry the original's rotation; left in, it would contradict the top-level
        // value and could turn upright pixels again.
        tiff.insert("Orientation", 1);
        tiff.insert("Software", QStringLiteral("Lumivale"));
        out.insert("{TIFF}", tiff);
    }
    return out;
}

QVariantMap stampResolution(QVariantMap properties, std::optional<int> dpi) {
    if (!dpi || *dpi <= 0) return properties;
    // A setting of 300 stays and 12000 becomes 9999.
    const int value = std::min(*dpi, 9999);
    properties.insert("DPIWidth", value);
    properties.insert("DPIHeight", value);
    // Existing entries of the group are kept. Under the policy none there is no group yet, so one
    // is made here.
    QVariantMap tiff = isStringKeyed(properties.value("{TIFF}")) ? properties.value("{TIFF}").toMap() : QVariantMap();
    tiff.insert("XResolution", value);
    tiff.insert("YResolution", value);
    tiff.insert("ResolutionUnit", 2);
    properties.insert("{TIFF}", tiff);
    return properties;
}

} // namespace lumivale::Exporter
