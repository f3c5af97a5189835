/*
 * Exercises how unreachable folders are worded, probed, listed and welcomed back. The two plain
 * tests call AppModel::offlineReason and PathProbe::check directly, while the OfflineTest ones
 * build scratch folders, rename or delete them on disk, and read offlineFolders, offlineNotice and
 * missingFolders from the model. A running model learns of the change when the watch emits
 * changed; folders that vanished earlier are found at start. The work is asynchronous, so a result
 * is read after settle.
 */
#include "ModelTestSupport.h"

#include "support/PathProbe.h"
#include "model/VolumeNames.h"

#include <future>
#include <memory>

using namespace lumivale;
using namespace lumivale::testing;

TEST(OfflineReason, Phrases) {
    const QStringList prefixes = VolumeNames::defaultPrefixes();
    struct Case {
        QSet<QString> folders;
        QString reason;
    };
    // Folders are grouped by the volume they lie on: 100 and 101 share CARD and count as one,
    // while SD and T7 make two. A path that stops at the prefix, such as "/Volumes" or
    // "/media/ann", names no volume and gets the plain folder wording.
    const Case cases[] = {
        {{"/Volumes/CARD/DCIM/100", "/Volumes/CARD/DCIM/101"}, "on the card or drive \u201C" "CARD\u201D, which isn't connected"},
        {{"/media/ann/SD/DCIM", "/run/media/bob/T7/Photos"}, "on 2 cards or drives that aren't connected"},
        {{"/mnt/backup/2024"}, "on the card or drive \u201C" "backup\u201D, which isn't connected"},
        {{"/home/me/Pictures/Trip"}, "in the folder \u201CTrip\u201D, which can't be found (moved, renamed, or on a drive that isn't connected)"},
        {{"/home/me/a", "/home/me/b"}, "in folders that can't be found"},
        {{"/Volumes"}, "in the folder \u201CVolumes\u201D, which can't be found (moved, renamed, or on a drive that isn't connected)"},
        {{"/media/ann"}, "in the folder \u201C" "ann\u201D, which can't be found (moved, renamed, or on a drive that isn't connected)"},
    };
    for (const Case& c : cases) EXPECT_EQ(AppModel::offlineReason(c.folders, prefixes), c.reason);
}

TEST(PathProbe, AnswersInTimeOrCountsAsUnanswered) {
    // The slow check hangs until the call has given up, however loaded the machine is.
    const auto gaveUp = std::make_shared<std::promise<void>>();
    // The shared future is captured by value, so a check that outlives the call still has a valid
    // state to wait on.
    const std::shared_future<void> released = gaveUp->get_future().share();
    const auto answers = PathProbe::check({"/", "/slow", "/nowhere-at-all"}, 1000, [released](const QString& path) {
        if (path == "/slow") released.wait();
        return path == "/";
    });
    // Lets the hung check return now that the answers are in; setting it before the call would
    // remove the timeout being tested.
    gaveUp->set_value();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], true);
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(answers[2], std::nullopt); // queued behind the slow one
}

using OfflineTest = ModelTest;

TEST_F(OfflineTest, FoldersGoAndComeBackWithTheVolumeWatch) {
    const QString card = makeFolder("media/CARD/DCIM", {"a.jpg", "b.jpg"});
    const QString home = makeFolder("home", {"c.jpg", "d.jpg", "e.jpg"});
    AppModel& m = start();
    // Opens the parent of the folder that holds the photos, so the root (CARD) and the offline
    // folder (CARD/DCIM) differ below.
    open(scratch.path("media/CARD"));
    m.openFolder(home);
    ASSERT_TRUE(settle(m));
    m.loadScope(LibraryScope::all());
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(watch->installs, 1);
    EXPECT_TRUE(m.offlineFolders().isEmpty());
    EXPECT_FALSE(m.offlineNotice());

    const QString unplugged = scratch.path("unplugged");
    // Renaming stands in for unplugging: the files survive, so the same folder can come back
    // later.
    ASSERT_TRUE(QDir().rename(scratch.path("media/CARD"), unplugged));
    QSignalSpy rows(&m, &AppModel::folderRowsChanged);
    Q_EMIT watch->changed();
    EXPECT_TRUE(m.offlineFolders().isEmpty()); // queued: never inside the watcher's callback
    ASSERT_TRUE(settle(m));
    QCoreApplication::processEvents();
    EXPECT_EQ(m.offlineFolders(), QSet<QString>{card});
    EXPECT_EQ(m.offlineNotice(), QString("2 of these 5 photos are on the card or drive \u201C" "CARD\u201D, which isn't connected. "
                                         "You're seeing saved thumbnails; reconnect it to open, edit or export them."));
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(rows.count(), 0); // going offline refreshes nothing
    EXPECT_EQ(m.missingFolders(), QStringList{card}); // its root is not known to be missing yet
    m.refreshSidebar();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.missingFolders(), QStringList{scratch.path("media/CARD")}); // now offered as its missing root

    PhotoFilter f;
    f.text = "a.jpg";
    m.setFilter(f);
    // The filter leaves one of the two offline photos, so the notice counts what the grid shows
    // and turns to the singular.
    EXPECT_TRUE(m.offlineNotice()->startsWith("This photo is on the card"));
    f.text = "c.jpg";
    m.setFilter(f);
    EXPECT_FALSE(m.offlineNotice()); // offline photos filtered out of the grid
    m.setFilter(PhotoFilter());

    ASSERT_TRUE(QDir().rename(unplugged, scratch.path("media/CARD")));
    Q_EMIT watch->changed();
    QCoreApplication::processEvents();
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(m.offlineFolders().isEmpty());
    // Losing and regaining the volume must not install the watch a second time.
    EXPECT_EQ(watch->installs, 1);
    for (const FolderRow& row : m.folderRows()) EXPECT_FALSE(row.missing) << row.path.toStdString();
}

TEST_F(OfflineTest, MissingFoldersOffersRootsAndLooseFolders) {
    const QString c100 = makeFolder("Vol/C/DCIM/100", {"a.jpg"});
    const QString c101 = makeFolder("Vol/C/DCIM/101", {"b.jpg"});
    const QString trip = makeFolder("me/Trip", {"c.jpg"});
    makeFolder("me/keep", {"d.jpg"});
    // Scans and roots go straight into the catalog, so that the folders are already gone when the
    // model first starts.
    catalog().scanFolder(scratch.path("Vol/C/DCIM"));
    catalog().addRoot(scratch.path("Vol/C/DCIM"));
    catalog().scanFolder(scratch.path("me"));
    catalog().addRoot(scratch.path("me"));
    ASSERT_TRUE(QDir(scratch.path("Vol")).removeRecursively());
    ASSERT_TRUE(QDir(trip).removeRecursively());
    settings->setValue("lastScope", "all");
    AppModel& m = start();
    EXPECT_EQ(m.offlineFolders(), (QSet<QString>{c100, c101, trip}));
    // The root Vol/C/DCIM is itself gone and stands for both 100 and 101. The root "me" still
    // exists, so Trip is offered on its own.
    EXPECT_EQ(m.missingFolders(), (QStringList{scratch.path("Vol/C/DCIM"), trip}));
    // Matching is by whole path components: "/x/y" lies under "/x", but "/xy" merely begins with
    // the same characters and comes back unchanged.
    EXPECT_EQ(AppModel::rootContaining("/x/y", {"/a", "/x"}), "/x");
    EXPECT_EQ(AppModel::rootContaining("/xy", {"/x"}), "/xy");
}
