// What the marks pill and the cull badges show for a photo, and the cell's border and backing.
#include "browser/CullBadges.h"
#include "browser/GridCell.h"
#include "browser/MarkBadges.h"
#include "controls/Theme.h"
#include "model/ModelTestSupport.h"

#include <QFontMetricsF>

namespace lumivale::testing {
namespace {

Photo marked(qint64 flag, qint64 rating, std::optional<QString> label) {
    Photo photo;
    photo.flag = flag;
    photo.rating = rating;
    photo.colorLabel = std::move(label);
    return photo;
}

TEST(MarkBadgesContent, ShowsEachMarkInOrder) {
    using C = MarkBadges::Content;
    struct Case {
        Photo photo;
        C content;
    };
    const Case cases[] = {
        {marked(0, 0, std::nullopt), C{false, false, 0, std::nullopt, false}},       // keeps its place, shows nothing
        {marked(1, 5, "purple"), C{true, false, 5, Theme::purple(), true}},
        {marked(-1, 0, "green"), C{false, true, 0, Theme::success(), true}},
        {marked(0, 0, "mauve"), C{false, false, 0, std::nullopt, true}},            // an empty pill
        {marked(0, 0, "Red"), C{false, false, 0, std::nullopt, true}},              // names are exact
        {marked(2, 0, std::nullopt), C{false, false, 0, std::nullopt, true}},       // an odd flag: no image, opaque
        {marked(0, 3, std::nullopt), C{false, false, 3, std::nullopt, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(MarkBadges::content(c.photo), c.content);
}

TEST(GridCellLook, BorderAndBackingFollowSelectionNotFocus) {
    EXPECT_EQ(GridCell::borderColour(true, true), Theme::accent());
    QColor faint = Theme::accent();
    faint.setAlphaF(0.6f);
    EXPECT_EQ(GridCell::borderColour(true, false), faint);
    EXPECT_EQ(GridCell::borderColour(false, true), std::nullopt);
    EXPECT_EQ(GridCell::borderColour(false, false), std::nullopt);
    EXPECT_DOUBLE_EQ(GridCell::backingWhite(true), 0.24);
    EXPECT_DOUBLE_EQ(GridCell::backingWhite(false), 0.16);
}

TEST(GridCellLook, APortraitIsLetterboxedWhole) {
    const QRectF fitted = GridCell::fittedRect(QSizeF(200, 300), QRectF(0, 0, 300, 200));
    EXPECT_DOUBLE_EQ(fitted.height(), 200);
    EXPECT_DOUBLE_EQ(fitted.width(), 200 * 200.0 / 300);
    EXPECT_DOUBLE_EQ(fitted.center().x(), 150);
}

class CullBadgesTest : public ModelTest {};

TEST_F(CullBadgesTest, ChooseFromTheModelsFindings) {
    makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"});
    AppModel& m = start();
    open(scratch.path("shoot"));
    const QString a = id("a.jpg"), b = id("b.jpg"), c = id("c.jpg"), d = id("d.jpg"), e = id("e.jpg");
    m.setCullResults({}, {a, b}, {a}, {a}, {c});
    m.setStacks({{a, a}, {b, a}}, {{a, 5}});
    using K = CullBadges::Kind;
    auto kinds = [&](const QString& id) {
        QList<K> list;
        for (const auto& badge : CullBadges::badges(m, id)) list.append(badge.kind);
        return list;
    };
    // Stacks off: the best of its set, blinking; another member; a soft photo; nothing found.
    EXPECT_EQ(kinds(a), (QList<K>{K::best, K::blink}));
    EXPECT_EQ(CullBadges::badges(m, a).first().text, "Best of set");
    EXPECT_EQ(kinds(b), QList<K>{K::similar});
    EXPECT_EQ(kinds(c), QList<K>{K::soft});
    EXPECT_TRUE(kinds(d).isEmpty());
    (void)e;

    // Stacks on: the leader carries the stack button with the set's size.
    m.setStacksOn(true);
    const auto leader = CullBadges::badges(m, a);
    ASSERT_EQ(leader.size(), 2);
    EXPECT_EQ(leader[0].kind, K::stack);
    EXPECT_EQ(leader[0].text, "5");
    EXPECT_FALSE(leader[0].open);
    EXPECT_EQ(CullBadges::stackSymbol(false), "square.stack.3d.up.fill");
    EXPECT_EQ(CullBadges::stackHelp(5, false), "5 look-alike photos. Click to see them all.");
    m.toggleStack(a);
    EXPECT_TRUE(CullBadges::badges(m, a)[0].open);
    EXPECT_EQ(CullBadges::stackSymbol(true), "square.stack.3d.up.slash");
    EXPECT_EQ(CullBadges::stackHelp(5, true), "Close this stack");
    EXPECT_EQ(kinds(b), QList<K>{K::similar}); // a member of the open stack

    // While the grid shows look-alikes, stacks are not collapsed and the leader is a best photo again.
    PhotoFilter filter;
    filter.issue = CullIssue::similar;
    m.setFilter(filter);
    EXPECT_EQ(kinds(a), (QList<K>{K::best, K::blink}));
}

// Each badge under the pointer tells what it means in the cull sheet's words; the stack button its own help.
TEST(CullBadgesHelp, EachBadgeSaysWhatItMeans) {
    using K = CullBadges::Kind;
    const QString sets = "Taken together and nearly the same picture. The best of each set is the sharpest one with "
                         "the best faces and nobody blinking.";
    const QList<CullBadges::Badge> row{{K::best, "Best of set"}, {K::blink, "Blink"}, {K::soft, "Soft"}};
    const QPointF topLeft(10, 20);
    const QFontMetricsF metrics(Theme::badgeFont(9));
    const double y = topLeft.y() + metrics.height() / 2 + 2;
    const QStringList expected{
        "The best of a set of look-alike photos. " + sets,
        "A face large enough to judge has both eyes shut.",
        "Much less fine detail than is typical for this shoot. Worth a look before rejecting: a deliberately soft "
        "photo lands here too.",
    };
    // The middle of each badge: after the widths (text and 4 + 4 padding) and 3-point gaps before it.
    double x = topLeft.x();
    for (qsizetype i = 0; i < row.size(); ++i) {
        const double width = metrics.horizontalAdvance(row[i].text) + 8;
        EXPECT_EQ(CullBadges::helpAt(row, topLeft, QPointF(x + width / 2, y)), expected[i]) << i;
        x += width + 3;
    }
    EXPECT_EQ(CullBadges::helpAt(row, topLeft, QPointF(x + 40, y)), "");
    EXPECT_EQ(CullBadges::help(K::similar), "One of a set of look-alike photos. " + sets);
    const QList<CullBadges::Badge> stack{{K::stack, "4", 4, false}};
    EXPECT_EQ(CullBadges::helpAt(stack, topLeft, topLeft + QPointF(2, 2)), "4 look-alike photos. Click to see them all.");
}

} // namespace
} // namespace lumivale::testing
