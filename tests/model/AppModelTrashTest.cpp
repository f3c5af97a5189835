/*
 * Checks moving photos to the Trash, removing them from the library only, and removing whole
 * folders. moveToTrash(true) moves the files through a fake trash that can be told to refuse some,
 * and then has the catalog forget the photos; moveToTrash(false) leaves the files in place. The
 * tests compare the model's list, focus and message with the files on disk. The catalog decides
 * what stays listed: a photo it couldn't forget is still shown.
 */
#include "ModelTestSupport.h"

#include "analysis/DenoisedCache.h"
#include "imaging/Image.h"

#include <future>

using namespace lumivale;
using namespace lumivale::testing;

using TrashTest = ModelTest;

TEST_F(TrashTest, TrashedPhotosLeaveWithTheirCopiesAndTheFocusMovesIntoTheirPlace) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    AppModel& m = start();
    open(shoot);
    m.setSelection({id("b.jpg")});
    // The copy shares b's file, so it can't outlive it.
    m.makeVirtualCopy();
    // A denoised entry for b, found by its key before the file moves.
    Image image(8, 8, 4);
    DenoisedCache::store(image, shoot + "/b.jpg");
    const QString entry = DenoisedCache::url(shoot + "/b.jpg");
    ASSERT_TRUE(QFileInfo::exists(entry));

    m.setSelection({id("b.jpg")});
    m.setSelectedID(id("b.jpg"));
    // Kept now, because b can't be looked up by name once it has left the list.
    const QString bID = id("b.jpg");
    m.moveToTrash(true);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(names(), (QStringList{"a.jpg", "c.jpg", "d.jpg"})); // the copy went with it
    // c came right after b, so it takes the focus.
    EXPECT_EQ(m.selectedID(), id("c.jpg"));
    EXPECT_FALSE(QFileInfo::exists(shoot + "/b.jpg"));
    EXPECT_TRUE(QFileInfo::exists(trash->folder + "/b.jpg"));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(m.departedIDs().contains(bID));
    EXPECT_FALSE(m.errorMessage());
    EXPECT_EQ(catalog().removedCount(), 0); // a trashed file put back is found again

    // The last visible photos: the new last one takes the focus.
    m.setSelection({id("c.jpg"), id("d.jpg")});
    m.moveToTrash(true);
    // Read without settle(), so the focus has to be right as soon as the call returns.
    EXPECT_EQ(m.selectedID(), id("a.jpg"));
    // Every visible photo: no focus; in the editor, back to the library.
    m.openInEditor(photo("a.jpg"));
    m.moveToTrash(true);
    EXPECT_FALSE(m.selectedID());
    EXPECT_TRUE(m.selection().isEmpty());
    EXPECT_EQ(m.mode(), AppModel::Mode::library);
}

TEST_F(TrashTest, FilesThatWontMoveAreKeptAndNamed) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    AppModel& m = start();
    open(shoot);
    // Only the named files refuse to move; the others in the same call still go.
    trash->failing = {"b.jpg"};
    m.setSelection({id("a.jpg"), id("b.jpg")});
    m.moveToTrash(true);
    EXPECT_EQ(names(), (QStringList{"b.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(m.errorMessage(), QString("\u201C" "b.jpg\u201D couldn't be moved to the Trash, so it was left alone."));

    // b is no longer refused, so it goes this time, while c and d stay and the message switches to
    // a count.
    trash->failing = {"c.jpg", "d.jpg"};
    m.selectAll();
    m.moveToTrash(true);
    EXPECT_EQ(names(), (QStringList{"c.jpg", "d.jpg"}));
    EXPECT_EQ(m.errorMessage(), "2 photos couldn't be moved to the Trash, so they were left alone.");
}

TEST_F(TrashTest, AFileThatDoesNotAnswerIsNotMoved) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg"});
    AppModel::Environment env = environment();
    // The check on b blocks longer than this, so the model has to give up waiting and treat the
    // file as one that can't be moved.
    env.existenceTimeoutMs = 1000;
    const QString stuck = shoot + "/b.jpg";
    // A dead network mount: it answers only once the move is over, however loaded the machine is.
    const auto moveOver = std::make_shared<std::promise<void>>();
    // share() makes a future that can be copied along with the lambda.
    env.existenceCheck = [stuck, over = moveOver->get_future().share()](const QString& path) {
        if (path == stuck) over.wait();
        return QFileInfo::exists(path);
    };
    model = std::make_unique<AppModel>(env);
    AppModel& m = *model;
    ASSERT_TRUE(settle(m));
    open(shoot);
    m.selectAll();
    m.moveToTrash(true);
    // Must come after the move, or b would answer in time. It must also happen before the test
    // ends, because the blocked check waits without a limit.
    moveOver->set_value();
    EXPECT_EQ(names(), QStringList{"b.jpg"});
    // The file that didn't answer was not even handed to the trash.
    EXPECT_EQ(trash->moved, QStringList{shoot + "/a.jpg"});
    EXPECT_EQ(m.errorMessage(), QString("\u201C" "b.jpg\u201D couldn't be moved to the Trash, so it was left alone."));
}

TEST_F(TrashTest, RemovingOnlyFromTheLibraryKeepsFilesAndSkipsThemOnRescan) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg"});
    AppModel& m = start();
    open(shoot);
    m.setSelection({id("a.jpg")});
    m.moveToTrash(false);
    EXPECT_TRUE(QFileInfo::exists(shoot + "/a.jpg"));
    EXPECT_TRUE(trash->moved.isEmpty());
    // Scanning the folder again doesn't bring a back, although its file is still there.
    open(shoot);
    EXPECT_EQ(names(), QStringList{"b.jpg"});
    m.setSelection({});
    m.moveToTrash(false); // nothing selected: nothing happens
    EXPECT_EQ(names(), QStringList{"b.jpg"});
}

TEST_F(TrashTest, AFailedForgetAfterTheTrashIsReported) {
    const QString shoot = makeFolder("shoot", {"a.jpg", "b.jpg"});
    AppModel& m = start();
    open(shoot);
    // The trigger aborts any deletion of a photo row, so the trash works but the catalog can't
    // forget the photo.
    catalog().db().write([](Database& db) {
        db.execute("CREATE TRIGGER noForget BEFORE DELETE ON photo BEGIN SELECT RAISE(ABORT, 'locked'); END");
    });
    m.setSelection({id("a.jpg")});
    m.moveToTrash(true);
    ASSERT_TRUE(m.errorMessage());
    EXPECT_TRUE(m.errorMessage()->startsWith("That couldn't be saved: "));
    EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg"})); // still listed, as the catalog still has it
}

TEST_F(TrashTest, RemovingAFolderForgetsEverythingBelowIt) {
    const QString a = makeFolder("a", {"1.jpg"});
    makeFolder("a/b", {"2.jpg"});
    // The path of ab begins with that of a but isn't below it, so it must survive the removal.
    const QString ab = makeFolder("ab", {"3.jpg"});
    AppModel& m = start();
    open(ab);
    open(a);
    EXPECT_EQ(m.photos().size(), 2);
    // This remembered folder lies below the removed one, so it has to be forgotten with it.
    settings->setValue("lastFolder", a + "/b");
    m.removeFolder(a);
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(settings->contains("lastFolder"));
    EXPECT_EQ(m.scope(), LibraryScope::all());
    EXPECT_EQ(names(), QStringList{"3.jpg"});
    EXPECT_TRUE(QFileInfo::exists(a + "/b/2.jpg"));
    // Now the remembered folder is only a neighbour with a similar name, and removing a again
    // leaves it alone.
    settings->setValue("lastFolder", ab);
    m.removeFolder(a);
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(settings->text("lastFolder"), ab);
}
