#include "ModelTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

class CullMarksTest : public ModelTest {
protected:
    // Photos a..f loaded as all photos; b and e already rejected by the user, c picked.
    void SetUp() override {
        ModelTest::SetUp();
        QList<Photo> photos;
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
            Photo p = makePhoto(QString("/p/%1.jpg").arg(name), utc(2024, 1, 1, 10, int(photos.size())));
            p.flag = QString(name) == "b" || QString(name) == "e" ? -1 : QString(name) == "c" ? 1 : 0;
            photos.append(p);
        }
        insertPhotos(catalog(), photos);
        start();
        model->loadScope(LibraryScope::all());
        ASSERT_TRUE(settle(*model));
    }
    QSet<QString> ids(const QStringList& names) const {
        QSet<QString> set;
        for (const QString& name : names) set.insert(id(name + ".jpg"));
        return set;
    }
    // Flags in the model and in the catalog, in name order.
    QList<qint64> flags() const {
        QList<qint64> list;
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) list.append(photo(QString(name) + ".jpg").flag);
        return list;
    }
    QList<qint64> storedFlags() {
        EXPECT_TRUE(settle(*model)); // the flags are written on the writer thread
        QHash<QString, qint64> byName;
        for (const Photo& p : catalog().loadPhotos().photos) byName.insert(p.fileName, p.flag);
        QList<qint64> list;
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) list.append(byName.value(QString(name) + ".jpg"));
        return list;
    }
};

} // namespace

TEST_F(CullMarksTest, ACullFlagsOnlyUnflaggedPhotosAndUndoPutsThemBack) {
    AppModel& m = *model;
    const QList<qint64> before{0, -1, 1, 0, -1, 0};
    ASSERT_EQ(flags(), before);

    // Picking the best shots a, b, d, e: the user's rejections of b and e stay.
    m.applyCull(ids({"a", "b", "d", "e"}), 1);
    EXPECT_EQ(flags(), (QList<qint64>{1, -1, 1, 1, -1, 0}));
    EXPECT_EQ(storedFlags(), flags());
    EXPECT_EQ(m.lastCullUndo(), (QHash<QString, qint64>{{id("a.jpg"), 0}, {id("d.jpg"), 0}}));

    // A cull that changes nothing (all already flagged) keeps the earlier one undoable.
    QSignalSpy undoChanges(&m, &AppModel::lastCullUndoChanged);
    m.applyCull(ids({"b", "c", "e"}), -1);
    EXPECT_EQ(flags(), (QList<qint64>{1, -1, 1, 1, -1, 0}));
    EXPECT_EQ(undoChanges.count(), 0);

    m.undoCull();
    EXPECT_EQ(flags(), before);
    EXPECT_EQ(storedFlags(), before);
    EXPECT_TRUE(m.lastCullUndo().isEmpty());

    // Undo with nothing remembered changes no flag.
    m.undoCull();
    EXPECT_EQ(flags(), before);
    EXPECT_EQ(storedFlags(), before);
}

TEST_F(CullMarksTest, ANewCullReplacesTheRememberedOne) {
    AppModel& m = *model;
    m.applyCull(ids({"a"}), -1);
    m.applyCull(ids({"d", "f"}), -1);
    EXPECT_EQ(m.lastCullUndo(), (QHash<QString, qint64>{{id("d.jpg"), 0}, {id("f.jpg"), 0}}));
    m.undoCull();
    EXPECT_EQ(flags(), (QList<qint64>{-1, -1, 1, 0, -1, 0})); // a stays rejected: its cull is no longer the last
}

TEST_F(CullMarksTest, AFailedWriteKeepsTheCullInMemoryAndSaysSo) {
    AppModel& m = *model;
    catalog().db().write([](Database& db) {
        db.execute("CREATE TRIGGER noMarks BEFORE UPDATE OF flag ON photo BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    });
    m.applyCull(ids({"a", "d"}), -1);
    EXPECT_EQ(flags(), (QList<qint64>{-1, -1, 1, -1, -1, 0}));
    EXPECT_EQ(m.lastCullUndo().size(), 2);
    ASSERT_TRUE(settle(m));
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->startsWith("That couldn't be saved: "));
    EXPECT_TRUE(m.errorMessage()->contains("disk full"));

    // Undo's failure is quiet; the flags in memory are back.
    m.setErrorMessage(std::nullopt);
    m.undoCull();
    EXPECT_EQ(flags(), (QList<qint64>{0, -1, 1, 0, -1, 0}));
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(m.errorMessage());
}
