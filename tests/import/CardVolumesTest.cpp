/*
 * Checks how camera cards are found among the mounted file systems. The first test feeds fixed
 * mount table text to the parser and compares the mount points it keeps; the second replaces the
 * list of volumes by temporary folders and checks which count as cards, including one that does
 * not answer.
 */
#include "import/CardImport.h"
#include "import/MountTable.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

using namespace lumivale;

TEST(CardVolumes, MountTableKeepsLocalMountsUnderTheCardFolders) {
    // The number of fields before the lone dash varies: none extra, "shared:1", or "master:3
    // unbindable". The type and device can only be found after the dash. Blanks in paths are
    // written in octal, so \040 is the space in "NIKON D850".
    const QByteArray table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "30 22 0:25 / /proc rw - proc proc rw\n"
        "40 22 8:17 / /run/media/ann/NIKON\\040D850 rw,nosuid shared:2 - vfat /dev/sdb1 rw\n"
        "41 22 8:33 / /media/ann/EOS_DIGITAL rw - exfat /dev/sdc1 rw\n"
        "42 22 0:50 / /media/ann/share rw - cifs //server/share rw\n"
        "43 22 0:51 / /mnt/nas rw - nfs4 server:/export rw\n"
        "44 22 8:49 / /mnt/card rw - fuseblk /dev/sdd1 rw\n"
        "45 22 8:65 / /media/usb0 rw - vfat /dev/sde1 rw\n"
        "46 22 8:66 / /media/annex/SD rw - vfat /dev/sdf1 rw\n"
        "47 22 0:52 / /media/ann rw - tmpfs tmpfs rw\n"
        "48 22 8:81 / /home/ann/card rw - vfat /dev/sdg1 rw\n"
        "broken line\n"
        "49 22 8:97 / /mnt/tags rw master:3 unbindable - ext4 /dev/sdh1 rw\n";
    const QStringList parents{"/media/ann", "/run/media/ann", "/media", "/mnt"};
    // The result follows the order of the table, not that of the parents. Network shares, proc and
    // tmpfs are dropped, as is the mount under /home.
    EXPECT_EQ(MountTable::cardMounts(table, parents),
              (QStringList{"/run/media/ann/NIKON D850", "/media/ann/EOS_DIGITAL", "/mnt/card", "/media/usb0",
                           "/media/annex/SD", "/mnt/tags"}));
    EXPECT_TRUE(MountTable::cardMounts({}, parents).isEmpty());
    EXPECT_TRUE(MountTable::cardParents().contains("/media"));
    EXPECT_TRUE(MountTable::cardParents().contains("/mnt"));
}

namespace {

// Temporary folders as mounts; a look at "hung" comes back only once the test lets it.
struct ScriptedVolumes : VolumeList {
    QStringList mounts;
    std::shared_future<void> unhung;
    QStringList volumes() const override { return mounts; }
    bool exists(const QString& path) const override {
        if (path.contains("hung")) unhung.wait();
        return VolumeList::exists(path);
    }
};

} // namespace

TEST(CardVolumes, OnlyVolumesWithDCIMThatAnswerInTime) {
    QTemporaryDir dir;
    for (const char* folder : {"B/DCIM", "A/DCIM", "plain/Photos", "hung/DCIM"}) QDir().mkpath(dir.filePath(folder));
    // Shared, because the look at "hung" may still be blocked in this object after cardVolumes has
    // returned.
    auto volumes = std::make_shared<ScriptedVolumes>();
    volumes->mounts = {dir.filePath("B"), dir.filePath("hung"), dir.filePath("plain"), dir.filePath("A"),
                       dir.filePath("gone")};
    std::promise<void> unhang;
    volumes->unhung = unhang.get_future().share();
    // Coming back at all shows the hung mount was not waited for.
    EXPECT_EQ(CardImport::cardVolumes(volumes, 1000), (QStringList{dir.filePath("B"), dir.filePath("A")}));
    // Lets a waiting look finish before the temporary folder goes away.
    unhang.set_value();
    EXPECT_TRUE(CardImport::cardVolumes(std::make_shared<ScriptedVolumes>()).isEmpty());
}
