#include "EditingTestSupport.h"

#include <functional>

using namespace lumivale;
using namespace lumivale::testing;

using HistoryTest = EditingTest;

namespace {

EditRecipe withVersion(double stops) {
    EditRecipe recipe = exposure(stops);
    recipe.snapshots.push_back(Snapshot("Version 1", recipe));
    return recipe;
}

} // namespace

TEST_F(HistoryTest, CheckpointsAreCappedAndSkipRepeats) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    QSignalSpy history(&m, &AppModel::historyVersionChanged);
    m.pushUndo(a);
    m.pushUndo(a); // nothing changed in between: one entry, but two notices
    EXPECT_EQ(m.undoStack(a).size(), 1u);
    EXPECT_EQ(history.count(), 2);

    for (int step = 1; step <= 201; ++step) {
        m.setRecipe(exposure(step), a);
        m.pushUndo(a);
    }
    const auto stack = m.undoStack(a);
    ASSERT_EQ(stack.size(), AppModel::undoLimit);
    EXPECT_EQ(stack.front().tone.exposure, 2);
    EXPECT_EQ(stack.back().tone.exposure, 201);
}

TEST_F(HistoryTest, UndoSkipsUnchangedCheckpointsAndRedoReturns) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    m.setSelectedID(a);
    m.pushUndo(a);
    m.setCurrentRecipe(exposure(1));
    m.pushUndo(a);
    m.setCurrentRecipe(exposure(2));
    m.pushUndo(a); // a drag that never moved
    m.undoEdit();
    EXPECT_EQ(m.currentRecipe().tone.exposure, 1);
    EXPECT_EQ(m.undoStack(a).size(), 1u);
    m.redoEdit();
    EXPECT_EQ(m.currentRecipe().tone.exposure, 2);
    m.undoEdit();
    m.undoEdit();
    EXPECT_EQ(m.currentRecipe(), EditRecipe());
    m.undoEdit(); // nothing left
    EXPECT_EQ(m.currentRecipe(), EditRecipe());
    EXPECT_EQ(m.redoStack(a).size(), 2u);

    // Undo when every entry equals the current recipe empties the stack and changes nothing else.
    m.pushUndo(a);
    m.pushUndo(a);
    const qint64 version = m.historyVersion();
    m.undoEdit();
    EXPECT_TRUE(m.undoStack(a).empty());
    EXPECT_EQ(m.historyVersion(), version);
}

TEST_F(HistoryTest, FortyStatesAreStoredWithoutVersionsAndReadBackOnce) {
    const QString folder = makeFolder("shoot", {"a.jpg"});
    QString a;
    EditRecipe last;
    {
        AppModel& m = startEditing();
        open(folder);
        a = id("a.jpg");
        for (int step = 1; step <= 50; ++step) {
            m.pushUndo(a);
            m.setRecipe(withVersion(step), a);
        }
        m.flushUnsaved();
        last = m.recipe(a);
        const auto kept = catalog().loadHistory(a);
        ASSERT_EQ(kept.size(), 40u);
        EXPECT_EQ(kept.front().tone.exposure, 10);
        for (const EditRecipe& state : kept) EXPECT_TRUE(state.snapshots.empty());
    }
    // After a restart Undo waits for the history to be read.
    AppModel& m = startEditing();
    open(folder);
    m.setSelectedID(a);
    m.undoEdit();
    EXPECT_EQ(m.currentRecipe(), last);
    const auto entries = m.historyEntries();
    ASSERT_EQ(entries.size(), 41);
    EXPECT_EQ(entries.front().label, "Opened");
    m.undoEdit();
    EXPECT_EQ(m.currentRecipe(), exposure(49)); // a stored state carries no versions
    m.redoEdit();
    EXPECT_EQ(m.currentRecipe(), last);
}

TEST_F(HistoryTest, HistoryListsLabelledChangesFromOpened) {
    AppModel& m = startWith({"a.jpg"});
    const QString a = id("a.jpg");
    m.setSelectedID(a);
    auto entries = m.historyEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0], (AppModel::HistoryEntry{"Opened", std::make_shared<const EditRecipe>()}));

    m.pushUndo(a);
    m.setCurrentRecipe(exposure(0.5));
    m.pushUndo(a);
    m.pushUndo(a);
    m.saveVersion(); // versions play no part in the list
    m.pushUndo(a);
    EditRecipe warmer = m.currentRecipe();
    warmer.whiteBalance.temperature += 500;
    m.setCurrentRecipe(warmer);
    entries = m.historyEntries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].label, "Opened");
    EXPECT_EQ(entries[1].label, exposure(0.5).changeSummary(EditRecipe()));
    EXPECT_EQ(*entries[2].recipe, warmer.withoutSnapshots());
    EXPECT_EQ(m.historyEntries(), entries);
}

// The list is kept between calls, so that a new step labels only itself: after every kind of change it reads
// as one built from the whole stack.
TEST_F(HistoryTest, KeptHistoryListFollowsEveryChange) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg");
    m.setSelectedID(a);
    const auto fromStack = [&] {
        std::vector<EditRecipe> states;
        for (const EditRecipe& state : m.undoStack(a)) states.push_back(state.withoutSnapshots());
        states.push_back(m.recipe(a).withoutSnapshots());
        QList<AppModel::HistoryEntry> entries{{"Opened", std::make_shared<const EditRecipe>(states.front())}};
        for (size_t i = 1; i < states.size(); ++i)
            if (!(states[i] == states[i - 1]))
                entries.append({states[i].changeSummary(states[i - 1]), std::make_shared<const EditRecipe>(states[i])});
        return entries;
    };
    const auto step = [&](double stops) {
        m.pushUndo(a);
        m.setRecipe(exposure(stops), a);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a step", [&] { step(1); }},
        {"another", [&] { step(2); }},
        {"a change without a checkpoint", [&] { m.setRecipe(exposure(2.5), a); }},
        {"a checkpoint without a change", [&] { m.pushUndo(a); }},
        {"a step after it", [&] { step(3); }},
        {"a version", [&] { m.setRecipe(withVersion(3), a); }},
        {"a step with the version", [&] {
             m.pushUndo(a);
             m.setRecipe(withVersion(4), a);
         }},
        {"undo", [&] { m.undoEdit(); }},
        {"undo again", [&] { m.undoEdit(); }},
        {"redo", [&] { m.redoEdit(); }},
        {"a step after undo", [&] { step(5); }},
        {"the other photo and back", [&] {
             m.setSelectedID(b);
             (void)m.historyEntries();
             m.setSelectedID(a);
         }},
        {"the oldest states dropped", [&] {
             for (int i = 0; i < int(AppModel::undoLimit) + 3; ++i) step(10 + i);
         }},
        {"back to the start", [&] { step(0); }},
    };
    EXPECT_EQ(m.historyEntries(), fromStack());
    for (const auto& [name, change] : changes) {
        change();
        const auto entries = m.historyEntries();
        EXPECT_EQ(entries, fromStack()) << name;
        EXPECT_EQ(m.historyEntries(), entries) << name;
    }
    EXPECT_EQ(m.historyEntries().size(), qsizetype(AppModel::undoLimit) + 1);
}

// Which multi-photo changes become one batch step.
TEST_F(HistoryTest, MultiPhotoEditsAndTheBatchSlot) {
    struct Case {
        const char* name;
        AppModel::Mode mode;
        QStringList selected;
        QStringList alreadyLikeSource; // photos the paste leaves as they are
        QStringList recorded;
    };
    const Case cases[] = {
        {"three photos", AppModel::Mode::library, {"a.jpg", "b.jpg", "c.jpg"}, {}, {"a.jpg", "b.jpg", "c.jpg"}},
        {"the focused one only", AppModel::Mode::edit, {"a.jpg"}, {}, {}},
        {"one unfocused photo changes", AppModel::Mode::library, {"a.jpg", "b.jpg"}, {"a.jpg"}, {"b.jpg"}},
        {"nothing changes", AppModel::Mode::library, {"a.jpg", "b.jpg"}, {"a.jpg", "b.jpg"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppModel& m = startWith({"a.jpg", "b.jpg", "c.jpg"});
        for (const QString& name : c.alreadyLikeSource) m.setRecipe(exposure(1), id(name));
        m.setSelectedID(id("a.jpg"));
        QSet<QString> selection;
        for (const QString& name : c.selected) selection.insert(id(name));
        m.setSelection(selection);
        m.setMode(c.mode);
        m.applyPartToSelection(m.targetPhotos(), std::nullopt, exposure(1));
        QStringList recorded;
        if (m.batchUndo().undoable)
            for (const Photo& p : m.photos())
                if (m.batchUndo().undoable->before.ids.contains(p.id)) recorded.append(p.fileName);
        EXPECT_EQ(recorded, c.recorded);
        if (c.recorded.isEmpty()) continue;

        m.undoEdit();
        for (const QString& name : c.recorded) EXPECT_EQ(m.recipe(id(name)), EditRecipe()) << name.toStdString();
        m.redoEdit();
        for (const QString& name : c.recorded) EXPECT_EQ(m.recipe(id(name)), exposure(1)) << name.toStdString();
        EXPECT_TRUE(m.batchUndo().undoable);
        // Any new checkpoint ends the batch step.
        m.pushUndo(id("c.jpg"));
        EXPECT_EQ(m.batchUndo(), BatchUndo());
    }
}

TEST_F(HistoryTest, PasteInTheEditScreenIsAStepOfThePhotoItself) {
    AppModel& m = startWith({"a.jpg", "b.jpg"});
    m.setSelectedID(id("a.jpg"));
    m.setMode(AppModel::Mode::edit);
    m.applyPartToSelection(m.targetPhotos(), std::nullopt, exposure(2));
    EXPECT_EQ(m.currentRecipe().tone.exposure, 2);
    EXPECT_FALSE(m.batchUndo().undoable);
    EXPECT_EQ(thumbs->renders, 0); // the photo on screen gets its thumbnail when it is left
    m.undoEdit();
    EXPECT_EQ(m.currentRecipe(), EditRecipe());
}

TEST_F(HistoryTest, BatchUndoSkipsPhotosNotShownAndForgetsTrashedOnes) {
    const QString other = makeFolder("other", {"x.jpg"});
    AppModel& m = startWith({"a.jpg", "b.jpg", "c.jpg"});
    const QString a = id("a.jpg"), b = id("b.jpg"), c = id("c.jpg");
    m.setSelection({a, b, c});
    m.applyPartToSelection(m.targetPhotos(), std::nullopt, exposure(1));

    // The Trash takes b out of both sides.
    m.setSelection({b});
    m.moveToTrash(false);
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(m.batchUndo().undoable);
    const QList<QString>& kept = m.batchUndo().undoable->before.ids;
    EXPECT_EQ(QSet<QString>(kept.begin(), kept.end()), (QSet<QString>{a, c}));

    // Undo while another folder is shown changes only what is loaded there, and still moves to redo.
    open(other);
    m.undoEdit();
    EXPECT_FALSE(m.batchUndo().undoable);
    EXPECT_TRUE(m.batchUndo().redoable);
    EXPECT_FALSE(m.recipes().contains(a) && m.recipe(a) == EditRecipe());

    // Trashing the last photo of a change drops it.
    BatchUndo slot;
    slot.record({{a}, {std::make_shared<const EditRecipe>()}}, {{a}, {std::make_shared<const EditRecipe>(exposure(1))}});
    slot.prune({a});
    EXPECT_EQ(slot, BatchUndo());
}

// A paste to many photos reads their stored histories first (in one go), and the flush after it writes each
// photo's recipe and its history grown by one state, as photo-by-photo saving does.
TEST_F(HistoryTest, PasteToManyPhotosKeepsTheirStoredHistories) {
    const QStringList names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    const QString folder = makeFolder("shoot", names);
    {
        AppModel& m = startEditing();
        open(folder);
        for (int step = 1; step <= 3; ++step)
            for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}) {
                m.pushUndo(id(name));
                m.setRecipe(exposure(step), id(name));
            }
        m.flushUnsaved();
    }
    // c's stored history is unreadable and reads as none; d has none.
    catalog().db().write([&](Database& db) {
        db.execute("INSERT INTO history (photoID, json) VALUES (?, ?)", {id("c.jpg"), "[{}, 3]"});
    });
    AppModel& m = startEditing();
    open(folder);
    target(names);
    m.applyPartToSelection(m.targetPhotos(), std::nullopt, exposure(-1));
    const std::vector<EditRecipe> storedStates = {EditRecipe(), exposure(1), exposure(2), exposure(3)};
    for (const QString& name : {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")})
        EXPECT_EQ(m.undoStack(id(name)), storedStates) << name.toStdString();
    for (const QString& name : {QStringLiteral("c.jpg"), QStringLiteral("d.jpg")})
        EXPECT_EQ(m.undoStack(id(name)), std::vector<EditRecipe>{EditRecipe()}) << name.toStdString();

    m.flushUnsaved();
    for (const QString& name : names) {
        EXPECT_EQ(stored(id(name)), exposure(-1)) << name.toStdString();
        EXPECT_EQ(catalog().loadHistory(id(name)), m.undoStack(id(name))) << name.toStdString();
    }
    // The paste is one step back for all of them.
    m.undoEdit();
    EXPECT_EQ(m.recipe(id("a.jpg")), exposure(3));
    EXPECT_EQ(m.recipe(id("d.jpg")), EditRecipe());
}

// A stored state is read only when it is needed. One that cannot be read then is passed over: the states
// around it stay, in memory and in what is stored again.
TEST_F(HistoryTest, AStoredStateThatCannotBeReadIsPassedOverAndTheOthersStay) {
    const QStringList names = {"a.jpg", "b.jpg", "c.jpg"};
    const QString folder = makeFolder("shoot", names);
    {
        startEditing();
        open(folder);
    }
    const QByteArray unreadable = R"({"tone":{"exposure":8e348-}})"; // a number token JSON refuses
    const QByteArray history = "[" + exposure(1).jsonData() + "," + unreadable + "," + exposure(3).jsonData() + "]";
    catalog().db().write([&](Database& db) {
        for (const QString& name : names)
            db.execute("INSERT INTO history (photoID, json) VALUES (?, ?)", {id(name), QString::fromUtf8(history)});
    });
    const QString a = id("a.jpg"), b = id("b.jpg"), c = id("c.jpg");
    {
        AppModel& m = startEditing();
        open(folder);
        // a: a paste, then back through every state.
        target({"a.jpg"});
        m.applyPartToSelection(m.targetPhotos(), std::nullopt, exposure(5));
        for (const double expected : {0.0, 3.0, 1.0, 1.0}) {
            m.undoEdit();
            EXPECT_EQ(m.currentRecipe(), exposure(expected));
        }
        EXPECT_EQ(m.redoStack(a).size(), 3u);
        // c: the history rows read every state.
        target({"c.jpg"});
        m.setCurrentRecipe(exposure(4));
        QStringList rows;
        for (const AppModel::HistoryEntry& entry : m.historyEntries()) rows.append(QString::number(entry.recipe->tone.exposure));
        EXPECT_EQ(rows, QStringList({"1", "3", "4"}));
        // b: a change stored while the unreadable state was never needed.
        m.setSelectedID(b);
        m.pushUndo(b);
        m.setRecipe(exposure(7), b);
        m.flushUnsaved();
    }
    AppModel& m = startEditing();
    open(folder);
    m.setSelectedID(b);
    m.loadHistory(b);
    EXPECT_EQ(m.undoStack(b), (std::vector<EditRecipe>{exposure(1), exposure(3), EditRecipe()}));
    for (const double expected : {0.0, 3.0, 1.0}) {
        m.undoEdit();
        EXPECT_EQ(m.currentRecipe(), exposure(expected));
    }
}
