/*
 * Tests masks alone and then inside a recipe. A mask is a tree: it owns lists of plus, minus and
 * intersect sub-masks, each of which may own more. Flattening, duplicating, removing, finding and
 * updating all have to reach the whole tree, and ids are what tie an operation to one mask. The
 * order of the walk matters as well, because it decides which mask is found when an id occurs
 * twice.
 */
#include "recipe/EditRecipe.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

using namespace lumivale;

namespace {

// The constructor gives the mask a fresh id, so two masks made with the same arguments are still
// unequal.
Mask named(const QString& kind, const QString& name) {
    Mask m(kind);
    m.name = name;
    return m;
}

// A mask with two plus sub-masks (the first with its own minus), one minus and one intersect.
Mask forest() {
    Mask root = named("linear", "root");
    Mask p1 = named("radial", "p1");
    // Must come before p1 goes into root.plus, which stores a copy; a child added afterwards would
    // be missing from the tree.
    p1.minus.push_back(named("brush", "p1m"));
    root.plus = {p1, named("sky", "p2")};
    root.minus = {named("color", "m1")};
    root.intersect = {named("subject", "i1")};
    return root;
}

QStringList names(const std::vector<Mask>& masks) {
    QStringList out;
    for (const Mask& m : masks)
        out << m.name;
    return out;
}

} // namespace

TEST(Mask, NewMasksHaveUniqueUpperCaseIds) {
    // Groups of 8, 4, 4, 4 and 12 hex digits in upper case; lower-case letters would fail.
    const QRegularExpression form(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const Mask a;
    const Mask b(QStringLiteral("sky"));
    EXPECT_TRUE(form.match(a.id).hasMatch()) << a.id.toStdString();
    EXPECT_NE(a.id, b.id);
    // Two masks made with the defaults differ in their id alone, which shows that equality takes
    // the id into account.
    EXPECT_NE(a, Mask());
}

TEST(Mask, ShapeAndFeatherFollowTheKind) {
    struct Case {
        const char* kind;
        double x0, y0, x1, y1, feather;
    };
    // Only radial has a start shape of its own; the others share the line from (0.5, 0) to (0.5,
    // 0.4). Feather depends on the kind, with 10 for kinds that have no value of their own. Kinds
    // are case sensitive, so "Radial" gets the shared shape and feather 10.
    for (const Case& c : {Case{"radial", 0.5, 0.5, 0.25, 0.25, 50}, Case{"linear", 0.5, 0, 0.5, 0.4, 50},
                          Case{"brush", 0.5, 0, 0.5, 0.4, 40}, Case{"sky", 0.5, 0, 0.5, 0.4, 0},
                          Case{"color", 0.5, 0, 0.5, 0.4, 0}, Case{"subject", 0.5, 0, 0.5, 0.4, 10},
                          Case{"Radial", 0.5, 0, 0.5, 0.4, 10}}) {
        const Mask m{QString::fromLatin1(c.kind)};
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ((std::vector<double>{m.x0, m.y0, m.x1, m.y1, m.feather}),
                  (std::vector<double>{c.x0, c.y0, c.x1, c.y1, c.feather}))
            << c.kind;
    }
}

TEST(Mask, Titles) {
    EXPECT_EQ(Mask(QStringLiteral("linear")).title(), "Linear gradient");
    EXPECT_EQ(Mask(QStringLiteral("radial")).title(), "Radial gradient");
    EXPECT_EQ(Mask(QStringLiteral("color")).title(), "Color range");
    EXPECT_EQ(Mask(QStringLiteral("skin")).title(), "Face skin");
    EXPECT_EQ(Mask(QStringLiteral("subject")).title(), "Subject");
    EXPECT_EQ(Mask(QStringLiteral("eyes")).title(), "Eyes");
    // An empty kind gives an empty title, so a title can't be built by taking the first letter
    // unchecked.
    EXPECT_EQ(Mask(QString()).title(), "");
    Mask people(QStringLiteral("people"));
    // Person 0 stands for people in general; a positive number selects one person and appears in
    // the title.
    EXPECT_EQ(people.person, 0);
    EXPECT_EQ(people.title(), "People");
    people.person = 3;
    EXPECT_EQ(people.title(), "Person 3");
    EXPECT_EQ(people.displayName(), "Person 3");
    // A name given by the user takes precedence over the title in displayName.
    people.name = QStringLiteral("Anna");
    EXPECT_EQ(people.displayName(), "Anna");
}

TEST(Mask, KindTests) {
    EXPECT_TRUE(Mask(QStringLiteral("radial")).isGradient());
    EXPECT_TRUE(Mask(QStringLiteral("color")).isManual());
    EXPECT_FALSE(Mask(QStringLiteral("sky")).isManual());
    EXPECT_TRUE(Mask(QStringLiteral("teeth")).canRefine());
    EXPECT_FALSE(Mask(QStringLiteral("brush")).canRefine());
    EXPECT_EQ(Mask::kinds().size(), 12);
}

TEST(Mask, BlankGradientsStartOffThePhoto) {
    Mask linear = Mask::blank(QStringLiteral("linear"));
    EXPECT_TRUE(linear.isUnplaced());
    EXPECT_EQ(linear.y1, -4.99);
    // Moving y0 alone is enough to count as placed, even though y1 is still at -4.99, far outside
    // the photo's 0 to 1 range.
    linear.y0 = 0.3;
    EXPECT_FALSE(linear.isUnplaced());
    const Mask radial = Mask::blank(QStringLiteral("radial"));
    EXPECT_TRUE(radial.isUnplaced());
    EXPECT_EQ((std::vector<double>{radial.x0, radial.y0, radial.x1, radial.y1}),
              (std::vector<double>{0.5, -5, 0, 0}));
    Mask brush = Mask::blank(QStringLiteral("brush"));
    Mask made(QStringLiteral("brush"));
    // The ids are made equal first because two separate masks would otherwise never compare equal.
    // What remains shows that a blank brush is the same as a newly made one.
    brush.id = made.id;
    EXPECT_EQ(brush, made);
}

TEST(Mask, AdjustmentsAndTheirReset) {
    Mask m(QStringLiteral("radial"));
    // Amount and feather shape the mask and don't count as adjustments by themselves. Resetting
    // still returns amount to 100, but leaves feather at 7.
    m.amount = 40;
    m.feather = 7;
    EXPECT_FALSE(m.hasAdjustments());
    m.texture = -5;
    EXPECT_TRUE(m.hasAdjustments());
    m.resetAdjustments();
    EXPECT_FALSE(m.hasAdjustments());
    EXPECT_EQ(m.amount, 100);
    EXPECT_EQ(m.feather, 7);
    m.lumaMax = 99;
    EXPECT_TRUE(m.hasLumaRange());
}

TEST(Mask, FlattenedIsPreOrder) {
    // A mask comes before its children, and the lists follow in the order plus, minus, intersect.
    // The child p1m therefore precedes p2, since p1's subtree is finished first.
    EXPECT_EQ(names(forest().flattened()), (QStringList{"root", "p1", "p1m", "p2", "m1", "i1"}));
}

TEST(Mask, DuplicateRenewsIdsAndNamesEveryNamedMask) {
    Mask sky = named("sky", "Sky");
    sky.plus.push_back(Mask(QStringLiteral("brush")));
    const Mask copy = sky.duplicate();
    EXPECT_EQ(copy.name, "Sky copy");
    ASSERT_EQ(copy.plus.size(), 1u);
    // An unnamed mask stays unnamed instead of becoming " copy", so its title is still what the
    // user sees.
    EXPECT_EQ(copy.plus[0].name, "");
    const Mask big = forest();
    const Mask bigCopy = big.duplicate();
    std::set<QString> ids;
    // Collects the ids of the whole original tree, so that a nested mask which kept its id in the
    // copy is caught too.
    for (const Mask& m : big.flattened())
        ids.insert(m.id);
    for (const Mask& m : bigCopy.flattened())
        EXPECT_FALSE(ids.count(m.id));
    EXPECT_EQ(names(bigCopy.flattened()),
              (QStringList{"root copy", "p1 copy", "p1m copy", "p2 copy", "m1 copy", "i1 copy"}));
}

TEST(Mask, RemoveSubMaskRemovesEveryMatchButNeverItself) {
    Mask root = forest();
    const QString shared = root.plus[0].minus[0].id;
    // Gives m1 the id of p1m, which puts two matches at different depths. Both must go, leaving
    // four of the six masks.
    root.minus[0].id = shared;
    root.removeSubMask(shared);
    EXPECT_EQ(names(root.flattened()), (QStringList{"root", "p1", "p2", "i1"}));
    // Asking a mask to remove its own id changes nothing, because a mask can only remove what lies
    // below it.
    root.removeSubMask(root.id);
    EXPECT_EQ(root.flattened().size(), 4u);
}

TEST(EditRecipeMasks, FindAndUpdateInPreOrder) {
    EditRecipe r;
    Mask deep = forest();
    deep.plus[0].minus[0].plus.push_back(named("radial", "level3"));
    r.masks = {named("linear", "first"), deep};
    // Takes the id from four levels down, so the search has to go deeper than the direct children
    // of a top-level mask.
    const QString id = r.masks[1].plus[0].minus[0].plus[0].id;
    ASSERT_TRUE(r.mask(id).has_value());
    EXPECT_EQ(r.mask(id)->name, "level3");
    EXPECT_FALSE(r.mask(QStringLiteral("nope")).has_value());

    const EditRecipe before = r;
    // An unknown id reports false and must leave the recipe equal to the copy taken before.
    EXPECT_FALSE(r.updateMask(QStringLiteral("nope"), [](Mask& m) { m.exposure = 1; }));
    EXPECT_EQ(r, before);
    // The callback works on the stored mask itself, so its change is visible in the recipe
    // afterwards.
    EXPECT_TRUE(r.updateMask(id, [](Mask& m) { m.exposure = 1; }));
    EXPECT_EQ(r.masks[1].plus[0].minus[0].plus[0].exposure, 1);

    // A duplicated id: only the first in pre-order changes.
    r.masks[1].intersect[0].id = r.masks[1].plus[1].id;
    EXPECT_TRUE(r.updateMask(r.masks[1].plus[1].id, [](Mask& m) { m.name = QStringLiteral("hit"); }));
    EXPECT_EQ(r.masks[1].plus[1].name, "hit");
    EXPECT_EQ(r.masks[1].intersect[0].name, "i1");
}

TEST(PointColorAndSnapshot, MadeWithFreshIds) {
    const PointColor p({0.1, 0.2, 0.3});
    EXPECT_EQ(p.sample, (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(p.range, 50);
    EXPECT_NE(p.id, PointColor().id);
    EditRecipe r;
    r.snapshots.emplace_back(QStringLiteral("old"), EditRecipe());
    const Snapshot s(QStringLiteral("v2"), r);
    EXPECT_EQ(s.name, "v2");
    // The recipe handed over holds a snapshot of its own, but the new snapshot drops it. Otherwise
    // each snapshot would contain all the earlier ones and the recipe would grow with each save.
    EXPECT_TRUE(s.recipe.snapshots.empty());
    // 32 hex digits and four hyphens.
    EXPECT_EQ(s.id.size(), 36);
}
