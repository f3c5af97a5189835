#pragma once

// The editing half of the model on a scratch catalog, with a hand-moved save clock and a scripted
// thumbnail source.

#include "ModelTestSupport.h"
#include "catalog/PresetStore.h"
#include "catalog/Sidecar.h"
#include "model/SaveScheduler.h"
#include "model/ThumbnailSource.h"

#include <QSemaphore>
#include <atomic>
#include <mutex>
#include <sqlite3.h>

namespace lumivale {

// Readable recipes in test failures.
inline void PrintTo(const EditRecipe& recipe, std::ostream* out) { *out << recipe.jsonData().toStdString(); }

} // namespace lumivale

namespace lumivale::testing {

// Waits end only when the test moves the clock.
struct FakeScheduler : SaveScheduler {
    qint64 clockMs = 0;
    QHash<QString, qint64> due;
    Handler handler;
    QDateTime start0 = QDateTime(QDate(2024, 5, 1), QTime(14, 5));

    void setHandler(Handler h) override { handler = std::move(h); }
    void start(const QString& id) override { due.insert(id, clockMs + waitMs); }
    void cancel(const QString& id) override { due.remove(id); }
    QDateTime now() const override { return start0.addMSecs(clockMs); }

    // Moves the clock on, ending the waits that fall due on the way in their order.
    void advance(qint64 ms) {
        const qint64 target = clockMs + ms;
        for (;;) {
            std::optional<QString> next;
            for (auto it = due.constBegin(); it != due.constEnd(); ++it)
                if (it.value() <= target && (!next || it.value() < due.value(*next))) next = it.key();
            if (!next) break;
            clockMs = due.take(*next);
            if (handler) handler(*next);
        }
        clockMs = target;
    }
};

// Images whose grey level tells the exposure they were rendered with (stored ones are grey 7).
struct FakeThumbnails : ThumbnailSource {
    std::atomic<int> renders = 0, reads = 0;
    std::atomic<bool> failRenders = false;
    std::atomic<bool> editedOnDisk = false;
    // When set, a render of this exposure waits for hold to be released.
    std::optional<double> heldExposure;
    QSemaphore hold;

    static QImage picture(int grey) {
        QImage image(4, 3, QImage::Format_RGB888);
        image.fill(QColor(grey, grey, grey));
        return image;
    }
    static int grey(const QImage& image) { return qRed(image.pixel(0, 0)); }

    std::optional<QImage> render(const Photo&, const EditRecipe& recipe) override {
        ++renders;
        if (heldExposure && recipe.tone.exposure == *heldExposure) hold.acquire();
        if (failRenders) return std::nullopt;
        return picture(int(recipe.tone.exposure * 10) + 100);
    }
    std::optional<QImage> stored(const Photo&) override {
        ++reads;
        return picture(7);
    }
    bool hasEdited(const Photo&) override { return editedOnDisk; }
    void removeEdited(const Photo& photo) override { removed << photo.id; } // the model calls it on its thread
    QStringList removed;
};

inline EditRecipe exposure(double stops) {
    EditRecipe recipe;
    recipe.tone.exposure = stops;
    return recipe;
}

class EditingTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        QDir().mkpath(scratch.path("Presets"));
        PresetStore::setFolder(scratch.path("Presets"));
    }

    AppModel& startEditing(qsizetype resultSlice = AppModel::Environment().resultSlice) {
        AppModel::Environment env = environment();
        env.saveScheduler = clock;
        env.thumbnailSource = thumbs;
        env.resultSlice = resultSlice;
        model = std::make_unique<AppModel>(env);
        EXPECT_TRUE(settle(*model));
        return *model;
    }

    // A started model showing a folder of the named photos.
    AppModel& startWith(const QStringList& names) {
        const QString folder = makeFolder("shoot", names);
        AppModel& m = startEditing();
        open(folder);
        return m;
    }

    // What the catalog holds once the saves handed to the writer are written.
    std::optional<EditRecipe> stored(const QString& photoID) {
        if (model) model->waitForSaves();
        return catalog().loadRecipe(photoID);
    }

    // Selects the named photos and focuses the first.
    void target(const QStringList& names) {
        QSet<QString> ids;
        for (const QString& name : names) ids.insert(id(name));
        model->setSelection(ids);
        model->setSelectedID(id(names.first()));
    }

    // Makes every write of a recipe row fail (file permissions stop nothing when the tests run as root).
    void failRecipeWrites(bool on) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(scratch.catalogPath()).constData(), &db), SQLITE_OK);
        const char* sql = on ? "CREATE TRIGGER failInsert BEFORE INSERT ON recipe BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
                               "CREATE TRIGGER failUpdate BEFORE UPDATE ON recipe BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
                               "CREATE TRIGGER failDelete BEFORE DELETE ON recipe BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"
                             : "DROP TRIGGER failInsert; DROP TRIGGER failUpdate; DROP TRIGGER failDelete;";
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    std::shared_ptr<FakeScheduler> clock = std::make_shared<FakeScheduler>();
    std::shared_ptr<FakeThumbnails> thumbs = std::make_shared<FakeThumbnails>();
};

} // namespace lumivale::testing
