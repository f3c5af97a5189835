#include "support/VolumePaths.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;

TEST(VolumePaths, VolumeNamesOfMacAndLinuxMounts) {
    const QStringList parents{"/media/ann", "/run/media/ann", "/mnt"};
    struct Case {
        const char* path;
        std::optional<QString> name;
    } cases[] = {
        {"/Volumes/CARD/DCIM/100", "CARD"},
        {"/Volumes/My Drive", "My Drive"},
        {"/Volumes", {}},
        {"/Volumes/", {}},
        {"/VolumesX/a", {}},
        {"/media/ann/CARD/DCIM", "CARD"},
        {"/run/media/ann/Disk", "Disk"},
        {"/mnt/Backup/2024", "Backup"},
        {"/media/ann", {}},
        {"/media/bob/CARD", {}},
        {"/home/ann/Pictures", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(VolumePaths::volumeName(c.path, parents), c.name) << c.path;
    EXPECT_EQ(VolumePaths::mountParents().last(), "/mnt");
}

TEST(VolumePaths, AMacVolumeIsFoundWhereItIsMountedHere) {
    QTemporaryDir dir;
    const QString media = dir.filePath("media"), mnt = dir.filePath("mnt");
    QDir().mkpath(mnt + "/Card");
    QDir().mkpath(media + "/Other");
    const QStringList parents{media, mnt};
    EXPECT_EQ(VolumePaths::mountedHere("/Volumes/Card/DCIM/a.jpg", parents), mnt + "/Card/DCIM/a.jpg");
    EXPECT_EQ(VolumePaths::mountedHere("/Volumes/Card", parents), mnt + "/Card");
    EXPECT_FALSE(VolumePaths::mountedHere("/Volumes/Gone/a.jpg", parents));
    EXPECT_FALSE(VolumePaths::mountedHere("/Volumes/../etc", parents));
    EXPECT_FALSE(VolumePaths::mountedHere("/Users/me/Card/a.jpg", parents));
    QDir().mkpath(media + "/Card");
    EXPECT_EQ(VolumePaths::mountedHere("/Volumes/Card/x", parents), media + "/Card/x"); // the first parent wins
}
