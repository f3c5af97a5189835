/*
 * Pins down the path rules for telling whether a path lies in a folder, for reducing a list to its
 * outermost folders, and for tidying paths, all on plain text paths that need not exist.
 */
#include "catalog/FolderPaths.h"

#include <gtest/gtest.h>

using namespace lumivale;

TEST(FolderPaths, SameOrInsideMatchesWholeComponentsOnly) {
    // Case counts, and a trailing slash on the folder matters: "/a" is inside "/a" but not inside
    // "/a/".
    const struct {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/a/b", "/a/", true}, {"/a", "/a/", false}, {"/a", "/a", true},     {"/a/b", "/a", true},
        {"/ab", "/a", false},  {"/a/b/c", "/a", true}, {"/A/b", "/a", false}, {"/x", "/", true},
        {"/", "/", true},      {"/a", "/a/b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSameOrInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(FolderPaths, TopFoldersKeepsOutermostInListOrder) {
    EXPECT_EQ(topFolders({"/a", "/a/b", "/ab", "/c/d"}), (QStringList{"/a", "/ab", "/c/d"}));
    EXPECT_EQ(topFolders({"/c/d", "/a/b", "/a"}), (QStringList{"/c/d", "/a"}));
    EXPECT_EQ(topFolders({"/x/y", "/", "/a"}), QStringList{"/"});
    // Equal folders do not swallow each other, so a duplicate stays while "/a/b" goes.
    EXPECT_EQ(topFolders({"/a", "/a", "/a/b"}), (QStringList{"/a", "/a"}));
    EXPECT_EQ(topFolders({}), QStringList{});
}

TEST(FolderPaths, StandardizedPathResolvesDotsAndTrailingSlash) {
    EXPECT_EQ(standardizedPath("/a/b/"), "/a/b");
    EXPECT_EQ(standardizedPath("/a/./b/../c"), "/a/c");
    EXPECT_EQ(standardizedPath("/a//b"), "/a/b");
    // Going above the root stays at the root.
    EXPECT_EQ(standardizedPath("/../a"), "/a");
    EXPECT_EQ(standardizedPath("/"), "/");
    EXPECT_EQ(parentFolder("/a/b.jpg"), "/a");
    EXPECT_EQ(parentFolder("/b.jpg"), "/");
}
