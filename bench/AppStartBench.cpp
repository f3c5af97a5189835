// Cold start of the app: spawn to the main window's first paint, on a library of 100,000 photos (20,000 of
// them edited) whose last scope was All Photos, offscreen. Each run is a new process (the driver
// cold-start), so the figure holds loading the program, Qt, the catalog and the window.
#include "common/LibraryCatalog.h"
#include "fixtures/ScratchHome.h"
#include "model/Settings.h"
#include "support/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace lumivale;

namespace {

constexpr int libraryPhotos = 100'000;
constexpr int editedPhotos = 20'000;

// A home of its own for the runs, holding the library.
struct Library {
    fixtures::ScratchHome home;

    Library() {
        home.adopt();
        const QString folder = AppPaths::appFolder();
        QDir().mkpath(folder);
        bench::writeLibraryCatalog(folder + "/catalog.sqlite", libraryPhotos, 5'000, 10, editedPhotos);
        Settings settings;
        settings.setValue("lastScope", "all");
        settings.sync();
    }
};

QString driverPath() { return QCoreApplication::applicationDirPath() + "/cold-start"; }

void coldStart(benchmark::State& state) {
    static Library library;
    std::vector<double> spawnToPaint, mainToPaint;
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(library.home.environment());
        QElapsedTimer clock;
        clock.start();
        app.start(driverPath(), {});
        if (!app.waitForFinished(60000) || app.exitCode() != 0) {
            state.SkipWithError("the app did not start");
            return;
        }
        spawnToPaint.push_back(clock.nsecsElapsed() / 1e6);
        const auto match = QRegularExpression("first paint ([0-9.]+) ms").match(app.readAllStandardOutput());
        if (match.hasMatch()) mainToPaint.push_back(match.captured(1).toDouble());
    }
    std::sort(spawnToPaint.begin(), spawnToPaint.end());
    std::sort(mainToPaint.begin(), mainToPaint.end());
    std::printf("%-60s %9.1f ms   (target at most 1500 ms)\n", "cold start, spawn to first paint (median)",
                spawnToPaint[spawnToPaint.size() / 2]);
    if (!mainToPaint.empty())
        std::printf("%-60s %9.1f ms\n", "  of which main() to first paint (median)", mainToPaint[mainToPaint.size() / 2]);
}
BENCHMARK(coldStart)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
