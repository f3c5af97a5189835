// The side panel's Masks and Info tabs at scale: a step of a mask slider drag and selecting another mask
// with 40 masks of 3 shapes each, and showing the Info tab after a photo change with 50,000 photos and
// 5,000 distinct keywords.
#include "common/LibraryPhoto.h"
#include "controls/SliderRow.h"
#include "model/AppModel.h"
#include "model/EditSession.h"
#include "model/MaskActions.h"
#include "model/Settings.h"
#include "model/VolumeWatch.h"
#include "panel/InfoTab.h"
#include "panel/MaskSettingsPane.h"
#include "panel/MaskSliderGroups.h"
#include "panel/MasksTab.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumivale;

namespace {

QTemporaryDir& maskScratch() {
    static QTemporaryDir dir;
    return dir;
}

void ensureMaskApp() {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(maskScratch().filePath("cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(maskScratch().filePath("data")));
    static int argc = 1;
    static char name[] = "bench_PanelBench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

struct QuietMaskWatch : VolumeWatch {
    void install() override {}
};

std::unique_ptr<AppModel> maskBenchModel(const QString& name) {
    ensureMaskApp();
    AppModel::Environment env;
    env.settings = std::make_shared<Settings>(maskScratch().filePath(name + ".ini"));
    env.volumeWatch = std::make_shared<QuietMaskWatch>();
    env.catalogPath = maskScratch().filePath(name + ".sqlite");
    env.dailyBackup = false;
    return std::make_unique<AppModel>(env);
}

void settleMasks(AppModel& model) {
    while (model.pendingWork() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QCoreApplication::processEvents();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double elapsedMs(const std::function<void()>& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e6;
}

// ---- Masks -------------------------------------------------------------------------------------------------

struct MaskScene {
    std::unique_ptr<AppModel> model;
    std::unique_ptr<EditSession> session;
    std::unique_ptr<MasksTab> tab;
    EditRecipe recipe;
};

MaskScene maskScene() {
    MaskScene scene;
    scene.model = maskBenchModel("masks");
    settleMasks(*scene.model);
    QList<Photo> photos{bench::libraryPhoto(0, "/bench/nowhere", 1)};
    scene.model->applyLoaded(photos, {});
    settleMasks(*scene.model);
    scene.model->setSelectedID(photos[0].id);
    const QStringList kinds{"radial", "brush", "sky", "color", "linear"};
    for (int i = 0; i < 40; ++i) {
        Mask mask(kinds[i % kinds.size()]);
        mask.name = QString("Mask %1").arg(i);
        mask.exposure = 0.1 * (i % 7);
        mask.plus = {Mask("brush"), Mask("radial")};
        mask.minus = {Mask("linear")};
        scene.recipe.masks.push_back(mask);
    }
    scene.model->setRecipe(scene.recipe, photos[0].id);
    scene.session = std::make_unique<EditSession>(*scene.model);
    scene.tab = std::make_unique<MasksTab>(*scene.model, *scene.session);
    scene.tab->resize(268, 4000);
    scene.tab->show();
    scene.tab->actions().selectMask(scene.recipe.masks[20].id);
    scene.tab->refresh();
    QCoreApplication::processEvents();
    return scene;
}

void maskSliderStep(benchmark::State& state) {
    MaskScene scene = maskScene();
    const QString id = scene.recipe.masks[20].id;
    const QString photo = *scene.model->selectedID();
    SliderRow* exposure = scene.tab->pane()->groups()->row("Exposure");
    std::vector<double> steps, stores;
    for (auto _ : state) {
        for (int k = 0; k < 200; ++k) {
            const double value = -2 + 0.01 * k;
            // The whole step on the UI thread: the binding's write (which stores the recipe) and the tab
            // showing the new value.
            steps.push_back(elapsedMs([&] {
                exposure->onChange(value);
                scene.tab->refresh();
            }));
            // The store alone, for the difference.
            EditRecipe next = scene.model->currentRecipe();
            next.updateMask(id, [&](Mask& m) { m.exposure = value + 0.005; });
            stores.push_back(elapsedMs([&] { scene.model->setRecipe(next, photo); }));
        }
    }
    const double step = median(steps), store = median(stores);
    std::printf("%-66s %8.3f ms\n", "mask slider step, 40 masks of 3 shapes, median", step);
    std::printf("%-66s %8.3f ms\n", "  of which setRecipe, median", store);
    std::printf("%-66s %8.3f ms (target at most 1 ms)\n", "  beyond setRecipe", step - store);
    state.counters["step_ms"] = step;
    state.counters["beyond_store_ms"] = step - store;
}
BENCHMARK(maskSliderStep)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void selectAnotherMask(benchmark::State& state) {
    MaskScene scene = maskScene();
    std::vector<double> times;
    for (auto _ : state) {
        for (int k = 0; k < 60; ++k) {
            const QString id = scene.recipe.masks[size_t(k % 40)].id;
            times.push_back(elapsedMs([&] {
                scene.tab->actions().selectMask(id);
                scene.tab->refresh();
            }));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    std::printf("%-66s %8.3f ms (target at most 8 ms)\n", "select another mask (pane rebuilt), median", median(times));
    state.counters["median_ms"] = median(times);
}
BENCHMARK(selectAnotherMask)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- Info --------------------------------------------------------------------------------------------------

void infoAfterPhotoChange(benchmark::State& state) {
    auto model = maskBenchModel("info");
    settleMasks(*model);
    QList<Photo> photos;
    photos.reserve(50'000);
    for (int i = 0; i < 50'000; ++i) {
        Photo photo = bench::libraryPhoto(i, "/bench/nowhere", 50'000);
        // Three keywords a photo out of 5,000, some far more used than others.
        photo.keywords = QString("kw%1, kw%2, kw%3").arg(i % 5000).arg((i * 7) % 97).arg((i * 13) % 11);
        photos.append(photo);
    }
    model->applyLoaded(photos, {});
    settleMasks(*model);
    model->setSelectedID(photos[0].id);
    EditSession session(*model);
    // The photo changes, first without the tab (the model's own share), then with it: the tab shows at once
    // from the change's signal, its keyword counts from the cache.
    auto changes = [&](int offset) {
        std::vector<double> times;
        for (int k = 1; k <= 100; ++k) {
            times.push_back(elapsedMs([&] { model->setSelectedID(photos[(k * 397 + offset) % 50'000].id); }));
            QCoreApplication::processEvents();
        }
        return median(times);
    };
    const double alone = changes(0);
    InfoTab tab(*model, session, nullptr);
    tab.resize(268, 1200);
    tab.show();
    QCoreApplication::processEvents();
    double withTab = 0;
    for (auto _ : state) withTab = changes(1);
    model->saveKeywords({photos[0].id}, QStringLiteral("kw1, new keyword"));
    const double cold = elapsedMs([&] { (void)model->keywordCounts(); });
    std::printf("%-66s %8.3f ms\n", "photo change, 50,000 photos, no tab, median", alone);
    std::printf("%-66s %8.3f ms\n", "photo change with the Info tab shown, median", withTab);
    std::printf("%-66s %8.3f ms (target at most 2 ms)\n", "  the Info tab's share", withTab - alone);
    std::printf("%-66s %8.3f ms\n", "keyword counts rebuilt after a change of keywords", cold);
    state.counters["tab_ms"] = withTab - alone;
}
BENCHMARK(infoAfterPhotoChange)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
