// Benchmark driver: makes a 480-pixel thumbnail of each photo, one after the other, each written as
// <output folder>/<base name>.jpg at quality 0.9. Decoded from the full picture, unless --previews lets
// a large enough preview or thumbnail embedded in the file serve, as the thumbnail cache does;
// --full-size decodes and writes the whole picture instead (a format converter's work).
//   thumbnail-many [--previews | --full-size] <output folder> <photo>...
#include "imaging/BufferPool.h"
#include "render/Thumbnailer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace lumivale;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const QString mode = args.size() > 1 && args[1].startsWith(QStringLiteral("--")) ? args.takeAt(1) : QString();
    const bool previews = mode == QStringLiteral("--previews");
    const bool fullSize = mode == QStringLiteral("--full-size");
    QTextStream err(stderr);
    if (args.size() < 3) {
        err << "usage: thumbnail-many [--previews | --full-size] <output folder> <photo>...\n";
        return 2;
    }
    const QDir out(args[1]);
    if (!out.exists()) {
        err << "the output folder " << args[1] << " does not exist\n";
        return 1;
    }
    // As while the library screen is shown: decode and resample buffers are reused from file to file.
    const imaging::BufferPool::Hold reuseBuffers;
    int failures = 0;
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString target = out.filePath(QFileInfo(args[i]).completeBaseName() + QStringLiteral(".jpg"));
        bool written = false;
        if (fullSize) {
            written = Thumbnailer::writeFullSizeJPEG(args[i], target, 0.9);
        } else {
            const auto image = Thumbnailer::downsampledImage(args[i], 480, !previews);
            written = image && Thumbnailer::writeJPEG(*image, target, 0.9);
        }
        if (!written) {
            err << "no thumbnail for " << args[i] << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
