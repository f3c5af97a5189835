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

    ASSERT_TRUE(writeFile(Sidecar::url(photo), R"({"schemaVersion": 0})"));
    const auto old = Sidecar::read(photo);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->schemaVersion, 1);
}

TEST(Sidecar, AnythingElseReadsAsAbsent) {
    Scratch scratch;
    const QString photo = scratch.path("a.jpg");
    EXPECT_FALSE(Sidecar::read(photo));
    for (const QByteArray& bytes : {QByteArray("hello"), QByteArray(), QByteArray("[1, 2]"),
                                    QByteArray("{\"tone\": "), QByteArray(5000, '[')}) {
        ASSERT_TRUE(writeFile(Sidecar::url(photo), bytes));
        EXPECT_FALSE(Sidecar::read(photo)) << bytes.left(20).toStdString();
    }
}
