#include "EditingTestSupport.h"

#include "recipe/RecipeJSON.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

constexpr int photoCount = 300;

// A folder of 300 photos, all loaded and selected, the first one focused.
class BulkChangeTest : public EditingTest {
public:
    void SetUp() override {
        EditingTest::SetUp();
        QList<Photo> photos;
        for (int i = 0; i < photoCount; ++i)
            photos.append(makePhoto(QString("/bulk/p%1.jpg").arg(i, 3, 10, QChar('0')), utc(2024, 1, 1, 0, 0, i)));
        insertPhotos(catalog(), photos);
        startEditing();
        model->loadScope(LibraryScope::all());
        ASSERT_TRUE(settle(*model));
        ASSERT_EQ(model->photos().size(), photoCount);
        model->selectAll();
        model->setSelectedID(model->photos().first().id);
    }

    QSet<QString> allIDs() const {
        QSet<QString> ids;
        for (const Photo& photo : model->photos()) ids.insert(photo.id);
        return ids;
    }
    qint64 count(const char* sql) {
        return catalog().db().read([&](Database& db) { return db.fetchOneInteger(sql).value_or(-1); });
    }
    // Photos whose stored recipe (none stored: the default one) passes the test.
    int storedWhere(const std::function<bool(const EditRecipe&)>& test) {
        return storedWhere([&](const Photo&, const EditRecipe& recipe) { return test(recipe); });
    }
    int storedWhere(const std::function<bool(const Photo&, const EditRecipe&)>& test) {
        model->waitForSaves();
        const QHash<QString, EditRecipe> stored = catalog().loadPhotos().recipes;
        int n = 0;
        for (const Photo& photo : model->photos()) n += test(photo, stored.value(photo.id));
        return n;
    }
};

EditRecipe pastedLight() {
    EditRecipe source;
    source.tone.exposure = 0.5;
    source.tone.contrast = 12;
    return source;
}

// Each photo's own edit, told apart by its file's number.
double ownWhites(const Photo& photo) { return photo.fileName.mid(1, 3).toInt() % 90 + 1; }

void editEachOnItsOwn(AppModel& m) {
    for (const Photo& photo : m.photos()) {
        EditRecipe own;
        own.tone.whites = ownWhites(photo);
        own.geometry.quarterTurns = 1;
        m.setRecipe(own, photo.id);
    }
}

// Each photo's own edit, then a paste over all of them.
void pasteOverOwnEdits(AppModel& m) {
    editEachOnItsOwn(m);
    m.applyPartToSelection(m.targetPhotos(), std::nullopt, pastedLight());
}

} // namespace

enum class Says { photos, recipes, photoList };

struct BulkCase {
    const char* name;
    std::function<void(AppModel&)> setUp; // not counted
    std::function<void(AppModel&)> command;
    Says says;
    bool allButFocused;
    std::function<qint64(BulkChangeTest&)> storedRows; // rows that show the change
};

class BulkChangeTable : public BulkChangeTest, public ::testing::WithParamInterface<BulkCase> {};

std::vector<BulkCase> bulkCases() {
    return {
        {"rate", {}, [](AppModel& m) { m.setRating(4); }, Says::photos, false,
         [](BulkChangeTest& t) { return t.count("SELECT count(*) FROM photo WHERE rating = 4"); }},
        {"flag", {}, [](AppModel& m) { m.setFlag(-1); }, Says::photos, false,
         [](BulkChangeTest& t) { return t.count("SELECT count(*) FROM photo WHERE flag = -1"); }},
        {"label", {}, [](AppModel& m) { m.setColorLabel(QString("green")); }, Says::photos, false,
         [](BulkChangeTest& t) { return t.count("SELECT count(*) FROM photo WHERE colorLabel = 'green'"); }},
        {"keyword add", {}, [](AppModel& m) { m.saveKeywords("harbour, boats"); }, Says::photos, false,
         [](BulkChangeTest& t) { return t.count("SELECT count(*) FROM photo WHERE keywords = 'harbour, boats'"); }},
        {"keyword remove", [](AppModel& m) { m.saveKeywords("harbour, boats"); },
         [](AppModel& m) { m.saveKeywords("harbour"); }, Says::photos, false,
         [](BulkChangeTest& t) { return t.count("SELECT count(*) FROM photo WHERE keywords = 'harbour'"); }},
        {"rotate", {},
         [](AppModel& m) {
             m.editPhotos(m.targetPhotos(), [](const EditRecipe& old) {
                 EditRecipe turned = old;
                 turned.geometry.quarterTurns = 1;
                 return turned;
             });
         },
         Says::recipes, false,
         [](BulkChangeTest& t) { return t.storedWhere([](const EditRecipe& r) { return r.geometry.quarterTurns == 1; }); }},
        {"paste", {}, [](AppModel& m) { m.applyPartToSelection(m.targetPhotos(), std::nullopt, pastedLight()); },
         Says::recipes, false,
         [](BulkChangeTest& t) { return t.storedWhere([](const EditRecipe& r) { return r.tone.exposure == 0.5; }); }},
        {"undo of a paste", [](AppModel& m) { m.applyPartToSelection(m.targetPhotos(), std::nullopt, pastedLight()); },
         [](AppModel& m) { m.undoEdit(); }, Says::recipes, false,
         [](BulkChangeTest& t) { return t.storedWhere([](const EditRecipe& r) { return r.tone.exposure == 0; }); }},
        {"redo of a paste",
         [](AppModel& m) {
             m.applyPartToSelection(m.targetPhotos(), std::nullopt, pastedLight());
             m.undoEdit();
         },
         [](AppModel& m) { m.redoEdit(); }, Says::recipes, false,
         [](BulkChangeTest& t) { return t.storedWhere([](const EditRecipe& r) { return r.tone.exposure == 0.5; }); }},
        {"undo of a paste over own edits", pasteOverOwnEdits, [](AppModel& m) { m.undoEdit(); }, Says::recipes, false,
         [](BulkChangeTest& t) {
             return t.storedWhere([](const Photo& p, const EditRecipe& r) {
                 return r.tone.whites == ownWhites(p) && r.tone.exposure == 0 && r.geometry.quarterTurns == 1;
             });
         }},
        {"redo of a paste over own edits",
         [](AppModel& m) {
             pasteOverOwnEdits(m);
             m.undoEdit();
         },
         [](AppModel& m) { m.redoEdit(); }, Says::recipes, false,
         [](BulkChangeTest& t) {
             // The paste carries the adjustments; each photo keeps its own geometry.
             return t.storedWhere([](const EditRecipe& r) {
                 return r.tone.whites == 0 && r.tone.exposure == 0.5 && r.geometry.quarterTurns == 1;
             });
         }},
        {"sync", [](AppModel& m) { m.setCurrentRecipe(pastedLight()); },
         [](AppModel& m) { m.syncSettings({RecipePart::light}); }, Says::recipes, true,
         [](BulkChangeTest& t) {
             // The focused photo had it already.
             return t.storedWhere([](const EditRecipe& r) { return r.tone.contrast == 12; }) - 1;
         }},
        {"reset", [](AppModel& m) { m.applyPartToSelection(m.targetPhotos(), std::nullopt, pastedLight()); },
         [](AppModel& m) { m.editPhotos(m.targetPhotos(), [](const EditRecipe&) { return EditRecipe(); }); },
         Says::recipes, false,
         [](BulkChangeTest& t) { return t.storedWhere([](const EditRecipe& r) { return r.isUnedited(); }); }},
        {"remove from a collection",
         [](AppModel& m) {
             m.createCollection("Harbour", QStringList(m.selection().begin(), m.selection().end()));
             settle(m);
             m.loadScope(LibraryScope::collection(m.collections().first().id));
             settle(m);
             m.selectAll();
         },
         [](AppModel& m) { m.removeFromCollection(); }, Says::photoList, false,
         [](BulkChangeTest& t) { return photoCount - t.count("SELECT count(*) FROM collectionPhoto"); }},
    };
}

// Each command changes every selected photo (sync: all but the focused one) and says so once, with the ids
// of the changed photos; its catalog rows follow after the one wait of the save.
TEST_P(BulkChangeTable, IsOneNotificationWithTheChangedIDs) {
    const BulkCase& c = GetParam();
    AppModel& m = *model;
    if (c.setUp) {
        c.setUp(m);
        clock->advance(SaveScheduler::waitMs);
        ASSERT_TRUE(settle(m));
    }
    QSet<QString> expected = allIDs();
    if (c.allButFocused) expected.remove(*m.selectedID());
    QSignalSpy photosUpdated(&m, &AppModel::photosUpdated), recipesUpdated(&m, &AppModel::recipesUpdated),
        photos(&m, &AppModel::photosChanged), recipes(&m, &AppModel::recipesChanged),
        visible(&m, &AppModel::visiblePhotosChanged);
    c.command(m);
    switch (c.says) {
    case Says::photos:
        ASSERT_EQ(photosUpdated.count(), 1);
        EXPECT_EQ(photosUpdated.first().first().value<QSet<QString>>(), expected);
        EXPECT_EQ(photos.count(), 1);
        EXPECT_EQ(visible.count(), 1);
        EXPECT_EQ(recipes.count(), 0);
        break;
    case Says::recipes:
        ASSERT_EQ(recipesUpdated.count(), 1);
        EXPECT_EQ(recipesUpdated.first().first().value<QSet<QString>>(), expected);
        EXPECT_EQ(recipes.count(), 1);
        EXPECT_EQ(photos.count(), 0);
        // One wait for the save of all of them.
        EXPECT_EQ(clock->due.size(), 1);
        break;
    case Says::photoList:
        EXPECT_EQ(photos.count(), 1);
        EXPECT_EQ(photosUpdated.count(), 0);
        EXPECT_TRUE(m.photos().isEmpty());
        break;
    }
    clock->advance(SaveScheduler::waitMs);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(c.storedRows(*this), expected.size());
    EXPECT_TRUE(m.unsaved().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Commands, BulkChangeTable, ::testing::ValuesIn(bulkCases()),
                         [](const ::testing::TestParamInfo<BulkCase>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(u' ', u'_');
                             return name.toStdString();
                         });

// Virtual copies of many photos join the list together, each right after its photo.
TEST_F(BulkChangeTest, VirtualCopiesOfManyPhotosComeInTogether) {
    AppModel& m = *model;
    constexpr int copied = 20;
    QSet<QString> first;
    for (int i = 0; i < copied; ++i) first.insert(m.photos()[i].id);
    m.setSelection(first);
    QSignalSpy photos(&m, &AppModel::photosChanged);
    m.makeVirtualCopy();
    EXPECT_EQ(photos.count(), 1);
    m.waitForSaves();
    ASSERT_EQ(m.photos().size(), photoCount + copied);
    for (int i = 0; i < copied; ++i) {
        EXPECT_FALSE(m.photos()[2 * i].isVirtualCopy());
        EXPECT_EQ(m.photos()[2 * i + 1].path.section(Photo::virtualCopyMarker, 0, 0), m.photos()[2 * i].path);
    }
    EXPECT_FALSE(m.photos()[2 * copied].isVirtualCopy());
    EXPECT_EQ(count("SELECT count(*) FROM photo"), photoCount + copied);
}

// The copies' rows go in with one write: when it fails none of them is made, and they leave the list again.
TEST_F(BulkChangeTest, VirtualCopiesLeaveAgainWhenTheirWriteFails) {
    AppModel& m = *model;
    catalog().db().write([](Database& db) {
        db.execute("CREATE TRIGGER noCopies BEFORE INSERT ON photo WHEN NEW.path LIKE '%#copy-%' "
                   "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });
    QSet<QString> first;
    for (int i = 0; i < 10; ++i) first.insert(m.photos()[i].id);
    m.setSelection(first);
    m.makeVirtualCopy();
    EXPECT_EQ(m.photos().size(), photoCount + 10);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.photos().size(), photoCount);
    for (const Photo& photo : m.photos()) EXPECT_FALSE(photo.isVirtualCopy());
    EXPECT_EQ(count("SELECT count(*) FROM photo"), photoCount);
    EXPECT_FALSE(m.errorMessage());
}

// The place look-up's results over many photos go in a slice at a time: one notification per slice with
// that slice's ids, every photo once, and every row checked in the catalog.
TEST_F(ModelTest, PlacesComeInOneChangePerSlice) {
    // The model starts on an empty catalog, so nothing is loaded (or looked up) before the spy listens.
    AppModel::Environment env = environment();
    env.resultSlice = 120;
    model = std::make_unique<AppModel>(env);
    ASSERT_TRUE(settle(*model));
    AppModel& m = *model;
    QList<Photo> photos;
    for (int i = 0; i < photoCount; ++i) {
        Photo photo = makePhoto(QString("/far/p%1.jpg").arg(i, 3, 10, QChar('0')), utc(2024, 1, 1, 0, 0, i));
        photo.gpsChecked = false;
        photos.append(photo);
    }
    insertPhotos(catalog(), photos);
    QSignalSpy updated(&m, &AppModel::photosUpdated);
    m.loadScope(LibraryScope::all());
    ASSERT_TRUE(settle(m));
    ASSERT_EQ(m.photos().size(), photoCount);
    ASSERT_EQ(updated.count(), 3); // 120, 120 and 60
    QSet<QString> seen;
    for (int i = 0; i < updated.count(); ++i) {
        const QSet<QString> ids = updated.at(i).first().value<QSet<QString>>();
        EXPECT_EQ(ids.size(), i < 2 ? 120 : 60);
        EXPECT_FALSE(seen.intersects(ids));
        seen += ids;
    }
    QSet<QString> all;
    for (const Photo& photo : m.photos()) {
        all.insert(photo.id);
        EXPECT_TRUE(photo.gpsChecked);
    }
    EXPECT_EQ(seen, all);
    m.waitForSaves();
    EXPECT_EQ(catalog().db().read([](Database& db) {
        return db.fetchOneInteger("SELECT count(*) FROM photo WHERE gpsChecked = 1").value_or(-1);
    }), photoCount);
}

// A change to more photos than one turn of the event loop handles puts its checkpoints on the photos'
// stacks over several turns. Whatever reads or changes a stack before the last turn finds every one in
// place: the History list, a second change, an undo and the saves.
TEST_F(BulkChangeTest, CheckpointsOfAChangeToManyAreInPlaceWheneverAStackIsRead) {
    AppModel& m = startEditing(64);
    m.loadScope(LibraryScope::all());
    ASSERT_TRUE(settle(m));
    m.selectAll();
    const QString last = m.photos().last().id;
    m.setSelectedID(last);

    m.applyPartToSelection(m.targetPhotos(), std::nullopt, pastedLight());
    EXPECT_EQ(m.historyEntries().size(), 2); // opened, the paste
    EditRecipe brighter = pastedLight();
    brighter.tone.exposure = 1;
    m.applyPartToSelection(m.targetPhotos(), std::nullopt, brighter);
    m.flushUnsaved();
    for (const Photo& photo : m.photos()) {
        const std::optional<QByteArray> stored = catalog().loadHistoryJSON(photo.id);
        ASSERT_TRUE(stored) << photo.fileName.toStdString();
        EXPECT_EQ(RecipeJSON::decodeList(*stored), (std::vector<EditRecipe>{EditRecipe(), pastedLight()}));
    }
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.historyEntries().size(), 3); // each checkpoint went on its stack once
}
