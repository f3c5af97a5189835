// Benchmark driver: makes a 480-pixel thumbnail of each photo, one after the other, each written as
// <output folder>/<base name>.jpg at quality 0.9.
//   thumbnail-many <output folder> <photo>...
#include "render/Thumbnailer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

using namespace lumivale;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 3) {
        err << "usage: thumbnail-many <output folder> <photo>...\n";
        return 2;
    }
    const QDir out(args[1]);
    if (!out.exists()) {
        err << "the output folder " << args[1] << " does not exist\n";
        return 1;
    }
    int failures = 0;
    for (qsizetype i = 2; i < args.size(); ++i) {
        const auto image = Thumbnailer::downsampledImage(args[i], 480, true);
        const QString target = out.filePath(QFileInfo(args[i]).completeBaseName() + QStringLiteral(".jpg"));
        if (!image || !Thumbnailer::writeJPEG(*image, target, 0.9)) {
            err << "no thumbnail for " << args[i] << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
