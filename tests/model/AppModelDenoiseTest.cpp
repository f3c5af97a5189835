/*
 * Drives AppModel's AI Denoise job with a fake in place of the real denoiser. The fixture builds
 * the model over an environment whose model path and loader it controls, and the loader hands out
 * the fake, which records each call. A test focuses and selects photos, calls denoiseSelection,
 * then lets settle finish the job before it reads strengths, status texts, errors and undo stacks.
 * The presence and loading flags are read when the environment's callbacks run, so a test may flip
 * them later, while the cap is copied in startDenoise and must be set before it. The last tests
 * run the cache sweep over files with set ages.
 */
#include "EditingTestSupport.h"

#include "analysis/DenoisedCache.h"

#include <QSemaphore>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Stands in for the network: reports `tiles` tiles of progress; photos named "bad…" fail. A photo may be
// held until the test releases it.
struct FakeDenoiser {
    // With 20 tiles each report moves the progress by exactly 5 percent.
    int tiles = 20;
    // File name of the photo to block on; while empty, no call waits.
    std::optional<QString> held;
    // Starts without permits, so a held call blocks until the test releases one; a release that
    // comes first is not lost.
    QSemaphore release;
    QStringList seen;
    QList<double> exposures;
    std::mutex lock; // guards seen and exposures

    // The call is recorded before the hold and the failure, so seen also lists photos that go on
    // to fail or are still held.
    void operator()(const QString& path, const std::function<void(double)>& progress, double exposure) {
        const QString name = QFileInfo(path).fileName();
        {
            // The guard's scope ends before the semaphore is taken, so a held call does not keep
            // the lists locked.
            std::lock_guard guard(lock);
            seen.append(name);
            exposures.append(exposure);
        }
        if (held && name == *held) release.acquire();
        if (name.startsWith("bad")) throw std::runtime_error("no");
        // The last report is exactly 1; with 2 tiles the reports are 0.5 and 1.
        for (int t = 1; t <= tiles; ++t) progress(double(t) / tiles);
    }
};

class DenoiseJobTest : public EditingTest {
protected:
    std::optional<qint64> denoisedCap;
    // Opens a folder with the named photos in a fresh model. The status recorder is connected
    // last, so statuses holds nothing from startup or from opening the folder.
    AppModel& startDenoise(const QStringList& names) {
        const QString folder = makeFolder("shoot", names);
        AppModel::Environment env = environment();
        env.saveScheduler = clock;
        env.thumbnailSource = thumbs;
        env.denoiserModel = [this]() -> std::optional<QString> {
            if (!modelPresent) return std::nullopt;
            return QStringLiteral("/models/Denoiser.onnx");
        };
        // The path is noted before the throw, so loadedFrom tells a load that failed from one that
        // was never tried.
        env.loadDenoiser = [this](const QString& path) -> AppModel::DenoisePhoto {
            loadedFrom = path;
            if (!modelLoads) throw std::runtime_error("broken model");
            // The copied shared_ptr keeps the fake alive as long as the job holds this function,
            // and the test still steers the same object through its own pointer.
            return [fake = fake](const QString& p, const std::function<void(double)>& progress, double exposure) {
                (*fake)(p, progress, exposure);
            };
        };
        env.denoisedFolder = scratch.path("Denoised");
        env.denoisedCap = denoisedCap;
        model = std::make_unique<AppModel>(env);
        EXPECT_TRUE(settle(*model));
        open(folder);
        QObject::connect(model.get(), &AppModel::mergingChanged, [this] { statuses.append(model->merging()); });
        return *model;
    }

    // Selects the named photos and focuses the first; the list must not be empty.
    void target(const QStringList& names) {
        QSet<QString> ids;
        for (const QString& name : names) ids.insert(id(name));
        model->setSelection(ids);
        model->setSelectedID(id(names.first()));
    }

    double value(const QString& name) { return model->recipe(id(name)).detail.aiDenoise; }

    std::shared_ptr<FakeDenoiser> fake = std::make_shared<FakeDenoiser>();
    bool modelPresent = true;
    bool modelLoads = true;
    std::optional<QString> loadedFrom;
    // One entry per mergingChanged signal; an empty optional means the status was cleared.
    QList<std::optional<QString>> statuses;
};

// A null pointer in the list stands for a cleared status.
QList<std::optional<QString>> texts(std::initializer_list<const char16_t*> list) {
    QList<std::optional<QString>> out;
    for (const char16_t* t : list) out.append(t ? std::optional<QString>(QString::fromUtf16(t)) : std::nullopt);
    return out;
}

} // namespace

// Each run moves the value, so setRecipe always stores it: 0 -> 85 -> 84.999 -> 85; 40 -> 39.999;
// 62.4 -> 62; 62.5 -> 63.
TEST_F(DenoiseJobTest, EachRunSetsANewStrength) {
    AppModel& m = startDenoise({"a.jpg"});
    target({"a.jpg"});
    // The last pair shows that a negative strength is treated like 0 and becomes 85.
    const std::pair<double, double> runs[] = {{0, 85}, {85, 84.999}, {84.999, 85}, {40, 39.999}, {62.4, 62}, {62.5, 63}, {-3, 85}};
    for (const auto& [before, after] : runs) {
        EditRecipe r = m.recipe(id("a.jpg"));
        // The starting strength is written first, so each pair is independent of the result the
        // previous run left.
        r.detail.aiDenoise = before;
        m.setRecipe(r, id("a.jpg"));
        m.denoiseSelection();
        ASSERT_TRUE(settle(m));
        EXPECT_DOUBLE_EQ(value("a.jpg"), after) << before;
    }
    EXPECT_EQ(loadedFrom, "/models/Denoiser.onnx");
}

TEST_F(DenoiseJobTest, StatusTextsOfOnePhoto) {
    AppModel& m = startDenoise({"a.jpg"});
    target({"a.jpg"});
    m.denoiseSelection();
    // The first text is there as soon as denoiseSelection returns, before any events are
    // processed.
    EXPECT_EQ(m.merging(), u"AI Denoise: starting\u2026"_qs);
    ASSERT_TRUE(settle(m));
    QList<std::optional<QString>> want = texts({u"AI Denoise: starting\u2026"});
    for (int p = 5; p <= 100; p += 5) want.append(QString("AI Denoise: %1%").arg(p));
    want.append(std::nullopt);
    EXPECT_EQ(statuses, want);

    // 48 tiles: the first report is 2 of 48 tiles, 4 percent; 100 always comes.
    fake->tiles = 48;
    statuses.clear();
    m.denoiseSelection();
    ASSERT_TRUE(settle(m));
    // Guards the indexing below: entry 0 is the starting text and the last entry is the cleared
    // status, which puts 100 percent second to last.
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses[1], "AI Denoise: 4%");
    EXPECT_EQ(statuses[statuses.size() - 2], "AI Denoise: 100%");
}

TEST_F(DenoiseJobTest, StatusTextsOfSeveralPhotos) {
    AppModel& m = startDenoise({"a.jpg", "b.jpg", "c.jpg"});
    fake->tiles = 2;
    target({"a.jpg", "b.jpg", "c.jpg"});
    m.denoiseSelection();
    EXPECT_EQ(m.merging(), u"AI Denoise: photo 1 of 3\u2026"_qs);
    ASSERT_TRUE(settle(m));
    // Only the first photo has a text without a percentage; the later photos first appear with
    // their 50 percent report.
    EXPECT_EQ(statuses, texts({u"AI Denoise: photo 1 of 3\u2026", u"AI Denoise: photo 1 of 3, 50%",
                               u"AI Denoise: photo 1 of 3, 100%", u"AI Denoise: photo 2 of 3, 50%",
                               u"AI Denoise: photo 2 of 3, 100%", u"AI Denoise: photo 3 of 3, 50%",
                               u"AI Denoise: photo 3 of 3, 100%", nullptr}));
    EXPECT_EQ(fake->seen, (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
}

TEST_F(DenoiseJobTest, FailuresAreCountedAndReportedOnce) {
    struct Case {
        QStringList targets;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {{"a.jpg"}, std::nullopt},
        {{"bad1.jpg"}, u"AI Denoise couldn't finish this photo."_qs},
        {{"a.jpg", "bad1.jpg", "b.jpg"}, u"AI Denoise couldn't finish 1 of 3 photos. The rest are done."_qs},
        {{"bad1.jpg", "bad2.jpg"}, u"AI Denoise couldn't finish 2 of 2 photos. The rest are done."_qs},
    };
    AppModel& m = startDenoise({"a.jpg", "b.jpg", "bad1.jpg", "bad2.jpg"});
    // All cases share one model, so the message and the good photos' strengths are reset each
    // time. Without that, a.jpg would enter the third case at 85 and leave it at 84.999, not 85.
    for (const Case& c : cases) {
        m.setErrorMessage(std::nullopt);
        for (const QString name : {"a.jpg", "b.jpg"}) {
            EditRecipe r = m.recipe(id(name));
            r.detail.aiDenoise = 0;
            m.setRecipe(r, id(name));
        }
        target(c.targets);
        m.denoiseSelection();
        ASSERT_TRUE(settle(m));
        EXPECT_EQ(m.merging(), std::nullopt);
        EXPECT_EQ(m.errorMessage(), c.message) << c.targets.join(' ').toStdString();
        for (const QString& name : c.targets) EXPECT_EQ(value(name), name.startsWith("bad") ? 0 : 85) << name.toStdString();
    }
}

TEST_F(DenoiseJobTest, AMissingOrBrokenModelTouchesNothing) {
    AppModel& m = startDenoise({"a.jpg"});
    target({"a.jpg"});
    modelPresent = false;
    m.denoiseSelection();
    // A missing model is reported at once, without settling, and the loader is never called.
    EXPECT_EQ(m.errorMessage(), u"The AI Denoise model isn't in this copy of Lumivale."_qs);
    EXPECT_EQ(m.merging(), std::nullopt);
    EXPECT_FALSE(loadedFrom);

    m.setErrorMessage(std::nullopt);
    modelPresent = true;
    modelLoads = false;
    m.denoiseSelection();
    // A model that is present but won't load is different: the job's status shows first, and the
    // same message stands once the job has settled.
    EXPECT_EQ(m.merging(), u"AI Denoise: starting\u2026"_qs);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.merging(), std::nullopt);
    EXPECT_EQ(m.errorMessage(), u"The AI Denoise model isn't in this copy of Lumivale."_qs);
    EXPECT_EQ(value("a.jpg"), 0);
    EXPECT_TRUE(fake->seen.isEmpty());
}

TEST_F(DenoiseJobTest, NothingWithoutTargetsOrWhileAJobRuns) {
    AppModel& m = startDenoise({"a.jpg"});
    m.setSelection({});
    // The focus has to go as well, since a focused photo alone is enough for a run.
    m.setSelectedID(std::nullopt);
    m.denoiseSelection();
    EXPECT_EQ(m.merging(), std::nullopt);

    // Any status text counts as a running job; the request must neither start nor replace that
    // text.
    m.setMerging(u"Merging 3 photos\u2026"_qs);
    target({"a.jpg"});
    m.denoiseSelection();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.merging(), u"Merging 3 photos\u2026"_qs);
    EXPECT_TRUE(fake->seen.isEmpty());
}

TEST_F(DenoiseJobTest, TheFocusedPhotoAloneWhenNothingIsSelected) {
    AppModel& m = startDenoise({"a.jpg", "b.jpg"});
    EditRecipe r;
    // The photo's own exposure is passed on to the denoiser, as the recorded 1.5 shows.
    r.tone.exposure = 1.5;
    m.setRecipe(r, id("b.jpg"));
    m.setSelection({});
    m.setSelectedID(id("b.jpg"));
    m.denoiseSelection();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(fake->seen, QStringList{"b.jpg"});
    EXPECT_EQ(fake->exposures, QList<double>{1.5});
    EXPECT_EQ(value("b.jpg"), 85);
}

TEST_F(DenoiseJobTest, OnlyTheFocusedPhotoGetsACheckpointAndWaitsForItsThumbnail) {
    AppModel& m = startDenoise({"a.jpg", "b.jpg"});
    target({"a.jpg", "b.jpg"});
    m.setMode(AppModel::Mode::edit);
    // Settles first, so the stack sizes are taken after the switch to the edit screen is complete.
    ASSERT_TRUE(settle(m));
    const auto undoA = m.undoStack(id("a.jpg")).size(), undoB = m.undoStack(id("b.jpg")).size();
    m.denoiseSelection();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.undoStack(id("a.jpg")).size(), undoA + 1);
    EXPECT_EQ(m.undoStack(id("b.jpg")).size(), undoB);
    EXPECT_EQ(m.thumbVersion().value(id("a.jpg")), 0); // on the edit screen, which renders it itself

    m.setMode(AppModel::Mode::library);
    ASSERT_TRUE(settle(m));
    target({"b.jpg"});
    m.denoiseSelection();
    ASSERT_TRUE(settle(m));
    EXPECT_GE(m.thumbVersion().value(id("b.jpg")), 1);
}

TEST_F(DenoiseJobTest, APhotoRemovedMeanwhileIsNoFailure) {
    AppModel& m = startDenoise({"a.jpg", "b.jpg"});
    // Keeps a.jpg from finishing until the release below, so its result can only arrive after the
    // photo has left.
    fake->held = "a.jpg";
    target({"a.jpg", "b.jpg"});
    m.denoiseSelection();
    QCoreApplication::processEvents();
    m.setSelection({id("a.jpg")});
    const QString gone = id("a.jpg");
    m.moveToTrash(false); // forgotten by the library
    fake->release.release();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.errorMessage(), std::nullopt);
    EXPECT_FALSE(m.recipes().contains(gone));
    EXPECT_EQ(value("b.jpg"), 85);
}

TEST_F(DenoiseJobTest, RemoveSwitchesTheFocusedPhotoBack) {
    AppModel& m = startDenoise({"a.jpg"});
    target({"a.jpg"});
    const auto undo = m.undoStack(id("a.jpg")).size();
    m.removeDenoise(); // no stored recipe: nothing
    EXPECT_EQ(m.undoStack(id("a.jpg")).size(), undo);
    m.denoiseSelection();
    ASSERT_TRUE(settle(m));
    ASSERT_EQ(value("a.jpg"), 85);
    // Taken after the denoise, which adds a step of its own, so that only the removal is counted.
    const auto denoisedUndo = m.undoStack(id("a.jpg")).size();
    m.removeDenoise();
    EXPECT_EQ(value("a.jpg"), 0);
    EXPECT_EQ(m.undoStack(id("a.jpg")).size(), denoisedUndo + 1);
    m.removeDenoise(); // already off
    EXPECT_EQ(m.undoStack(id("a.jpg")).size(), denoisedUndo + 1);
}

TEST_F(DenoiseJobTest, TheSweepKeepsWhatTheCatalogMapsTo) {
    AppModel& m = startDenoise({"a.jpg"});
    const QString folder = scratch.path("Denoised");
    QDir().mkpath(folder);
    // One file has the name the cache derives from the photo's URL, the other a name that belongs
    // to no photo. Both get the same age, so age can't tell them apart.
    const QString kept = folder + "/" + QFileInfo(DenoisedCache::url(m.photos().first().url())).fileName();
    const QString orphan = folder + "/abc.heic";
    for (const QString& path : {kept, orphan}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // The buffered byte must reach the disk before the time is set; written at close, it would
        // stamp the file with the current time.
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime);
    }
    m.sweepDenoisedCache();
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_FALSE(QFile::exists(orphan));
}

// Above the size cap the sweep deletes only entries no recipe uses: a stored recipe's entry stays however old,
// even when the entries in use alone pass the cap.
TEST_F(DenoiseJobTest, TheSweepNeverDeletesAnEntryARecipeUses) {
    // Set before startDenoise, which copies it; it is so low that a.jpg's entry alone passes it.
    denoisedCap = 1;
    AppModel& m = startDenoise({"a.jpg", "b.jpg", "c.jpg"});
    EditRecipe denoised = m.recipe(id("a.jpg"));
    denoised.detail.aiDenoise = 85;
    m.setRecipe(denoised, id("a.jpg"));
    clock->advance(60000); // stored in the catalog
    ASSERT_TRUE(settle(m));
    const QString folder = scratch.path("Denoised");
    QDir().mkpath(folder);
    QStringList entries;
    // The entries become 40, 30 and 20 days old, so deletion by age alone would take a.jpg's
    // first.
    int age = 40;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        const QString path = folder + "/" + QFileInfo(DenoisedCache::url(photo(name).url())).fileName();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'x'));
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addDays(-age), QFileDevice::FileModificationTime);
        age -= 10; // a's entry is the least recently used
        entries << path;
    }
    // As at the next launch.
    model.reset();
    startDenoise({});
    // The reference m belongs to the destroyed model, so from here on the new one is reached
    // through the fixture. It can know of a.jpg's strength only from the catalog.
    model->sweepDenoisedCache();
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(QFile::exists(entries[0]));
    EXPECT_FALSE(QFile::exists(entries[1]));
    EXPECT_FALSE(QFile::exists(entries[2]));
}
