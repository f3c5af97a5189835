/*
 * Builds the inputs for export tests and reads the results back for checking. writeRichJPEG layers
 * metadata onto a generated picture, and readBack copies the metadata of a file into a ReadBack,
 * whose queries then work without the file. The file helpers report failure through a false or
 * empty result instead of throwing, so a test has to check that result before trusting what it
 * finds.
 */
#pragma once

// Files and helpers the export tests share, made in code.

#include "fixtures/FixtureImages.h"
#include "imageio/Exiv2Support.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <memory>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace lumivale::testing {

// Text rendering needs a GUI application; tests make one (offscreen) on first need.
inline void ensureGuiApplication() {
    if (QCoreApplication::instance()) return;
    // QGuiApplication keeps references to argc and argv, so these must live as long as the
    // application. Being static, they outlast the call that makes it.
    static int argc = 1;
    static char name[] = "test_export";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// A JPEG carrying everything an export may have to strip: EXIF GPS, IPTC city, country, caption and
// keywords, a maker note, an EXIF thumbnail and XMP GPS.
inline bool writeRichJPEG(const QString& path, int width = 96, int height = 64, int orientation = 1) {
    fixtures::ExifFields exif;
    exif.dateTimeOriginal = "2023:07:14 18:02:33";
    exif.orientation = orientation;
    exif.make = "Lumivale";
    exif.model = "Test Camera";
    exif.lens = "Test Lens 35mm";
    exif.latitude = 48.8584;
    exif.longitude = -2.2945;
    exif.iso = 200;
    if (!fixtures::writeJPEG(path, width, height, exif)) return false;
    if (!fixtures::addExifThumbnail(path, 32)) return false;
    try {
        Exiv2Support::prepare();
        auto image = Exiv2::ImageFactory::open(Exiv2Support::localPath(path));
        image->readMetadata();
        Exiv2::IptcData& iptc = image->iptcData();
        iptc["Iptc.Application2.City"] = "Paris";
        iptc["Iptc.Application2.CountryName"] = "France";
        iptc["Iptc.Application2.Caption"] = "Tower at dusk";
        Exiv2::StringValue keyword("tower");
        // Keywords may repeat in IPTC, so each is added as its own entry. Assigning through the
        // key, as for the city, would overwrite the first with the second.
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &keyword);
        Exiv2::StringValue keyword2("travel");
        iptc.add(Exiv2::IptcKey("Iptc.Application2.Keywords"), &keyword2);
        Exiv2::DataValue note(Exiv2::undefined);
        note.read("71 80 83 32 52 56 46 56 53"); // "GPS 48.85"
        image->exifData().add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &note);
        // XMP writes degrees and decimal minutes with a hemisphere letter: 51.50 / 60 is about
        // 0.8583, so this matches the EXIF latitude of 48.8584, and W stands for the minus sign of
        // the longitude.
        image->xmpData()["Xmp.exif.GPSLatitude"] = "48,51.50N";
        image->xmpData()["Xmp.exif.GPSLongitude"] = "2,17.67W";
        // The edits above exist only in memory until this call writes them to the file.
        image->writeMetadata();
        return true;
    } catch (...) {
        return false;
    }
}

// Metadata of a written file as Exiv2 reads it back.
struct ReadBack {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    // Stays false when reading throws. The containers may then be empty, and every "has" or "any"
    // query would answer false, so check this before asserting that something was stripped.
    bool ok = false;

    bool hasExif(const char* key) const { return exif.findKey(Exiv2::ExifKey(key)) != exif.end(); }
    bool hasIptc(const char* key) const { return iptc.findKey(Exiv2::IptcKey(key)) != iptc.end(); }
    // Looks at EXIF group names and XMP keys, not at values, so coordinates inside the maker
    // note's bytes do not count here.
    bool anyGps() const {
        for (const auto& d : exif)
            if (d.groupName() == "GPSInfo") return true;
        for (const auto& d : xmp)
            if (QString::fromStdString(d.key()).contains("GPS", Qt::CaseInsensitive)) return true;
        return false;
    }
    bool anyThumbnail() const {
        for (const auto& d : exif)
            if (d.groupName() == "Thumbnail") return true;
        return false;
    }
    // A missing tag and a tag with empty text both give an empty string; hasExif tells them apart.
    std::string exifText(const char* key) const {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? std::string() : it->toString();
    }
};

inline ReadBack readBack(const QString& path) {
    ReadBack r;
    try {
        Exiv2Support::prepare();
        auto image = Exiv2::ImageFactory::open(Exiv2Support::localPath(path));
        image->readMetadata();
        r.exif = image->exifData();
        r.iptc = image->iptcData();
        r.xmp = image->xmpData();
        r.ok = true;
    } catch (...) {
    }
    return r;
}

// Every entry of a folder, hidden ones included.
inline QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened gives the same empty array as an empty file.
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace lumivale::testing
