/*
 * Checks the edit file kept beside a photo by passing recipes and raw bytes through it in a
 * scratch folder. Reading gives an optional recipe, so a missing file and a damaged one look the
 * same to the caller. Writing reports no failure, so the tests judge it by the bytes and the
 * folder listing left behind.
 */
#include "CatalogTestSupport.h"
#include "catalog/Sidecar.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

TEST(Sidecar, NamesTheFileBesideThePhoto) {
    EXPECT_EQ(Sidecar::url("/p/IMG_1.CR2"), "/p/IMG_1.CR2.lumivale.json");
}

TEST(Sidecar, ReadsARecipeAndRaisesItsSchemaVersion) {
    Scratch scratch;
    const QString photo = scratch.path("a.jpg");
    EditRecipe recipe;
    recipe.look = "Vivid";
    ASSERT_TRUE(writeFile(Sidecar::url(photo), recipe.jsonData()));
    EXPECT_EQ(Sidecar::read(photo), recipe);

    // An object with no key but an old version still reads as a recipe, and its 0 comes back as 1.
    ASSERT_TRUE(writeFile(Sidecar::url(photo), R"({"schemaVersion": 0})"));
    const auto old = Sidecar::read(photo);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->schemaVersion, 1);
}

TEST(Sidecar, AnythingElseReadsAsAbsent) {
    Scratch scratch;
    const QString photo = scratch.path("a.jpg");
    EXPECT_FALSE(Sidecar::read(photo));
    // In turn: plain text, an empty file, valid JSON that is not an object, an object cut off
    // before its value, and 5000 nested arrays, which would exhaust the stack of a recursive
    // parser without a depth limit.
    for (const QByteArray& bytes : {QByteArray("hello"), QByteArray(), QByteArray("[1, 2]"),
                                    QByteArray("{\"tone\": "), QByteArray(5000, '[')}) {
        ASSERT_TRUE(writeFile(Sidecar::url(photo), bytes));
        EXPECT_FALSE(Sidecar::read(photo)) << bytes.left(20).toStdString();
    }
}

TEST(Sidecar, WritesTheRecipeAndRemovesItForTheUntouchedRecipe) {
    Scratch scratch;
    const QString photo = scratch.path("IMG_1.CR2");
    EditRecipe recipe;
    recipe.tone.exposure = 0.5;
    // A key this code does not know has to survive the round trip, or saving would drop it.
    recipe.unknown["futureKey"] = JSONValue(QStringLiteral("kept"));
    Sidecar::write(recipe, photo);
    EXPECT_EQ(readFile(scratch.path("IMG_1.CR2.lumivale.json")), recipe.jsonData());
    EXPECT_EQ(Sidecar::read(photo), recipe);

    // A snapshot alone is worth keeping; the untouched recipe is not.
    EditRecipe snapshotOnly;
    snapshotOnly.snapshots.push_back(Snapshot(QStringLiteral("v1"), recipe));
    Sidecar::write(snapshotOnly, photo);
    EXPECT_EQ(Sidecar::read(photo), snapshotOnly);

    Sidecar::write(EditRecipe(), photo);
    EXPECT_FALSE(QFile::exists(Sidecar::url(photo)));
    Sidecar::write(EditRecipe(), photo); // nothing to remove: nothing happens
    EXPECT_EQ(QDir(scratch.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList{});
}

TEST(Sidecar, AFailedWriteLeavesTheEarlierSidecarWhole) {
    Scratch scratch;
    const QString photo = scratch.path("a.jpg");
    EditRecipe recipe;
    recipe.tone.exposure = 1;
    Sidecar::write(recipe, photo);
    const QByteArray before = readFile(Sidecar::url(photo));

    EditRecipe broken = recipe;
    // JSON has no number for infinity, so this recipe cannot be stored.
    broken.tone.contrast = std::numeric_limits<double>::infinity();
    Sidecar::write(broken, photo);
    EXPECT_EQ(readFile(Sidecar::url(photo)), before);

    // A photo in a folder that does not exist: nothing written, nothing thrown.
    Sidecar::write(recipe, scratch.path("missing/b.jpg"));
    EXPECT_FALSE(QFile::exists(scratch.path("missing")));
    // Only the sidecar itself is left: no temporary files.
    EXPECT_EQ(QDir(scratch.dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{"a.jpg.lumivale.json"});
}
