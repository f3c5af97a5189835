#include "ModelTestSupport.h"

#include "model/ThumbnailSource.h"
#include "vision/FeaturePrinter.h"

#include <future>
#include <mutex>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Answers for the analysis job: the same print for every photo (so all photos taken close together are
// look-alikes), no answer for files named "bad", and a wait for files in a folder named "slow".
struct FakeAnalyzer {
    std::mutex lock;
    QStringList paths;
    int running = 0;
    int most = 0;
    std::shared_future<void> gate;

    std::optional<PhotoAnalysis> analyze(const QString& path) {
        {
            std::lock_guard l(lock);
            paths.append(path);
            most = std::max(most, ++running);
        }
        if (path.contains("/slow/")) gate.wait();
        std::lock_guard l(lock);
        --running;
        if (QFileInfo(path).baseName() == "bad") return std::nullopt;
        PhotoAnalysis a;
        a.labels = {"sky", "people"};
        a.sharpness = 0.5;
        a.faces = 1;
        a.print = FeaturePrinter::archive(std::vector<float>(FeaturePrinter::length, 0.01f));
        return a;
    }
};

// Stored thumbnails that are read only once the gate opens.
struct GatedThumbnails : ThumbnailSource {
    std::shared_future<void> gate;
    std::optional<QImage> render(const Photo&, const EditRecipe&) override { return std::nullopt; }
    std::optional<QImage> stored(const Photo&) override {
        gate.wait();
        QImage image(8, 8, QImage::Format_RGB888);
        image.fill(Qt::gray);
        return image;
    }
    bool hasEdited(const Photo&) override { return false; }
};

class AnalysisJobTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        gate = std::make_shared<std::promise<void>>();
        fake->gate = gate->get_future().share();
    }
    void TearDown() override {
        release();
        if (model) settle(*model);
    }
    AppModel::Environment environment() {
        AppModel::Environment env = ModelTest::environment();
        env.analyzePhoto = [fake = fake](const QString& path) { return fake->analyze(path); };
        return env;
    }
    AppModel& startFaked() {
        model = std::make_unique<AppModel>(environment());
        EXPECT_TRUE(settle(*model));
        return *model;
    }
    void release() {
        if (!released) gate->set_value();
        released = true;
    }
    // n photos taken at the same moment, named in order.
    QString folderOf(const QString& relative, int n) {
        QStringList names;
        for (int i = 0; i < n; ++i) names.append(QString("p%1.jpg").arg(i, 3, 10, QChar('0')));
        fixtures::ExifFields exif;
        exif.dateTimeOriginal = QString("2024:05:01 10:00:00");
        return makeFolder(relative, names, exif);
    }
    qint64 analysedRows(const QString& folder) {
        return count(catalog(), "SELECT COUNT(*) FROM photo WHERE analyzed = 1 AND folder = '" + folder + "'");
    }

    std::shared_ptr<FakeAnalyzer> fake = std::make_shared<FakeAnalyzer>();
    std::shared_ptr<std::promise<void>> gate;
    bool released = false;
};

} // namespace

TEST_F(AnalysisJobTest, RunsInBatchesOfSixAndRebuildsEveryThirtyAndAtTheEnd) {
    AppModel& m = startFaked();
    struct Case {
        int photos;
        QList<qint64> rebuilds;
    };
    const Case cases[] = {{14, {14}}, {65, {30, 60, 65}}};
    for (const Case& c : cases) {
        const QString folder = folderOf(QString("f%1").arg(c.photos), c.photos);
        QList<qint64> done, rebuilds;
        auto a = QObject::connect(&m, &AppModel::analysisDoneChanged, [&] { done.append(m.analysisDone()); });
        // Every rebuild with more analysed photos grows the one look-alike set.
        auto b = QObject::connect(&m, &AppModel::cullGroupsChanged, [&] {
            if (!m.cullGroups().isEmpty()) rebuilds.append(m.analysisDone());
        });
        open(folder);
        QObject::disconnect(a);
        QObject::disconnect(b);
        EXPECT_EQ(m.analysisTotal(), c.photos);
        EXPECT_EQ(m.analysisDone(), c.photos);
        EXPECT_EQ(rebuilds, c.rebuilds) << c.photos;
        if (c.photos == 14) {
            EXPECT_EQ(done, (QList<qint64>{6, 12, 14}));
        }
        EXPECT_EQ(analysedRows(folder), c.photos);
        ASSERT_EQ(m.cullGroups().size(), 1);
        EXPECT_EQ(m.cullGroups().first().size(), c.photos);
        EXPECT_EQ(m.stackSize().value(*m.bestIDs().begin()), c.photos);
        for (const Photo& p : m.photos()) {
            EXPECT_TRUE(p.analyzed);
            EXPECT_EQ(p.autoKeywords, "sky, people");
        }
    }
    EXPECT_LE(fake->most, 6);
}

TEST_F(AnalysisJobTest, UnreadableCopiesAndAnalysedPhotos) {
    fixtures::ExifFields sameMoment;
    sameMoment.dateTimeOriginal = QString("2024:05:01 10:00:00");
    const QString folder = makeFolder("f", {"a.jpg", "bad.jpg", "c.jpg"}, sameMoment);
    AppModel& m = startFaked();
    open(folder);
    ASSERT_EQ(m.photos().size(), 3);
    // The unreadable photo counts as handled but stays unanalysed, and the next start tries it again.
    EXPECT_EQ(m.analysisDone(), 3);
    EXPECT_FALSE(photo("bad.jpg").analyzed);
    EXPECT_TRUE(photo("a.jpg").analyzed);
    EXPECT_EQ(analysedRows(folder), 2);

    // A virtual copy is analysed on its own, from its original's file; analysed photos are not read again.
    const QString aPath = photo("a.jpg").path;
    Photo copy = catalog().makeVirtualCopy(photo("a.jpg"), EditRecipe());
    copy.analyzed = false;
    catalog().saveAnalysis({copy});
    fake->paths.clear();
    m.loadScope(LibraryScope::folder(folder));
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.analysisTotal(), 2);
    QStringList read = fake->paths;
    read.sort();
    EXPECT_EQ(read, (QStringList{aPath, folder + "/bad.jpg"}));
    bool copyAnalysed = false;
    for (const Photo& p : m.photos())
        if (p.isVirtualCopy()) copyAnalysed = p.analyzed;
    EXPECT_TRUE(copyAnalysed);
    EXPECT_EQ(m.similarIDs().size(), 3); // a, its copy and c look alike
}

TEST_F(AnalysisJobTest, AScopeChangeDropsTheBatchInFlight) {
    const QString slow = folderOf("slow", 8), other = folderOf("other", 2);
    AppModel& m = startFaked();
    m.openFolder(slow);
    // Wait until the first batch is being analysed, then switch folders before it finishes.
    lumivale::testing::waitUntil([&] {
        std::lock_guard l(fake->lock);
        return fake->running == 6;
    });
    m.openFolder(other);
    release();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(analysedRows(slow), 0);
    EXPECT_EQ(analysedRows(other), 2);
    EXPECT_EQ(m.analysisTotal(), 2);
    EXPECT_EQ(m.analysisDone(), 2);
    EXPECT_EQ(fake->paths.filter("/slow/").size(), 6); // the second batch never started
}

TEST_F(AnalysisJobTest, OfflinePhotosWaitForTheirFolder) {
    const QString here = makeFolder("here", {"a.jpg"});
    const QString away = scratch.path("card/DCIM");
    Photo gone = makePhoto(away + "/b.jpg");
    insertPhotos(catalog(), {gone});
    AppModel& m = startFaked();
    open(here);
    m.loadScope(LibraryScope::all());
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(m.offlineFolders().contains(away));
    EXPECT_EQ(m.analysisTotal(), 0); // a is analysed already; b is offline
    EXPECT_TRUE(fake->paths.filter("b.jpg").isEmpty());

    ASSERT_TRUE(QDir().mkpath(away));
    ASSERT_TRUE(fixtures::writeJPEG(away + "/b.jpg", 16, 12, {}));
    Q_EMIT watch->changed();
    ASSERT_TRUE(settle(m));
    QCoreApplication::processEvents();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.analysisTotal(), 1);
    EXPECT_EQ(fake->paths.filter("b.jpg").size(), 1);
    EXPECT_EQ(analysedRows(away), 1);
}

TEST_F(AnalysisJobTest, WithoutACatalogNothingIsAnalysed) {
    AppModel::Environment env = environment();
    env.catalogPath = scratch.path(""); // a folder: no catalog opens
    model = std::make_unique<AppModel>(env);
    ASSERT_TRUE(settle(*model));
    ASSERT_FALSE(model->catalog());
    Photo a = makePhoto(scratch.path("a.jpg")), b = makePhoto(scratch.path("b.jpg")); // a folder that is there
    b.analyzed = true;
    model->applyLoaded({a, b}, {});
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(model->analysisTotal(), 1);
    EXPECT_EQ(model->analysisDone(), 0);
    EXPECT_TRUE(fake->paths.isEmpty());
}

TEST_F(AnalysisJobTest, WaitsUntilTheNewScopesThumbnailsAreShown) {
    const QString folder = folderOf("f", 8);
    std::promise<void> thumbnailsRead;
    auto thumbnails = std::make_shared<GatedThumbnails>();
    thumbnails->gate = thumbnailsRead.get_future().share();
    AppModel::Environment env = environment();
    env.thumbnailSource = thumbnails;
    model = std::make_unique<AppModel>(env);
    ASSERT_TRUE(settle(*model));
    AppModel& m = *model;
    // As the grid does: the new scope's thumbnails are asked for as soon as its photos arrive.
    QList<QFuture<std::optional<QImage>>> asked;
    QObject::connect(&m, &AppModel::photosChanged, [&] {
        for (const Photo& photo : m.photos()) asked.append(m.thumbnail(photo));
    });
    m.openFolder(folder);
    ASSERT_TRUE(lumivale::testing::waitUntil([&] { return m.analysisTotal() == 8; }));
    ASSERT_FALSE(asked.isEmpty());
    // Time enough for a batch to start, were it not waiting.
    EXPECT_FALSE(lumivale::testing::waitUntil(
        [&] {
            std::lock_guard l(fake->lock);
            return !fake->paths.isEmpty();
        },
        300));

    thumbnailsRead.set_value();
    ASSERT_TRUE(settle(m));
    for (const auto& future : std::as_const(asked)) EXPECT_TRUE(future.isFinished());
    EXPECT_EQ(m.analysisDone(), 8);
    EXPECT_EQ(analysedRows(folder), 8);
}

// Results beyond a slice go in over several turns of the event loop: each change notifies with at most a
// slice of ids, every photo exactly once, and every photo ends analysed in memory and in the catalog.
TEST_F(AnalysisJobTest, ResultsGoInASliceAtATime) {
    AppModel::Environment env = environment();
    env.resultSlice = 4;
    model = std::make_unique<AppModel>(env);
    ASSERT_TRUE(settle(*model));
    AppModel& m = *model;
    release();
    const QString folder = folderOf("sliced", 14);
    // A change that analyses photos analyses all of its photos (a place look-up's change analyses none).
    QSet<QString> analysed;
    int changes = 0;
    QObject::connect(&m, &AppModel::photosUpdated, [&](const QSet<QString>& ids) {
        QSet<QString> now;
        for (const Photo& p : m.photos())
            if (ids.contains(p.id) && p.analyzed && !analysed.contains(p.id)) now.insert(p.id);
        if (now.isEmpty()) return;
        ++changes;
        EXPECT_EQ(now, ids);
        EXPECT_LE(ids.size(), 4);
        analysed += now;
    });
    open(folder);
    EXPECT_EQ(analysed.size(), 14);
    EXPECT_GE(changes, 4); // 14 photos, at most 4 a change
    for (const Photo& p : m.photos()) EXPECT_TRUE(p.analyzed);
    EXPECT_EQ(analysedRows(folder), 14);
}
