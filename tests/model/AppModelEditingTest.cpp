/*
 * Checks how AppModel holds edits in memory and brings them to the catalog and the sidecar files.
 * A changed recipe marks its photo unsaved and starts a wait on a clock the tests advance by hand;
 * after 400 the recipe goes to a writer off the UI thread. saveNow hands a photo over without the
 * wait, and flushUnsaved returns only when the writing has been tried. The writer's answers reach
 * the model later, through events, so tests that look at error messages settle first. Other tests
 * cover undo, leaving a photo, removed photos and a folder being relocated.
 */
#include "EditingTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

using SavingTest = EditingTest;

TEST_F(SavingTest, AnEqualRecipeDoesNothing) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    QSignalSpy recipes(&m, &AppModel::recipesChanged);
    // A photo without edits already has the default recipe, so setting it again changes nothing
    // and starts no wait.
    m.setRecipe(EditRecipe(), a);
    EXPECT_EQ(recipes.count(), 0);
    EXPECT_TRUE(m.unsaved().isEmpty());
    EXPECT_TRUE(m.staleThumbs().isEmpty());
    EXPECT_TRUE(clock->due.isEmpty());

    m.setRecipe(exposure(1), a);
    m.setRecipe(exposure(1), a);
    // Two equal calls give one signal; the second finds the recipe already in place.
    EXPECT_EQ(recipes.count(), 1);
    EXPECT_EQ(m.staleThumbs(), QSet<QString>{a});
}

TEST_F(SavingTest, AOneShotChangeTakesAnUndoStepOnlyWhenItChangesSomething) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    m.setSelectedID(std::nullopt);
    EXPECT_FALSE(m.changeRecipe([](EditRecipe& r) { r.tone.exposure = 1; })); // no focused photo
    EXPECT_TRUE(m.undoStack(a).empty());

    m.setSelectedID(a);
    EXPECT_TRUE(m.changeRecipe([](EditRecipe& r) { r.tone.exposure = 1; }));
    EXPECT_TRUE(m.changeRecipe([](EditRecipe& r) { r.tone.exposure = 2; }));
    // Takes exposure 2 back to 1 and leaves one redo step, which the next call could wrongly
    // discard.
    m.undoEdit();
    ASSERT_EQ(m.currentRecipe().tone.exposure, 1);
    ASSERT_EQ(m.redoStack(a).size(), 1u);

    // Nothing to change: no checkpoint, redo kept.
    EXPECT_FALSE(m.changeRecipe([](EditRecipe& r) { r.tone.exposure = 1; }));
    // Two changes made two steps and the undo used one, so one is left; a needless checkpoint
    // would make it two.
    EXPECT_EQ(m.undoStack(a).size(), 1u);
    EXPECT_EQ(m.redoStack(a).size(), 1u);
}

TEST_F(SavingTest, ChangesInABurstAreWrittenOnceAfterTheLast) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    m.setRecipe(exposure(1), a);
    clock->advance(300);
    m.setRecipe(exposure(2), a);
    // The second change came at 300, so its write is due at 700. This stops at 699, well past the
    // 400 at which the first change alone would have been written.
    clock->advance(399);
    EXPECT_FALSE(stored(a)); // the first change's wait was restarted
    EXPECT_EQ(m.unsaved(), QSet<QString>{a});
    clock->advance(1);
    ASSERT_TRUE(stored(a));
    EXPECT_EQ(stored(a)->tone.exposure, 2);
    EXPECT_TRUE(m.unsaved().isEmpty());
}

TEST_F(SavingTest, AFlushWritesAtOnceAndTheLateWaitDoesNothing) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg");
    // The checkpoint comes before the change, so the stored history holds the default recipe and
    // not exposure 1.
    m.pushUndo(a);
    m.setRecipe(exposure(1), a);
    m.setRecipe(exposure(2), b);
    m.flushUnsaved();
    EXPECT_EQ(stored(a)->tone.exposure, 1);
    EXPECT_EQ(stored(b)->tone.exposure, 2);
    EXPECT_EQ(catalog().loadHistory(a), std::vector<EditRecipe>{EditRecipe()});
    EXPECT_TRUE(m.unsaved().isEmpty());
    // Serves as a marker: if the wait started by setRecipe still wrote after the flush, it would
    // put 1 back over the 5.
    catalog().saveRecipe(exposure(5), a); // changed behind the model's back
    clock->advance(400);
    EXPECT_EQ(stored(a)->tone.exposure, 5);
}

// A save is handed to the writer: the UI thread goes on while the catalog is busy, and the write lands
// once the catalog is free.
TEST_F(SavingTest, ASaveWaitsForABusyCatalogOffTheUIThread) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(scratch.catalogPath()).constData(), &db), SQLITE_OK);
    // A second connection takes the exclusive lock, so no other connection can write to the
    // catalog until the COMMIT below.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    m.setRecipe(exposure(1), a);
    clock->advance(400);
    // Empty although nothing can have been written yet: a photo stops counting as unsaved once the
    // writer has it.
    EXPECT_TRUE(m.unsaved().isEmpty());
    EXPECT_FALSE(m.errorMessage());
    EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(stored(a));
    EXPECT_EQ(stored(a)->tone.exposure, 1);
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(m.errorMessage());
}

// Saves in quick succession land in the order they were asked for, histories with them.
TEST_F(SavingTest, SavesLandInTheOrderTheyWereAskedFor) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg");
    // Each round advances the full delay, so every step becomes a save of its own for both photos.
    // An older save landing late would leave a value other than 30 or -30.
    for (int step = 1; step <= 30; ++step) {
        m.pushUndo(a);
        m.setRecipe(exposure(step), a);
        m.pushUndo(b);
        m.setRecipe(exposure(-step), b);
        clock->advance(400);
    }
    EXPECT_EQ(stored(a)->tone.exposure, 30);
    EXPECT_EQ(stored(b)->tone.exposure, -30);
    EXPECT_EQ(catalog().loadHistory(a), m.undoStack(a));
    EXPECT_EQ(catalog().loadHistory(b), m.undoStack(b));
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(m.unsaved().isEmpty());
}

// At quit (and so on SIGTERM, which quits) the flush returns with every edit in the catalog: those still
// with the writer, then those still waiting for their delay. A model that goes writes what it handed over.
TEST_F(SavingTest, NothingIsLostAtQuit) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg");
    m.setRecipe(exposure(1), a);
    clock->advance(400); // with the writer
    m.setRecipe(exposure(2), a); // waiting
    m.setRecipe(exposure(3), b);
    // b goes to the writer without its delay, while a has one value with the writer and a newer
    // one still waiting. The flush has to leave the newer 2 in place.
    m.saveNow(b);
    m.flushUnsaved();
    EXPECT_TRUE(m.unsaved().isEmpty());
    // Read straight from the catalog with no settle before it, so the flush itself must have
    // finished the writes.
    EXPECT_EQ(catalog().loadRecipe(a)->tone.exposure, 2);
    EXPECT_EQ(catalog().loadRecipe(b)->tone.exposure, 3);

    m.setRecipe(exposure(4), b);
    m.saveNow(b);
    // No flush here: destroying the model has to wait for the write already handed over.
    model.reset();
    EXPECT_EQ(catalog().loadRecipe(b)->tone.exposure, 4);
}

TEST_F(SavingTest, AWriteThatFailedBeforeAQuitIsWrittenByIt) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    failRecipeWrites(true);
    m.setRecipe(exposure(2), a);
    m.saveNow(a);
    m.waitForSaves(); // failed on the writer; its answer has not come back
    failRecipeWrites(false);
    // The failure hasn't been delivered to the model yet, so the flush must find out by itself
    // that this recipe still needs writing.
    m.flushUnsaved();
    EXPECT_TRUE(m.unsaved().isEmpty());
    EXPECT_EQ(stored(a)->tone.exposure, 2);
    ASSERT_TRUE(settle(m)); // the late answer neither brings the photo back nor alerts
    EXPECT_TRUE(m.unsaved().isEmpty());
    EXPECT_FALSE(m.errorMessage());
}

TEST_F(SavingTest, OnePhotoThatWontSaveHoldsBackOnlyItself) {
    AppModel& m = startWith({"a.jpg", "b.jpg", "c.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg"), c = id("c.jpg");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(scratch.catalogPath()).constData(), &db), SQLITE_OK);
    // The trigger rejects inserts for b alone. ABORT undoes only the statement that failed, so
    // rows written for other photos can stand.
    const QString sql = "CREATE TRIGGER failOne BEFORE INSERT ON recipe WHEN NEW.photoID = '" + b +
                        "' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;";
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    for (const QString& photoID : {a, b, c}) m.setRecipe(exposure(1), photoID);
    m.flushUnsaved();
    EXPECT_EQ(m.unsaved(), QSet<QString>{b});
    EXPECT_TRUE(stored(a) && stored(c));
    EXPECT_FALSE(stored(b));
    EXPECT_TRUE(m.errorMessage());
}

TEST_F(SavingTest, WithoutACatalogEditsStayInMemory) {
    AppModel::Environment env = environment();
    env.catalogPath = scratch.path(""); // a folder: no catalog opens
    env.saveScheduler = clock;
    settings->setValue("writeSidecars", true);
    model = std::make_unique<AppModel>(env);
    ASSERT_TRUE(settle(*model));
    ASSERT_FALSE(model->catalog());
    // Cleared so that the check at the end sees only what the edits themselves report.
    model->setErrorMessage(std::nullopt);
    model->setRecipe(exposure(1), "p1");
    clock->advance(400);
    model->flushUnsaved();
    // With no catalog to take it, the edit stays unsaved through both the delay and the flush, and
    // no alert is raised.
    EXPECT_EQ(model->unsaved(), QSet<QString>{"p1"});
    EXPECT_EQ(model->recipe("p1").tone.exposure, 1);
    EXPECT_FALSE(model->errorMessage());
}

TEST_F(SavingTest, SidecarsFollowTheRecipeButNeverForACopy) {
    AppModel& m = startWith({"a.jpg"});
    settings->setValue("writeSidecars", true);
    const Photo a = photo("a.jpg");
    const QString sidecar = Sidecar::url(a.path);

    m.setRecipe(exposure(1), a.id);
    clock->advance(400);
    // The sidecar is written by the writer too, so the file is looked at only after waiting for
    // it.
    m.waitForSaves();
    ASSERT_TRUE(QFile::exists(sidecar));
    EXPECT_EQ(Sidecar::read(a.path)->tone.exposure, 1);

    // A copy shares the file: its edits and its return to the default leave the original's sidecar alone.
    m.setSelection({a.id});
    m.makeVirtualCopy();
    // Making the copy also focuses it, which is how its id is found.
    const QString copy = *m.selectedID();
    m.setRecipe(exposure(3), copy);
    m.flushUnsaved();
    EXPECT_EQ(stored(copy)->tone.exposure, 3);
    // Back at the default, the copy loses its catalog row; treating the shared sidecar the same
    // way would delete the original's edits from disk.
    m.setRecipe(EditRecipe(), copy);
    m.flushUnsaved();
    EXPECT_FALSE(stored(copy));
    ASSERT_TRUE(QFile::exists(sidecar));
    EXPECT_EQ(Sidecar::read(a.path)->tone.exposure, 1);

    // The original back at the default removes its sidecar and its row.
    m.setRecipe(EditRecipe(), a.id);
    m.flushUnsaved();
    EXPECT_FALSE(QFile::exists(sidecar));
    EXPECT_FALSE(stored(a.id));
}

TEST_F(SavingTest, FailedWritesAreReportedOnceAndRetried) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    settings->setValue("writeSidecars", true);
    const Photo a = photo("a.jpg");
    const QString b = id("b.jpg");
    failRecipeWrites(true);
    // Counts each change of the message, dismissals included, so a repeated alert shows up even
    // after the first one has been cleared.
    QSignalSpy errors(&m, &AppModel::errorMessageChanged);

    m.setRecipe(exposure(1), a.id);
    clock->advance(400);
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->startsWith("An edit couldn't be saved: ")) << m.errorMessage()->toStdString();
    EXPECT_TRUE(m.errorMessage()->contains("disk I/O error"));
    EXPECT_EQ(m.unsaved(), QSet<QString>{a.id});
    EXPECT_TRUE(QFile::exists(Sidecar::url(a.path))); // the sidecar does not depend on the catalog
    m.setErrorMessage(std::nullopt);

    // A drag keeps failing, then a flush of two photos: no further alert.
    for (int step = 2; step < 10; ++step) {
        // The last round writes 9, the value that must reach the catalog once writes work again.
        m.setRecipe(exposure(step), a.id);
        clock->advance(400);
        ASSERT_TRUE(settle(m));
    }
    m.setRecipe(exposure(1), b);
    m.flushUnsaved();
    EXPECT_EQ(errors.count(), 2); // the first alert and its dismissal
    EXPECT_EQ(m.unsaved(), (QSet<QString>{a.id, b}));

    // Once writes work again the ids are written; a later failure is reported anew.
    failRecipeWrites(false);
    // A successful write ends the run of failures, so the next one alerts again and brings the
    // signal count from 2 to 3.
    m.flushUnsaved();
    EXPECT_TRUE(m.unsaved().isEmpty());
    EXPECT_EQ(stored(a.id)->tone.exposure, 9);
    failRecipeWrites(true);
    m.setRecipe(exposure(4), b);
    clock->advance(400);
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(m.errorMessage());
    EXPECT_EQ(errors.count(), 3);
}

TEST_F(SavingTest, LeavingAPhotoSavesItAndRendersItsThumbnail) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg");
    m.setSelectedID(a);
    m.setMode(AppModel::Mode::edit);
    m.setCurrentRecipe(exposure(1));
    // Changing the focus saves the photo that was left at once; the clock isn't advanced anywhere
    // in this test.
    m.setSelectedID(b);
    EXPECT_EQ(stored(a)->tone.exposure, 1);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(thumbs->renders, 1);
    EXPECT_EQ(m.thumbVersion().value(a), 1);
    EXPECT_TRUE(m.staleThumbs().isEmpty());

    // Back to the library saves the focused photo too; an unchanged photo renders nothing.
    m.setCurrentRecipe(exposure(2));
    m.setMode(AppModel::Mode::library);
    EXPECT_EQ(stored(b)->tone.exposure, 2);
    // Entering the library again without a new edit must not render: the count stays at 2, one for
    // each photo.
    m.setMode(AppModel::Mode::library);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(thumbs->renders, 2);
}

TEST_F(SavingTest, KeyPathsReadAndWriteTheFocusedRecipe) {
    AppModel& m = startWith({"a.jpg"});
    // A key path is a getter and a setter for one value of a recipe, here the straighten angle.
    const RecipeKeyPath straighten{[](const EditRecipe& r) { return r.geometry.straighten; },
                                   [](EditRecipe& r, double v) { r.geometry.straighten = v; }};
    m.setSelectedID(std::nullopt);
    m.setRecipeValue(3, straighten);
    // Without a focused photo the write is dropped and no recipe entry is created.
    EXPECT_TRUE(m.recipes().isEmpty());
    m.setSelectedID(id("a.jpg"));
    m.setRecipeValue(3, straighten);
    EXPECT_EQ(m.recipeValue(straighten), 3);
    EXPECT_EQ(m.currentRecipe().geometry.straighten, 3);
}

TEST_F(SavingTest, PhotosThatLeftTheCatalogTakeNoEdits) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const QString a = id("a.jpg");
    m.setSelection({a});
    m.setSelectedID(a);
    m.moveToTrash(false);
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(m.departedIDs().contains(a));
    // A job finishing late for the trashed photo.
    m.pushUndo(a);
    // The late edit is dropped before it is stored, so there is nothing to save and no error to
    // show.
    m.setRecipe(exposure(1), a);
    m.flushUnsaved();
    EXPECT_FALSE(m.recipes().contains(a));
    EXPECT_TRUE(m.unsaved().isEmpty());
    EXPECT_FALSE(m.errorMessage());
    EXPECT_TRUE(m.undoStack(a).empty());

    // A photo of another scope is still saved.
    const QString other = makeFolder("other", {"z.jpg"});
    // Scanned through the catalog and not opened in the model. The id is missing from the photos
    // on screen but has not departed, and only departed ids refuse edits.
    const QString z = catalog().scanFolder(other).photos.first().id;
    m.setRecipe(exposure(2), z);
    m.flushUnsaved();
    EXPECT_EQ(stored(z)->tone.exposure, 2);
}

TEST_F(SavingTest, NothingChangesWhileARelocationRuns) {
    const QString old = makeFolder("lib/Trip", {"a.jpg", "b.jpg"});
    AppModel& m = startEditing();
    open(old);
    const QString a = id("a.jpg"), b = id("b.jpg");
    m.setSelection({a, b});
    m.setSelectedID(a);
    m.setRecipe(exposure(1), a);
    // The checkpoint, the change and the undo leave a at exposure 1 with exposure 2 to redo. The
    // batch is then applied and undone, which leaves a at 1, b at the default and the batch
    // redoable.
    m.pushUndo(a);
    m.setRecipe(exposure(2), a);
    m.undoEdit();
    m.applyPartToSelection(m.targetPhotos(), std::nullopt, exposure(3)); // a batch change to keep
    m.undoEdit();
    const BatchUndo batch = m.batchUndo();
    ASSERT_TRUE(batch.redoable);

    const QString moved = scratch.path("archive/Trip");
    QDir().mkpath(scratch.path("archive"));
    // Renamed on disk without the model knowing, so that the folder has to be located again.
    ASSERT_TRUE(QDir().rename(old, moved));
    // The replies are queued beforehand, because locateFolder asks for them while it runs.
    dialogs->folders.push_back(moved);
    dialogs->answers.push_back(0);

    int attempts = 0;
    EditRecipe before;
    std::vector<EditRecipe> undo, redo;
    qint64 history = 0;
    // Runs inside the signal, at the moment the relocation is under way, and tries each kind of
    // edit there. The signal that ends the relocation returns early.
    QObject::connect(&m, &AppModel::relocatingChanged, &m, [&] {
        if (!m.relocating()) return;
        ++attempts;
        // The state is captured here and not before locateFolder, so the comparison covers only
        // what the attempted edits do.
        before = m.currentRecipe();
        undo = m.undoStack(a);
        redo = m.redoStack(a);
        history = m.historyVersion();
        m.setRecipe(exposure(9), a);
        m.undoEdit();
        m.redoEdit();
        m.pushUndo(a);
        m.replaceRecipe(exposure(8));
        m.resetAll();
        m.saveVersion();
        m.applyPartToSelection(m.targetPhotos(), std::nullopt, exposure(7));
        m.syncSettings(RecipePart::allParts());
        // Aims at b, which has no edits, so a step that got through would show as a recipe other
        // than the default.
        m.applyHistoryStep({{b, exposure(6)}});
        EXPECT_EQ(m.currentRecipe(), before);
        EXPECT_EQ(m.recipe(b), EditRecipe());
        EXPECT_EQ(m.undoStack(a), undo);
        EXPECT_EQ(m.redoStack(a), redo);
        EXPECT_EQ(m.batchUndo(), batch);
        EXPECT_EQ(m.historyVersion(), history);
    });
    m.locateFolder(old);
    ASSERT_TRUE(settle(m));
    // Proves that the handler's body ran; otherwise its checks would be skipped without a failure.
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(m.relocating());
    // The ids stayed: the edits and their stacks are still there.
    EXPECT_EQ(m.recipe(a).tone.exposure, 1);
    EXPECT_EQ(m.redoStack(a), redo);
}
