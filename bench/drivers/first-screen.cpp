// From opening a folder that was never seen to a first screen of thumbnails: the library screen in a
// 1440 by 900 window at thumbnail size 190, over a fresh catalog and an empty thumbnail cache (a scratch
// home of its own). Prints the scan and the thumbnail parts apart, each with its minor page faults, how many
// cells the first screen holds, and what a page fault costs on this machine.
//   first-screen --make <folder> <count>   writes count JPEGs of 1600 x 1067 named in capture order (200
//                                          distinct pictures, the rest copies of them: equal work a file)
//   first-screen <folder>                  opens it and times the first screen
#include "app/MemoryTuning.h"
#include "browser/LibraryScreen.h"
#include "browser/PhotoGrid.h"
#include "browser/ThumbnailLoader.h"
#include "common/ProcessCost.h"
#include "fixtures/FixtureImages.h"
#include "model/AppModel.h"
#include "model/Settings.h"
#include "model/VolumeWatch.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace lumivale;

namespace {

struct QuietWatch : VolumeWatch {
    void install() override {}
};

int make(const QString& folder, int count) {
    QDir().mkpath(folder);
    const QDateTime start(QDate(2024, 5, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QString("/IMG_%1.JPG").arg(i, 5, 10, QChar('0'));
        if (QFile::exists(path)) continue;
        const QString date = start.addSecs(i).toString("yyyy:MM:dd HH:mm:ss");
        constexpr int distinct = 200;
        const QString source = folder + QString("/IMG_%1.JPG").arg(i % distinct, 5, 10, QChar('0'));
        if (i >= distinct ? !QFile::copy(source, path)
                          : !fixtures::writeJPEG(path, 1600, 1067, {.dateTimeOriginal = date}, {}, 90, 0.02)) {
            std::fprintf(stderr, "first-screen: could not write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--make") return make(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: first-screen [--make <folder> <count> | <folder>]\n");
        return 2;
    }
    QTemporaryDir home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    keepLargeBuffersReturnable();
    QApplication app(argc, argv);
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const qsizetype count = QDir(folder).entryList({"*.JPG", "*.jpg"}, QDir::Files).size();

    AppModel::Environment env;
    env.settings = std::make_shared<Settings>(home.filePath("settings.ini"));
    env.volumeWatch = std::make_shared<QuietWatch>();
    env.catalogPath = home.filePath("catalog.sqlite");
    env.dailyBackup = false;
    AppModel model(env);
    while (model.pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    LibraryScreen screen(model, nullptr);
    screen.resize(1440, 900);
    screen.show();
    QCoreApplication::processEvents();

    const bench::PageCost pageCost = bench::measurePageCost();
    const bench::ProcessCost start = bench::ProcessCost::now();
    QElapsedTimer clock;
    clock.start();
    model.openFolder(folder);
    while (model.isScanning() || model.photos().size() < count) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::processEvents(); // the screen takes the list
    const double scanMs = clock.nsecsElapsed() / 1e6;
    const bench::ProcessCost scanned = bench::ProcessCost::now();
    PhotoGrid& grid = screen.grid();
    const auto [first, end] = grid.layout().cellsIn(0, grid.viewport()->height());
    auto shown = [&] {
        for (int i = first; i < end; ++i)
            if (!grid.loader().image(grid.photoAt(i).id)) return false;
        return end > first;
    };
    while (!shown()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    const double totalMs = clock.nsecsElapsed() / 1e6;
    const bench::ProcessCost shownCost = bench::ProcessCost::now();
    const bench::ProcessCost scanCost = scanned - start, thumbnailCost = shownCost - scanned;
    const double files = std::max<double>(1, double(count)), cells = std::max(1, end - first);
    std::printf("photos %lld\ncells %d\n", qlonglong(count), end - first);
    std::printf("scan %.0f ms, %.0f page faults (%.1f a file), cpu %.0f ms\n", scanMs, scanCost.faults,
                scanCost.faults / files, scanCost.cpuMs);
    std::printf("thumbnails %.0f ms, %.0f page faults (%.0f a cell), cpu %.0f ms\n", totalMs - scanMs,
                thumbnailCost.faults, thumbnailCost.faults / cells, thumbnailCost.cpuMs);
    std::printf("total %.0f ms, %.0f page faults, cpu %.0f ms\n", totalMs, scanCost.faults + thumbnailCost.faults,
                scanCost.cpuMs + thumbnailCost.cpuMs);
    std::printf("page fault cost: %.2f us a fresh page, %.3f us a page touched again\n", pageCost.freshUs,
                pageCost.warmUs);
    std::fflush(stdout);
    std::_Exit(0); // the model's background reads of the rest of the folder are not part of the figure
}
