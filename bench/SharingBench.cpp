// Album publishing speed against fakecloud running as its own process on loopback, so only the client is
// timed here. Publishing copies of the 24 MP DNG at web size and at full size, beside ExportBatch
// exporting the same copies with the same settings; the peak resident memory of each run; at each size the
// peak with a quarter of the photos against the full count; and a 400 MiB download-all archive made and uploaded.
// SHARING_BENCH_PHOTOS sets the count (default 100). Run it once on every core and once under
// `taskset -c 0,1`; the load average is printed beside each figure.
// Also the Shared albums sheet with 2,000 and 20,000 albums from the server: the time from opening it to
// every row listed and drawn, the longest the UI thread was busy meanwhile, and the memory it added.
#include "common/LargeRaw.h"
#include "common/WorkDir.h"
#include "export/ExportBatch.h"
#include "sharing/Account.h"
#include "sharing/AlbumSharer.h"
#include "model/AppModel.h"
#include "model/Settings.h"
#include "model/VolumeWatch.h"
#include "sharing/ShareConfig.h"
#include "sheets/ShareSheetView.h"

#include <QApplication>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

using namespace lumivale;

namespace {

const QString benchEmail = QStringLiteral("bench@example.com");
const QString benchPassword = QStringLiteral("bench-password");
// Accounts with this many live albums each, for the album list.
const int albumListSizes[] = {2000, 20000};
QString albumListEmail(int albums) { return QStringLiteral("list%1@example.com").arg(albums); }

QString loadAverage() {
    QFile file("/proc/loadavg");
    if (!file.open(QIODevice::ReadOnly)) return "?";
    return QString::fromLatin1(file.readAll()).section(' ', 0, 2);
}

// Resident memory in MB: "VmRSS" now, or "VmHWM", the peak since the last resetPeak().
double residentMB(const char* field) {
    QFile file("/proc/self/status");
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field)) return line.mid(int(std::strlen(field)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void resetPeak() {
    QFile file("/proc/self/clear_refs");
    if (file.open(QIODevice::WriteOnly)) file.write("5");
}

int photoCount() {
    const int n = qEnvironmentVariableIntValue("SHARING_BENCH_PHOTOS");
    return n > 0 ? n : 100;
}

// The fake backend in a child process, with one user signed in here.
class Cloud {
public:
    Cloud() {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // the session stays in memory, never in the user's keyring
        process_.setProgram(QStringLiteral(LUMIVALE_FAKECLOUD));
        QStringList arguments = {"--key", "bench-key", "--user", benchEmail + ":" + benchPassword};
        for (const int albums : albumListSizes)
            arguments << "--user" << albumListEmail(albums) + ":" + benchPassword << "--albums" << albumListEmail(albums) + ":" + QString::number(albums);
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        QByteArray line;
        while (!line.contains('\n') && process_.waitForReadyRead(10'000)) line += process_.readLine();
        const QString url = QString::fromUtf8(line).trimmed().section(' ', -1);
        if (!url.startsWith("http://127.0.0.1:")) {
            std::fprintf(stderr, "fakecloud did not start: %s\n", line.constData());
            return;
        }
        ShareConfig::useValues({url, url, url, QStringLiteral("bench-key"), 0});
        try {
            Account::signInWithPassword(benchEmail, benchPassword);
            ready_ = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "sign-in failed: %s\n", e.what());
        }
    }
    ~Cloud() {
        process_.kill();
        process_.waitForFinished();
    }
    bool ready() const { return ready_; }

private:
    QProcess process_;
    bool ready_ = false;
};

Cloud& cloud() {
    static Cloud instance;
    return instance;
}

void ensureApp() {
    if (QCoreApplication::instance()) return;
    // The app's setting (app/MemoryTuning): freed large buffers go back to the system instead of staying
    // resident as glibc raises its threshold.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    static int argc = 1;
    static char name[] = "bench_SharingBench";
    static char* argv[] = {name, nullptr};
    // A widget application, for the album sheet; off screen unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
}

// n names for the 24 MP DNG (hard links, so no copies on disk).
const QList<Photo>& sources() {
    static const QList<Photo> photos = [] {
        QList<Photo> list;
        const QString& original = bench::largeDngPath();
        if (original.isEmpty()) return list;
        const QString folder = bench::workDir().filePath("sources");
        QDir().mkpath(folder);
        for (int i = 0; i < photoCount(); ++i) {
            Photo photo;
            photo.id = QString::number(i);
            photo.fileName = QString("DSC_%1.dng").arg(i, 4, 10, QChar('0'));
            photo.path = folder + "/" + photo.fileName;
            photo.pixelWidth = 6000;
            photo.pixelHeight = 4000;
            if (::link(QFile::encodeName(original).constData(), QFile::encodeName(photo.path).constData()) != 0) return QList<Photo>();
            list.append(photo);
        }
        return list;
    }();
    return photos;
}

// The settings publishing renders with.
ExportSettings albumSettings(bool fullSize) {
    ExportSettings settings;
    settings.format = ExportFormat::jpeg;
    settings.quality = fullSize ? 0.92 : 0.86;
    if (!fullSize) settings.longEdge = 2560;
    settings.metadata = ExportMetadata::noLocation;
    settings.sharpening = fullSize ? OutputSharpening::off : OutputSharpening::standard;
    return settings;
}

QString freshFolder() {
    static int n = 0;
    const QString folder = bench::workDir().filePath(QString("out-%1").arg(++n));
    QDir().mkpath(folder);
    return folder;
}

struct Run {
    double seconds = 0;
    double peakMB = 0;
};
std::map<std::pair<bool, bool>, Run> runs; // (publishing, full size)
std::map<bool, Run> quarters;               // publishing a quarter of the photos, by full size

void report(const char* what, bool fullSize, int photos, const Run& run, benchmark::State& state) {
    state.counters["seconds"] = run.seconds;
    state.counters["peak_MB"] = run.peakMB;
    std::printf("%s, %s, %d photos: %.1f s, peak resident %.0f MB, load %s\n", what, fullSize ? "full size" : "web size",
                photos, run.seconds, run.peakMB, qPrintable(loadAverage()));
    const auto batch = runs.find({false, fullSize});
    const auto share = runs.find({true, fullSize});
    if (batch != runs.end() && share != runs.end()) {
        std::printf("  publishing / ExportBatch: time %.2f (limit %.2f), peak memory %+.0f MB (limit +150)\n",
                    share->second.seconds / batch->second.seconds, fullSize ? 1.3 : 1.15,
                    share->second.peakMB - batch->second.peakMB);
    }
    std::fflush(stdout);
}

void BM_BatchAlone(benchmark::State& state) {
    ensureApp();
    const bool fullSize = state.range(0) != 0;
    const QList<Photo>& photos = sources();
    if (photos.isEmpty()) return state.SkipWithError("the 24 MP sources couldn't be written");
    Run run;
    for (auto _ : state) {
        const QString folder = freshFolder();
        std::vector<ExportJob> jobs;
        for (const Photo& photo : photos) {
            ExportJob job;
            job.source = photo.path;
            job.settings = albumSettings(fullSize);
            job.file = folder + "/" + photo.id + "-main.jpg";
            job.pixelCount = photo.pixelWidth * photo.pixelHeight;
            jobs.push_back(job);
        }
        std::atomic<int> failed{0};
        resetPeak();
        QElapsedTimer timer;
        timer.start();
        {
            ExportBatch batch(std::move(jobs), [&](const ExportOutcome& outcome) {
                if (!outcome.path) ++failed;
                else QFile::remove(*outcome.path); // publishing moves its files away too
            });
            batch.start();
            batch.wait();
        }
        run = {timer.nsecsElapsed() / 1e9, residentMB("VmHWM:")};
        QDir(folder).removeRecursively();
        if (failed) state.SkipWithError("photos failed");
    }
    runs[{false, fullSize}] = run;
    report("ExportBatch alone", fullSize, int(photos.size()), run, state);
}

Run publish(const QList<Photo>& photos, bool fullSize) {
    std::vector<AlbumSharer::Item> items;
    for (const Photo& photo : photos) items.push_back({photo, EditRecipe()});
    ShareOptions options;
    options.title = QStringLiteral("Bench");
    options.includeFullSize = fullSize;
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    const SharedAlbum album = AlbumSharer::share(items, options, [](const ShareProgress&) {});
    Run run{timer.nsecsElapsed() / 1e9, residentMB("VmHWM:")};
    if (album.count != photos.size()) throw std::runtime_error("photos were left out");
    AlbumSharer::deleteAlbum(album); // keeps the fake's disk use down
    return run;
}

void BM_Share(benchmark::State& state) {
    ensureApp();
    const bool fullSize = state.range(0) != 0;
    const QList<Photo>& photos = sources();
    if (photos.isEmpty()) return state.SkipWithError("the 24 MP sources couldn't be written");
    if (!cloud().ready()) return state.SkipWithError("fakecloud isn't running");
    Run run;
    for (auto _ : state) {
        try {
            run = publish(photos, fullSize);
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
    }
    runs[{true, fullSize}] = run;
    report("publishing", fullSize, int(photos.size()), run, state);
    if (const auto quarter = quarters.find(fullSize); quarter != quarters.end())
        std::printf("  %lld photos against %lld: peak memory %+.1f %% (limit 10 %%)\n", static_cast<long long>(photos.size()),
                    static_cast<long long>(photos.size() / 4), 100.0 * (run.peakMB - quarter->second.peakMB) / quarter->second.peakMB);
    std::fflush(stdout);
}

// The peak with a quarter of the photos, run before the full count so that memory kept from one run
// cannot hide growth in the next: memory must not grow with the count.
void BM_ShareQuarter(benchmark::State& state) {
    ensureApp();
    const bool fullSize = state.range(0) != 0;
    const QList<Photo>& photos = sources();
    if (photos.size() < 8) return state.SkipWithError("needs at least 8 photos");
    if (!cloud().ready()) return state.SkipWithError("fakecloud isn't running");
    Run quarter;
    for (auto _ : state) {
        try {
            quarter = publish(photos.mid(0, photos.size() / 4), fullSize);
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
    }
    quarters[fullSize] = quarter;
    state.counters["peak_MB"] = quarter.peakMB;
    std::printf("publishing, %s, %lld photos: peak resident %.0f MB, load %s\n", fullSize ? "full size" : "web size",
                static_cast<long long>(photos.size() / 4), quarter.peakMB, qPrintable(loadAverage()));
    std::fflush(stdout);
}

// 400 MiB of photo files into one stored archive, then up to the blob store.
void BM_Archive(benchmark::State& state) {
    ensureApp();
    if (!cloud().ready()) return state.SkipWithError("fakecloud isn't running");
    const QString folder = bench::workDir().filePath("zip");
    QDir().mkpath(folder);
    constexpr qint64 fileBytes = 8 << 20;
    QByteArray data(fileBytes, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    for (int i = 0; i < int(AlbumSharer::archiveLimit / fileBytes); ++i) {
        QFile file(folder + QString("/photo-%1.jpg").arg(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return state.SkipWithError("the files couldn't be written");
    }
    data = QByteArray();
    const QString albumID = AlbumSharer::newAlbumID();
    const QString blobPath = "albums/" + albumID + "/Bench.zip";
    const QString archive = bench::workDir().filePath("album.zip");
    double zipSeconds = 0, uploadSeconds = 0, before = 0, peak = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        try {
            QJsonObject row{{"id", albumID}, {"title", "Bench"}, {"by_name", ""}};
            (void)Account::restRequest("POST", "lv_albums", QJsonValue(row));
            const QString token = AlbumSharer::requestUploadTokens(albumID, {{blobPath, "application/zip"}}).value(blobPath);
            before = residentMB("VmRSS:");
            resetPeak();
            QElapsedTimer timer;
            timer.start();
            if (!AlbumSharer::makeZip(folder, archive)) return state.SkipWithError("the archive couldn't be made");
            zipSeconds = timer.nsecsElapsed() / 1e9;
            bytes = QFileInfo(archive).size();
            timer.start();
            (void)AlbumSharer::uploadFile(archive, blobPath, "application/zip", token, 31536000);
            uploadSeconds = timer.nsecsElapsed() / 1e9;
            peak = residentMB("VmHWM:");
            AlbumSharer::deleteAlbum(SharedAlbum{albumID, "Bench", QDateTime::currentDateTimeUtc(), 0, {}, {}});
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
    }
    QFile::remove(archive);
    QDir(folder).removeRecursively();
    const double mb = bytes / 1e6;
    state.counters["added_MB"] = peak - before;
    std::printf("400 MiB archive: making %.1f MB/s, uploading %.1f MB/s, resident %.0f MB before, peak %.0f MB (%+.0f MB, limit +32), "
                "load %s\n",
                mb / zipSeconds, mb / uploadSeconds, before, peak, peak - before, qPrintable(loadAverage()));
    std::fflush(stdout);
}

struct QuietWatch : VolumeWatch {
    void install() override {}
};

// Opens the Shared albums sheet signed in as an account with n albums and waits until every row is
// listed and the list drawn.
void BM_AlbumList(benchmark::State& state) {
    ensureApp();
    const int albums = int(state.range(0));
    if (!cloud().ready()) return state.SkipWithError("fakecloud isn't running");
    try {
        Account::signInWithPassword(albumListEmail(albums), benchPassword);
    } catch (const std::exception& e) {
        return state.SkipWithError(e.what());
    }
    QTemporaryDir folder;
    AppModel::Environment env;
    env.settings = std::make_shared<Settings>(folder.filePath("settings.ini"));
    env.volumeWatch = std::make_shared<QuietWatch>();
    env.catalogPath = folder.filePath("catalog.sqlite");
    env.dailyBackup = false;
    AppModel model(env);
    QCoreApplication::processEvents();
    double seconds = 0, longestBusy = 0, addedMB = 0, peakAddedMB = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = residentMB("VmRSS:");
        resetPeak();
        QElapsedTimer timer, sinceTick;
        // The UI thread's longest stretch without a turn of the event loop.
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestBusy = std::max(longestBusy, sinceTick.nsecsElapsed() / 1e9);
            sinceTick.start();
        });
        timer.start();
        sinceTick.start();
        tick.start();
        {
            ShareSheetView view(model, true, ShareSheetView::appServices(model));
            view.show();
            auto* list = view.findChild<QListView*>();
            while (!(list && list->model()->rowCount() == albums && !view.sheet().loadingAlbums()) && timer.elapsed() < 120'000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            (void)view.grab(); // drawn once with its rows
            seconds = timer.nsecsElapsed() / 1e9;
            tick.stop();
            addedMB = residentMB("VmRSS:") - before;
            peakAddedMB = residentMB("VmHWM:") - before;
            if (list->model()->rowCount() != albums) return state.SkipWithError("the list didn't load");
        }
    }
    state.counters["seconds"] = seconds;
    state.counters["added_MB"] = addedMB;
    std::printf("Shared albums sheet, %d albums: listed and drawn in %.3f s (target <= 1 s at 20,000), UI thread busy at most "
                "%.3f s at a time, memory %+.0f MB now and %+.0f MB at the peak (target <= +200 MB), load %s\n",
                albums, seconds, longestBusy, addedMB, peakAddedMB, qPrintable(loadAverage()));
    static std::map<int, double> timings;
    timings[albums] = seconds;
    if (timings.size() == 2) {
        const auto small = timings.begin(), large = std::prev(timings.end());
        std::printf("  growth from %d to %d albums: exponent %.2f (linear is 1)\n", small->first, large->first,
                    std::log(large->second / small->second) / std::log(double(large->first) / small->first));
    }
    std::fflush(stdout);
}

// Each size runs the plain batch first, then a quarter of the photos published, then all of them, so the
// last can be compared with both.
BENCHMARK(BM_BatchAlone)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ShareQuarter)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Share)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_BatchAlone)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ShareQuarter)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Share)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Archive)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_AlbumList)->Arg(albumListSizes[0])->Arg(albumListSizes[1])->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
