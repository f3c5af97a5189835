// The library screen's rules as tables: the column rule, the window's title and subtitle, the Order
// wording, the toolbar's help texts and the arrow keys' next photo.
#include "browser/GridLayout.h"
#include "browser/LibraryScreen.h"
#include "browser/LibraryToolbar.h"

#include <gtest/gtest.h>

namespace lumivale {
namespace {

// The available width is the room inside the grid's padding, and the width is what each column
// ends up with.
struct ColumnCase {
    double available;
    double thumbSize;
    int count;
    double width;
};

// With gaps of 12, as many columns as fit at the thumbnail size are taken and then share the room.
// For 968 at 190, four need 796 and five need 998, so four remain, each (968 - 3 * 12) / 4 = 233
// wide. Two columns need 2 * 190 + 12 = 392, which is why 391 falls back to one. That single
// column stops at 1.6 * 190 = 304.
TEST(GridColumns, FollowTheThumbnailSizeWithinTheWidth) {
    const ColumnCase cases[] = {
        {968, 190, 4, 233},  // five would need 998
        {968, 120, 7, 128},
        {391, 190, 1, 304},  // one column, capped at 1.6 times the size
        {250, 190, 1, 250},  // one column as wide as the room
        {100, 190, 1, 100},  // not even one fits: still one
        {392, 190, 2, 190},  // exactly two
        {3000, 120, 22, 124.9091},
    };
    for (const ColumnCase& c : cases) {
        const GridLayout::Columns columns = GridLayout::columns(c.available, c.thumbSize);
        EXPECT_EQ(columns.count, c.count) << c.available << " at " << c.thumbSize;
        EXPECT_NEAR(columns.width, c.width, 0.001) << c.available << " at " << c.thumbSize;
    }
}

TEST(GridColumns, CellsLieInsideTheirColumnsAndHitTestingFindsThem) {
    // 1000 wide: 968 inside the padding, four columns of 233.
    const GridLayout grid(1000, 190, 10, 14);
    // Ten photos in four columns make rows of 4, 4 and 2.
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_DOUBLE_EQ(grid.cellRect(0).left(), 16);
    EXPECT_DOUBLE_EQ(grid.cellRect(1).left(), 16 + 233 + 12);
    EXPECT_DOUBLE_EQ(grid.boxRect(0).height(), 233 * 2.0 / 3.0);
    // Index 4 opens the second row, one cell height and one gap of 12 below the top padding of 16.
    EXPECT_DOUBLE_EQ(grid.cellRect(4).top(), 16 + grid.cellHeight() + 12);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(grid.indexAt(grid.cellRect(i).center().x(), grid.cellRect(i).center().y()), i);
    EXPECT_EQ(grid.indexAt(8, 30), -1);                                           // the padding
    EXPECT_EQ(grid.indexAt(16 + 233 + 6, 30), -1);                                 // the gap between columns
    // The third row holds only cells 8 and 9. Its fourth column would be index 11, which has no
    // photo, so the hit must give -1 and not an index past the list.
    EXPECT_EQ(grid.indexAt(grid.cellRect(3).center().x(), grid.cellRect(8).center().y()), -1); // past the last
    // Padding above and below makes 32, and three rows have two gaps between them.
    EXPECT_DOUBLE_EQ(grid.contentHeight(), 32 + 3 * grid.cellHeight() + 2 * 12);
}

// The 44 pixels left over by the cap are split evenly, so the cell starts at 16 + 22 = 38.
TEST(GridColumns, CappedColumnsStayCentred) {
    const GridLayout grid(380, 190, 3, 14); // one column of 304 in 348
    EXPECT_EQ(grid.columns().count, 1);
    EXPECT_DOUBLE_EQ(grid.cellRect(0).left(), 16 + (348 - 304) / 2.0);
}

TEST(GridColumns, TheBandOfABigGridCostsOnlyItsRows) {
    const GridLayout grid(1000, 190, 100000, 14);
    // The range is half open and starts at the beginning of a row. Image boxes of about 155 and
    // gaps of 12 make rows at least 167 apart, so a band 900 tall touches no more than seven of
    // them, or 28 cells.
    const auto [first, end] = grid.cellsIn(50000, 50900);
    EXPECT_GT(first, 0);
    EXPECT_LE(end - first, 4 * 7); // a screen of rows, not the list
    EXPECT_EQ(first % 4, 0);
    // Without photos the range is empty: both ends are equal, so a loop over it does nothing.
    const auto [none, noneEnd] = GridLayout(1000, 190, 0, 14).cellsIn(0, 900);
    EXPECT_EQ(none, noneEnd);
}

// The noun follows the total and not the visible count, hence "0 of 1 photo". When everything is
// visible one number is enough, and an empty library gets no subtitle.
TEST(LibraryTitle, SubtitleCountsVisibleOfAll) {
    EXPECT_EQ(LibraryScreen::subtitle(0, 0), "");
    EXPECT_EQ(LibraryScreen::subtitle(240, 240), "240 photos");
    EXPECT_EQ(LibraryScreen::subtitle(1, 1), "1 photo");
    EXPECT_EQ(LibraryScreen::subtitle(0, 1), "0 of 1 photo");
    EXPECT_EQ(LibraryScreen::subtitle(12, 240), "12 of 240 photos");
    EXPECT_EQ(LibraryScreen::subtitle(0, 240), "0 of 240 photos");
    EXPECT_EQ(LibraryScreen::subtitle(12000, 100000), "12000 of 100000 photos"); // no grouping
}

// The product name needs both a count of zero and the last argument true; with either missing, the
// given name stays. The window title adds the dash only when there is a subtitle to follow it.
TEST(LibraryTitle, TheProductNameOnlyForAnEmptyLibrary) {
    EXPECT_EQ(LibraryScreen::title("Trip", 0, true), "Lumivale");
    EXPECT_EQ(LibraryScreen::title("Trip", 5, true), "Trip");
    EXPECT_EQ(LibraryScreen::title("Trip", 0, false), "Trip");
    EXPECT_EQ(LibraryScreen::windowTitle("Lumivale", ""), "Lumivale");
    EXPECT_EQ(LibraryScreen::windowTitle("Trip", "3 photos"), "Trip \u2014 3 photos");
}

TEST(LibraryTitle, EmptyStateNamesTheScope) {
    EXPECT_EQ(LibraryScreen::emptyTitle(LibraryScope::folder("/p")), "No photos in this folder");
    EXPECT_EQ(LibraryScreen::emptyTitle(LibraryScope::collection("x")), "Nothing in this collection yet");
    EXPECT_EQ(LibraryScreen::emptyTitle(LibraryScope::all()), "Open a folder of photos");
}

// The first of the pair is the ascending order. Sort keys that are times speak of age, so
// ascending reads "Oldest first"; name and rating keep the general words.
TEST(LibraryToolbarRules, OrderEntriesFollowTheSortKey) {
    using P = std::pair<QString, QString>;
    EXPECT_EQ(LibraryToolbar::orderOptions(SortKey::captured), P("Oldest first", "Newest first"));
    EXPECT_EQ(LibraryToolbar::orderOptions(SortKey::added), P("Oldest first", "Newest first"));
    EXPECT_EQ(LibraryToolbar::orderOptions(SortKey::name), P("Ascending", "Descending"));
    EXPECT_EQ(LibraryToolbar::orderOptions(SortKey::rating), P("Ascending", "Descending"));
}

TEST(LibraryToolbarRules, HelpTextsNameTheirKeys) {
    QHash<QString, QString> help;
    // Both item lists go into one table by label, so an item may move between them without
    // breaking this test. A label that is gone yields an empty text and fails its comparison.
    for (const auto& item : LibraryToolbar::navigationItems() + LibraryToolbar::actionItems()) help.insert(item.label, item.help);
    EXPECT_EQ(help.value("Sidebar"), "Show or hide folders and collections");
    EXPECT_EQ(help.value("Open Folder"), "Open a folder of photos (Ctrl+O). It's added to the folders on the left.");
    EXPECT_EQ(help.value("Export"), "Export the selected photos (Ctrl+E)");
    EXPECT_EQ(help.value("Share Album"), "Share the selected photos as an online album (Ctrl+Shift+S)");
    EXPECT_EQ(help.value("Shared Albums"), "See every album you've shared: copy a link again or take one down (Ctrl+Shift+L)");
    EXPECT_EQ(help.value("Edit"), "Edit the selected photo (Return)");
}

// Only the id is set, since stepping finds the focused photo by its id.
Photo photo(const QString& id) {
    Photo p;
    p.id = id;
    return p;
}

// Steps are held at the ends and do not wrap as they do on the compare screen. Without a usable
// focus the count starts from index 0, so Right gives index 1, and Left is held at 0. A list of
// one keeps returning its photo, and an empty list returns none.
TEST(LibraryKeys, ArrowsStepAndStopAtTheEnds) {
    const QList<Photo> three = {photo("a"), photo("b"), photo("c")};
    struct Case {
        QList<Photo> list;
        std::optional<QString> focused;
        int step;
        std::optional<QString> next;
    };
    const Case cases[] = {
        {three, "a", -1, "a"},            // Left on the first stays
        {three, "c", +1, "c"},            // Right on the last stays
        {three, "b", +1, "c"},
        {three, "b", -1, "a"},
        {three, std::nullopt, -1, "a"},   // nothing focused: Left takes the first
        {three, std::nullopt, +1, "b"},   // and Right the second
        {three, "gone", +1, "b"},         // a focus outside the list counts as the first
        {{photo("a")}, std::nullopt, +1, "a"},
        {{}, "a", +1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LibraryScreen::focusStep(c.list, c.focused, c.step), c.next)
            << c.focused.value_or("none").toStdString() << " " << c.step;
}

} // namespace
} // namespace lumivale
