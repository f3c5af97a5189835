// Writes the test scene in every format the importer reads, for trying things by hand and for the
// benchmarks: make-fixtures <folder> [--large] [--phone-heic]. --large adds a 24-megapixel DNG and a
// 20-megapixel JPEG, --phone-heic a 12-megapixel HEIC as phones write them.
#include "fixtures/FixtureImages.h"
#include "fixtures/SyntheticDng.h"
#include "imageio/ColorProfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

using namespace lumivale::fixtures;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: make-fixtures <folder> [--large]\n";
        return 2;
    }
    QDir folder(args[1]);
    if (!folder.mkpath(".")) return 1;
    ExifFields exif;
    exif.dateTimeOriginal = "2024:05:01 10:30:00";
    exif.make = "Lumivale";
    exif.model = "Synthetic";
    exif.lens = "Test Lens 35mm";
    exif.iso = 400;
    exif.latitude = 48.8566;
    exif.longitude = 2.3522;
    bool ok = writeJPEG(folder.filePath("scene.jpg"), 600, 400, exif);
    ok &= writeJPEG(folder.filePath("scene-icc.jpg"), 600, 400, exif, wideGamutProfile());
    ok &= writePNG(folder.filePath("scene16.png"), 600, 400, 16, exif);
    ok &= writeTIFF(folder.filePath("scene16.tif"), 600, 400, SampleDepth::uint16, exif);
    ok &= writeTIFF(folder.filePath("scene-float.tif"), 600, 400, SampleDepth::float32, exif);
    ok &= writeHEIC(folder.filePath("scene.heic"), 600, 400, exif);
    DngOptions dng;
    dng.exif = exif;
    dng.previewLongSide = 256;
    ok &= writeDNG(folder.filePath("scene.dng"), dng);
    dng.exif.orientation = 6;
    ok &= writeDNG(folder.filePath("scene-turned.dng"), dng);
    if (args.contains("--large")) {
        QElapsedTimer timer;
        timer.start();
        DngOptions large;
        large.width = 6000;
        large.height = 4000;
        large.exif = exif;
        large.noise = 0.004;
        large.previewLongSide = 1024;
        ok &= writeDNG(folder.filePath("large-24mp.dng"), large);
        QTextStream(stdout) << "24 MP DNG written in " << timer.elapsed() << " ms\n";
        ok &= writeJPEG(folder.filePath("large-20mp.jpg"), 5472, 3648, exif, {}, 90, 0.04);
    }
    if (args.contains("--phone-heic")) {
        // As a 12 MP phone writes it: 4032 x 3024, Display P3, a 320-pixel thumbnail, about 2 MB.
        QElapsedTimer timer;
        timer.start();
        ExifFields phone = exif;
        phone.make = "Lumivale";
        phone.model = "Phone";
        ok &= writeHEIC(folder.filePath("phone-12mp.heic"), 4032, 3024, phone, lumivale::ColorProfile::displayP3Profile(), 8,
                        320, 0.03);
        QTextStream(stdout) << "12 MP HEIC written in " << timer.elapsed() << " ms\n";
    }
    return ok ? 0 : 1;
}
