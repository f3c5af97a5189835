// Benchmark driver: exports photos through ExportBatch as the export sheet does, JPEG at quality 0.9,
// full size or at a long edge, into a folder.
//   export-batch <output folder> <long edge, 0 for full size> <photo>...
//   export-batch --split <output folder> <photo>
// --split exports the one photo once per format (with standard output sharpening and a text watermark)
// and prints the seconds of each step, the decode measured on its own.
#include "export/ExportBatch.h"
#include "imageio/HeifCodec.h"
#include "render/PhotoSource.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>
#include <mutex>

using namespace lumivale;

namespace {

int split(const QString& folder, const QString& photo) {
    QTextStream out(stdout);
    QElapsedTimer timer;
    timer.start();
    const auto source = PhotoSource::open(photo);
    if (!source) return 1;
    const auto decoded = source->image(EditRecipe(), 1.0);
    const double decode = timer.nsecsElapsed() / 1e9;
    out << QString::asprintf("decode alone            %7.3f s\n", decode);
    out << "format    open+render resize sharpen watermark encode  (render includes the decode)\n";
    for (ExportFormat format : ExportFormats::all()) {
        ExportSettings settings;
        settings.format = format;
        settings.sharpening = OutputSharpening::standard;
        settings.watermark = QStringLiteral("\u00A9 Lumivale");
        Exporter::StepTimes t;
        try {
            Exporter::exportToFolder(photo, EditRecipe(), settings, "split-" + ExportFormats::rawValue(format), folder, &t);
        } catch (const std::exception& e) {
            out << ExportFormats::rawValue(format) << ": " << e.what() << "\n";
            return 1;
        }
        out << QString::asprintf("%-8s %8.3f %8.3f %7.3f %9.3f %6.3f\n", qPrintable(ExportFormats::rawValue(format)),
                                 t.open + t.render, t.resize, t.sharpen, t.watermark, t.encode);
    }
    // The x265 speed presets HEIC exports could use, on the decoded picture at quality 90.
    if (decoded) {
        out << "HEIC preset   encode s   MB\n";
        for (const char* preset : {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium"}) {
            HeifCodec::ExportOptions options;
            options.preset = preset;
            QElapsedTimer clock;
            clock.start();
            const QByteArray bytes = HeifCodec::encode(*decoded, options);
            out << QString::asprintf("%-12s %8.3f %6.2f\n", preset, clock.nsecsElapsed() / 1e9, bytes.size() / 1e6);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Watermark text is drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() == 4 && args[1] == "--split") return split(args[2], args[3]);
    if (args.size() < 4) {
        err << "usage: export-batch <output folder> <long edge, 0 for full size> <photo>...\n"
               "       export-batch --split <output folder> <photo>\n";
        return 2;
    }
    const QString folder = args[1];
    const int longEdge = args[2].toInt();
    std::vector<ExportJob> jobs;
    for (int i = 3; i < args.size(); ++i) {
        ExportJob job;
        job.source = args[i];
        job.settings.quality = 0.9;
        if (longEdge > 0) job.settings.longEdge = longEdge;
        job.name = QFileInfo(args[i]).completeBaseName();
        job.folder = folder;
        jobs.push_back(job);
    }
    std::mutex lock;
    int failures = 0;
    Exporter::StepTimes total;
    ExportBatch batch(std::move(jobs), [&](const ExportOutcome& o) {
        const std::lock_guard guard(lock);
        if (!o.path) {
            ++failures;
            err << "failed: " << o.error << "\n";
        }
        total.open += o.times.open;
        total.render += o.times.render;
        total.resize += o.times.resize;
        total.sharpen += o.times.sharpen;
        total.watermark += o.times.watermark;
        total.encode += o.times.encode;
    });
    batch.start();
    batch.wait();
    err << QString::asprintf("summed step seconds: open %.2f render %.2f resize %.2f sharpen %.2f watermark %.2f "
                             "encode %.2f\n",
                             total.open, total.render, total.resize, total.sharpen, total.watermark, total.encode);
    return failures == 0 ? 0 : 1;
}
