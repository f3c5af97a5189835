// The culling analysis and the AI masks: each mask kind on a 1536-pixel copy of the committed portrait
// (the sky on its 320-pixel copy), the analysis of one photo at 1024 pixels on one thread, a folder of
// 24 MP JPEGs analysed six at a time with their reading, and look-alike sets and the model's rebuild of
// its culling results for 10,000 analysed photos. Run under `taskset -c 0,1` for the 2-core figures.
#include "analysis/Culling.h"
#include "analysis/FaceFeatureMask.h"
#include "analysis/PhotoAnalyzer.h"
#include "analysis/SkyMask.h"
#include "analysis/VisionMaskDetector.h"
#include "support/Uuid.h"
#include "fixtures/FixtureImages.h"
#include "model/AppModel.h"
#include "model/Settings.h"
#include "model/VolumeWatch.h"
#include "render/PhotoSource.h"
#include "render/Thumbnailer.h"
#include "vision/FeaturePrinter.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <QCoreApplication>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <random>

namespace {

using namespace lumivale;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

QString portraitPath() {
    return QStringLiteral(LUMIVALE_TEST_DATA "/astronaut.jpg");
}

// The portrait brought to the given long side (it is 320 pixels; larger copies are enlarged).
const Image& portraitCopy(int side) {
    static std::map<int, Image> copies;
    auto found = copies.find(side);
    if (found != copies.end()) return found->second;
    const auto source = PhotoSource::open(portraitPath());
    const Image base = source ? source->baseImage(1, 0).value_or(Image{}) : Image{};
    Image copy(side, side * base.height() / std::max(1, base.width()), 4);
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x)
            std::copy_n(base.pixel(x * base.width() / side, y * base.height() / copy.height()), 4, copy.mutablePixel(x, y));
    return copies.emplace(side, copy).first->second;
}

template <class F>
void perKind(benchmark::State& state, int side, F make) {
    const Image& copy = portraitCopy(side);
    if (copy.height() == 0) return state.SkipWithError("the portrait did not open");
    // Once untimed: the first call reads the landmark model and the cascades.
    try {
        make(copy);
    } catch (const std::exception&) {
    }
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(make(copy));
        } catch (const std::exception&) {
        }
    }
}

void BM_SkyMask320(benchmark::State& state) { perKind(state, 320, [](const Image& c) { return SkyMask::make(c); }); }
void BM_FaceParts1536(benchmark::State& state) {
    perKind(state, 1536, [](const Image& c) { return FaceFeatureMask::make(AIMaskKind::skin, c); });
}
void BM_Subject1536(benchmark::State& state) {
    const auto steps = VisionMaskDetector::Steps::standard();
    perKind(state, 1536, [&](const Image& c) { return steps.subject(c); });
}
void BM_People1536(benchmark::State& state) {
    const auto steps = VisionMaskDetector::Steps::standard();
    perKind(state, 1536, [&](const Image& c) { return steps.people(c); });
}
void BM_Person1At1536(benchmark::State& state) {
    const auto steps = VisionMaskDetector::Steps::standard();
    perKind(state, 1536, [&](const Image& c) { return steps.person(c, 1); });
}
BENCHMARK(BM_SkyMask320)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FaceParts1536)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Subject1536)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_People1536)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Person1At1536)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalyzeOnePhoto1024OneThread(benchmark::State& state) {
    const Image& copy = portraitCopy(1024);
    if (copy.height() == 0) return state.SkipWithError("the portrait did not open");
    cv::setNumThreads(1);
    PhotoAnalyzer::analyze(copy); // the first call reads the models
    for (auto _ : state) benchmark::DoNotOptimize(PhotoAnalyzer::analyze(copy));
    cv::setNumThreads(-1);
}
BENCHMARK(BM_AnalyzeOnePhoto1024OneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Twelve 24 MP JPEGs, analysed six at a time as the job runs them, reading included.
void BM_FolderOf24MPJpegsSixAtATime(benchmark::State& state) {
    static const QStringList files = [] {
        QStringList list;
        for (int i = 0; i < 12; ++i) {
            const QString path = scratch().filePath(QString("big-%1.jpg").arg(i));
            fixtures::writeJPEG(path, 6000, 4000, {}, {}, 90, 0.01);
            list.append(path);
        }
        return list;
    }();
    // Workers that live on between batches, as the model's pool keeps them; six photos at a time.
    QThreadPool pool;
    pool.setMaxThreadCount(6);
    pool.setExpiryTimeout(-1);
    // Waited for by a semaphore, not waitForDone, which ends the pool's threads and with them each one's
    // face detector.
    QSemaphore done;
    auto batchOf = [&](int first) {
        const int last = std::min<int>(first + 6, int(files.size()));
        for (int i = first; i < last; ++i)
            pool.start([&, i] {
                benchmark::DoNotOptimize(PhotoAnalyzer::analyzeFile(files[i]));
                done.release();
            });
        done.acquire(last - first);
    };
    batchOf(0); // untimed: each worker builds its face detector once
    for (auto _ : state)
        for (int first = 0; first < files.size(); first += 6) batchOf(first);
    state.counters["photos/s"] = benchmark::Counter(double(files.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FolderOf24MPJpegsSixAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 10,000 analysed photos two seconds apart, in bursts of five near-identical prints.
QList<Photo> analysedPhotos() {
    static const QList<Photo> photos = [] {
        std::mt19937 random(3);
        std::normal_distribution<float> normal(0, 1);
        QList<Photo> list;
        std::vector<float> base(FeaturePrinter::length);
        for (int i = 0; i < 10'000; ++i) {
            if (i % 5 == 0)
                for (float& v : base) v = normal(random);
            std::vector<float> values = base;
            for (float& v : values) v += 0.05f * normal(random);
            double norm = 0;
            for (float v : values) norm += double(v) * v;
            for (float& v : values) v = float(v / std::sqrt(norm));
            Photo p;
            p.id = newUuid();
            p.fileName = QString("IMG_%1.jpg").arg(i, 5, 10, QChar('0'));
            p.folder = QStringLiteral("/bench/shoot");
            p.path = p.folder + "/" + p.fileName;
            p.modifiedAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(2 * i);
            p.captureDate = p.modifiedAt;
            p.analyzed = true;
            p.sharpness = 0.1 + 0.001 * (i % 97);
            p.featurePrint = FeaturePrinter::archive(values);
            list.append(p);
        }
        return list;
    }();
    return photos;
}

void BM_LookAlikeSets10000(benchmark::State& state) {
    const QList<Photo> photos = analysedPhotos();
    for (auto _ : state) benchmark::DoNotOptimize(Culling::lookAlikeSets(photos));
}
BENCHMARK(BM_LookAlikeSets10000)->Unit(benchmark::kMillisecond)->UseRealTime();

struct QuietWatch : VolumeWatch {
    void install() override {}
};

void BM_BuildCullGroups10000(benchmark::State& state) {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench_AnalysisBench";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    AppModel::Environment env;
    env.settings = std::make_shared<Settings>(scratch().filePath("settings.ini"));
    env.volumeWatch = std::make_shared<QuietWatch>();
    env.catalogPath = scratch().path(); // a folder: no catalog, so nothing is analysed
    env.dailyBackup = false;
    AppModel model(env);
    model.applyLoaded(analysedPhotos(), {});
    while (model.pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (auto _ : state) {
        model.buildCullGroups();
        while (model.pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    state.counters["sets"] = double(model.cullGroups().size());
}
BENCHMARK(BM_BuildCullGroups10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
