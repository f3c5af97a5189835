/*
 * Checks how volume names are read from paths and how a path written on another computer is
 * matched to a folder on this one. The mount parents and the home folder are passed in, so the
 * lookups run on folders made in a temporary directory and not on the machine's real mounts. The
 * cases are tables of a path and its expected result, where an empty optional means that there is
 * none.
 */
#include "support/VolumePaths.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;

TEST(VolumePaths, VolumeNamesOfMacAndLinuxMounts) {
    // The name is the one component after /Volumes or after a listed parent, so a path that ends
    // at the parent has none. /media/bob/CARD has none either, since only /media/ann is listed.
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
    // Card exists only under mnt at first, so the search has to go on past media, which holds just
    // Other.
    const QStringList parents{media, mnt};
    EXPECT_EQ(VolumePaths::mountedHere("/Volumes/Card/DCIM/a.jpg", parents), mnt + "/Card/DCIM/a.jpg");
    EXPECT_EQ(VolumePaths::mountedHere("/Volumes/Card", parents), mnt + "/Card");
    EXPECT_FALSE(VolumePaths::mountedHere("/Volumes/Gone/a.jpg", parents));
    // Taken as a volume name, ".." would lead from a parent to the folder above it.
    EXPECT_FALSE(VolumePaths::mountedHere("/Volumes/../etc", parents));
    EXPECT_FALSE(VolumePaths::mountedHere("/Users/me/Card/a.jpg", parents));
    QDir().mkpath(media + "/Card");
    EXPECT_EQ(VolumePaths::mountedHere("/Volumes/Card/x", parents), media + "/Card/x"); // the first parent wins
}

TEST(VolumePaths, PathsFromAnotherComputerAreLookedForHere) {
    QTemporaryDir dir;
    const QString home = dir.filePath("home/ann"), media = dir.filePath("media"), mnt = dir.filePath("mnt");
    const QString here = dir.filePath("here/Pictures");
    // home/Pictures is not made, yet the home cases expect paths below it: a home path is mapped
    // without asking whether the target exists. A path on another drive does need an existing
    // match. E:\Photos fits both media/Backup/Photos and mnt/Disk/Photos, and media wins as the
    // earlier parent.
    for (const QString& folder : {home, media + "/Backup/Photos/2013", media + "/Card", mnt + "/Disk/Photos", here})
        QDir().mkpath(folder);
    const QStringList parents{media, mnt};
    struct Case {
        QString path;
        std::optional<QString> local;
    } cases[] = {
        // macOS homes, whoever the user was there
        {"/Users/bob/Pictures/2013/", home + "/Pictures/2013"},
        {"/Users/bob/Pictures/2013/a.jpg", home + "/Pictures/2013/a.jpg"},
        {"/Users/bob", home},
        {"/Users", "/Users"}, // no user's home: stays as written
        {"/Users/bob/../../etc/passwd", {}},
        {"/Users/bob/./Pictures", {}},
        // Windows homes: either slash, any drive, any letter case
        {"C:/Users/Bob/Pictures/2013/", home + "/Pictures/2013"},
        {"C:\\Users\\Bob\\Pictures\\a.jpg", home + "/Pictures/a.jpg"},
        {"d:/users/bob/Pictures", home + "/Pictures"},
        {"C:/Users/Bob/../Public", {}},
        // other drives: the first mounted volume that holds the same path
        {"D:/Photos/2013/", media + "/Backup/Photos/2013"},
        {"E:\\Photos", media + "/Backup/Photos"},
        {"F:/Nowhere/2013", {}},
        {"D:/", {}},
        {"D:/Photos/../..", {}},
        // macOS volumes where they are mounted
        {"/Volumes/Card/DCIM", media + "/Card/DCIM"},
        {"/Volumes/Gone/DCIM", "/Volumes/Gone/DCIM"},
        // what exists as written is taken as written, even under a home-like name
        {here, here},
        {"relative/path", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(VolumePaths::localPath(c.path, home, parents), c.local) << c.path.toStdString();
}
