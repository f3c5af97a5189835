/*
 * Pins down the built-in looks: their names, the order they are listed in, and the slider values
 * behind them. A look is fetched by name as an optional recipe, so a caller has to allow for a
 * name that has none.
 */
#include "recipe/Looks.h"

#include <gtest/gtest.h>

using namespace lumivale;

TEST(Looks, NamesInMenuOrder) {
    EXPECT_EQ(Looks::names(), (QStringList{"Vivid", "Portrait", "Landscape", "Flat", "Warm film", "Cool film",
                                           "Black and white", "Black and white, strong"}));
}

TEST(Looks, OnlyExactNamesHaveRecipes) {
    // Matching is exact: a different case or a trailing space finds nothing.
    for (const char* name : {"", "vivid", "Vivid ", "Sepia"})
        EXPECT_FALSE(Looks::recipe(QString::fromLatin1(name)).has_value()) << name;
}

TEST(Looks, EveryLookIsAPlainRecipeThatAdjustsSomething) {
    for (const QString& name : Looks::names()) {
        const auto r = Looks::recipe(name);
        // Has to be an ASSERT, since the next lines dereference the optional.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->schemaVersion, 1);
        // An empty look field means that no look refers to another one.
        EXPECT_TRUE(r->masks.empty() && r->spots.empty() && r->look.isEmpty());
        EXPECT_TRUE(r->geometry.isIdentity());
        EXPECT_TRUE(r->hasAdjustments()) << name.toStdString();
    }
}

TEST(Looks, Values) {
    EditRecipe vivid;
    vivid.tone.contrast = 18;
    vivid.tone.blacks = -6;
    vivid.color.vibrance = 28;
    vivid.color.saturation = 6;
    EXPECT_EQ(*Looks::recipe(QStringLiteral("Vivid")), vivid);

    const EditRecipe strong = *Looks::recipe(QStringLiteral("Black and white, strong"));
    // The strong variant is the plain one with four values replaced, so a change to any other
    // value of the plain look must be made in both.
    EditRecipe expected = *Looks::recipe(QStringLiteral("Black and white"));
    expected.tone.contrast = 38;
    expected.tone.blacks = -14;
    expected.hsl.luminance[0] = 12;
    expected.hsl.luminance[5] = -30;
    EXPECT_EQ(strong, expected);

    const EditRecipe warm = *Looks::recipe(QStringLiteral("Warm film"));
    EXPECT_EQ(warm.curves.rgb, (std::vector<CurvePoint>{{0, 0.05}, {0.25, 0.24}, {0.75, 0.78}, {1, 0.97}}));
    // The film curve bends the combined channel only; red keeps its identity points.
    EXPECT_EQ(warm.curves.red, Curves::identityPoints());
    EXPECT_EQ(warm.grade.globalHue, 40);
    EXPECT_EQ(warm.grade.highlightAmount, 16);

    const EditRecipe landscape = *Looks::recipe(QStringLiteral("Landscape"));
    EXPECT_EQ(landscape.hsl.saturation, (std::vector<double>{0, 0, 0, 10, 0, 14, 0, 0}));
    EXPECT_EQ(landscape.hsl.luminance, (std::vector<double>{0, 0, 0, 0, 0, -8, 0, 0}));
}

TEST(Looks, LookNameAloneIsAnAdjustment) {
    EditRecipe r;
    // The name is enough even with the sliders at their defaults.
    r.look = QStringLiteral("Flat");
    EXPECT_TRUE(r.hasAdjustments());
}
