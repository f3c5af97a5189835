/*
 * Pins down the plain rules behind the mask and info panels: menu order, symbols, quick fixes, the
 * controls of a kind, texts, slider groups, chip layout, info rows and keyword suggestions. The
 * tests call static functions on hand-built Mask and Photo values, so no model, session or panel
 * is needed, and the tests share no state. Most of them walk a table of inputs and expected
 * results. The widget tests of the masks tab lean on several of these rules, such as the menu
 * positions, the "+3" count and the controls a kind offers.
 */
#include "controls/FlowChips.h"
#include "controls/Theme.h"
#include "panel/InfoTab.h"
#include "panel/MaskKindTools.h"
#include "panel/MaskRow.h"
#include "panel/MaskSettingsPane.h"
#include "panel/MaskSliderGroups.h"
#include "panel/MasksTab.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace lumivale;

namespace {

// The group numbers decide where addKindItems puts dividers: one wherever the number changes.
// Twelve kinds in three groups therefore give 12 + 2 = 14 actions.
TEST(MaskRulesTest, KindMenuInThreeGroupsWithDividers) {
    QStringList titles;
    QList<int> groups;
    for (const auto& item : MasksTab::kindMenu()) {
        titles.append(item.title);
        groups.append(item.group);
    }
    EXPECT_EQ(titles, (QStringList{"Subject", "Sky", "Background", "People", "Face Skin", "Eyes", "Lips", "Teeth",
                                   "Brush", "Linear Gradient", "Radial Gradient", "Color Range"}));
    EXPECT_EQ(groups, (QList<int>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));

    QMenu menu;
    QStringList picked;
    MasksTab::addKindItems(&menu, [&](const QString& kind) { picked.append(kind); });
    const auto items = menu.actions();
    // Fatal on purpose, because the indexes below would run past a shorter list. Dividers take up
    // positions too: four kinds, divider at 4, four kinds at 5 to 8, divider at 9, four kinds at
    // 10 to 13. So 5 is Face Skin and 13 is Color Range, and the callback gets the kind's key, not
    // its title.
    ASSERT_EQ(items.size(), 14);
    EXPECT_TRUE(items[4]->isSeparator());
    EXPECT_TRUE(items[9]->isSeparator());
    items[5]->trigger();
    items[13]->trigger();
    EXPECT_EQ(picked, (QStringList{"skin", "color"}));
}

TEST(MaskRulesTest, KindSymbols) {
    // The last two rows cover the fallback. Kinds are matched by exact case, so "Sky" misses the
    // "sky" entry and gets the subject symbol, as the empty kind does.
    const std::pair<const char*, const char*> cases[] = {
        {"brush", "paintbrush.pointed"}, {"linear", "square.tophalf.filled"}, {"radial", "circle.dashed"},
        {"color", "eyedropper"}, {"sky", "cloud"}, {"people", "person.2"}, {"skin", "face.smiling"},
        {"eyes", "eye"}, {"lips", "mouth"}, {"teeth", "mouth"}, {"background", "person.crop.rectangle"},
        {"subject", "person.crop.square"}, {"Sky", "person.crop.square"}, {"", "person.crop.square"},
    };
    for (const auto& [kind, symbol] : cases) EXPECT_EQ(MasksTab::maskKindSymbol(Mask(kind)), symbol) << kind;
}

TEST(MaskRulesTest, QuickFixesSetTheirSlidersAndName) {
    QStringList names;
    for (const auto& fix : MasksTab::quickFixes()) names.append(fix.name);
    EXPECT_EQ(names, (QStringList{"Soften skin", "Brighten eyes", "Whiten teeth", "Richer lips", "Deeper sky",
                                  "Lift the subject", "Quiet the background"}));
    // Index 2 is "Whiten teeth" in the list above. The fix gives the mask its name and sets two
    // sliders; clarity stands for a slider the fix doesn't mention, which has to stay at 0.
    const Mask teeth = MasksTab::quickFixMask(MasksTab::quickFixes()[2]);
    EXPECT_EQ(teeth.kind, "teeth");
    EXPECT_EQ(teeth.name, "Whiten teeth");
    EXPECT_EQ(teeth.saturation, -55);
    EXPECT_EQ(teeth.exposure, 0.25);
    EXPECT_EQ(teeth.clarity, 0);
    EXPECT_EQ(teeth.amount, 100);
    EXPECT_FALSE(teeth.isUnplaced());
}

TEST(MaskRulesTest, ControlsOfEachKind) {
    using C = MaskKindTools::Control;
    // Six kinds share this list. The "unknown" row below gets the same list without refine, so a
    // kind that isn't recognised still has working basic controls.
    const QList<C> ai{C::feather, C::brighter, C::darker, C::refine, C::invert};
    const std::pair<const char*, QList<C>> cases[] = {
        {"color", {C::colorPrompt, C::range, C::feather, C::brighter, C::darker, C::refine, C::invert}},
        {"people", {C::who, C::foundHelp, C::feather, C::brighter, C::darker, C::refine, C::invert}},
        {"sky", {C::foundHelp, C::feather, C::brighter, C::darker, C::refine, C::invert}},
        {"brush", {C::brushSize, C::flow, C::brushButtons, C::autoEdge, C::paintHelp, C::feather, C::brighter,
                   C::darker, C::invert}},
        {"linear", {C::hint, C::brighter, C::darker, C::invert}},
        {"radial", {C::hint, C::feather, C::brighter, C::darker, C::invert}},
        {"subject", ai}, {"background", ai}, {"skin", ai}, {"eyes", ai}, {"lips", ai}, {"teeth", ai},
        {"unknown", {C::feather, C::brighter, C::darker, C::invert}},
    };
    for (const auto& [kind, controls] : cases) EXPECT_EQ(MaskKindTools::controls(kind), controls) << kind;

    // The people found, four at most, and the one a mask names.
    const struct {
        // No value and zero are separate inputs, yet both leave just "Everyone" when the mask
        // names nobody.
        std::optional<int> found;
        int chosen;
        QStringList expected;
    } people[] = {
        {std::nullopt, 0, {"Everyone=0"}},
        {0, 0, {"Everyone=0"}},
        {1, 0, {"Everyone=0", "Person 1=1"}},
        {2, 1, {"Everyone=0", "Person 1=1", "Person 2=2"}},
        {7, 0, {"Everyone=0", "Person 1=1", "Person 2=2", "Person 3=3", "Person 4=4"}},
        {1, 3, {"Everyone=0", "Person 1=1", "Person 2=2", "Person 3=3"}},
        {std::nullopt, 2, {"Everyone=0", "Person 1=1", "Person 2=2"}},
    };
    // The highest number offered is the larger of the found count, capped at four, and the chosen
    // person. With 7 found and nobody chosen the list ends at 4; with 1 found and person 3 chosen
    // it ends at 3, so the mask's own choice stays in the picker.
    for (const auto& c : people) {
        QStringList titles;
        for (const auto& [title, value] : MaskKindTools::personChoices(c.found, c.chosen))
            titles.append(title + "=" + QString::number(value));
        // Printing -1 for no value keeps that row apart from the row with zero found when a case
        // fails.
        EXPECT_EQ(titles, c.expected) << c.found.value_or(-1) << " " << c.chosen;
    }
}

TEST(MaskRulesTest, HintsAndPrompts) {
    Mask radial = Mask::blank("radial");
    EXPECT_EQ(MaskKindTools::gradientHint(radial),
              "Drag on the photo to draw it: press where it should start, let go where it should end.");
    // A negative y0 still counts as placed. Telling an undrawn shape by "y0 below zero" would
    // bring the drawing hint back here.
    radial.y0 = -3.9;
    EXPECT_EQ(MaskKindTools::gradientHint(radial),
              "Drag the handles on the photo to place it. The whole photo is shown while you do.");
    Mask color("color");
    EXPECT_EQ(MaskKindTools::colorPrompt(color), "Click the photo on the color you want.");
    // Two components aren't a full colour, so the prompt still asks for a first click. It changes
    // once three are there.
    color.sample = {0.1, 0.2};
    EXPECT_EQ(MaskKindTools::colorPrompt(color), "Click the photo on the color you want.");
    color.sample = {0.1, 0.2, 0.3};
    EXPECT_EQ(MaskKindTools::colorPrompt(color), "Click the photo to pick another color.");
}

TEST(MaskRulesTest, ShapeCountAndMarks) {
    Mask mask("sky");
    EXPECT_EQ(MaskRow::countText(mask), "");
    mask.intersect = {Mask("brush"), Mask("color")};
    EXPECT_EQ(MaskRow::countText(mask), "");
    // Added and subtracted shapes count, 2 + 1 = 3, while the intersect shapes set above don't. A
    // sum of zero gives an empty text, not "+0".
    mask.plus = {Mask("brush"), Mask("radial")};
    mask.minus = {Mask("linear")};
    EXPECT_EQ(MaskRow::countText(mask), "+3");

    using Role = MaskActions::Role;
    // No role means the mask itself, which heads the list of its shapes.
    const auto self = MaskSettingsPane::shapeMark(std::nullopt);
    EXPECT_EQ(self.symbol, "circle.fill");
    EXPECT_EQ(self.colour, Theme::secondaryText());
    const std::tuple<Role, const char*, QColor, const char*> cases[] = {
        {Role::plus, "plus.circle", Theme::success(), ""},
        {Role::minus, "minus.circle", Theme::destructive(), ""},
        {Role::intersect, "circle.circle", Theme::yellow(), "Only where: "},
    };
    for (const auto& [role, symbol, colour, prefix] : cases) {
        const auto mark = MaskSettingsPane::shapeMark(role);
        EXPECT_EQ(mark.symbol, symbol);
        EXPECT_EQ(mark.colour, colour);
        EXPECT_EQ(mark.prefix, prefix);
    }
}

TEST(MaskRulesTest, GroupsChangedAndReset) {
    using G = MaskSliderGroups::Group;
    const Mask fresh("sky");
    for (G g : MaskSliderGroups::groups()) EXPECT_FALSE(MaskSliderGroups::changed(g, fresh));
    // Index 4 is "Deeper sky". It sets a slider in each group, which makes it a handy start for
    // the reset check further down.
    const Mask deeper = MasksTab::quickFixMask(MasksTab::quickFixes()[4]);
    for (G g : MaskSliderGroups::groups()) EXPECT_TRUE(MaskSliderGroups::changed(g, deeper));
    Mask dehaze("sky");
    dehaze.dehaze = 5;
    dehaze.amount = 40; // Amount belongs to no group
    EXPECT_FALSE(MaskSliderGroups::changed(G::light, dehaze));
    EXPECT_FALSE(MaskSliderGroups::changed(G::color, dehaze));
    EXPECT_TRUE(MaskSliderGroups::changed(G::effects, dehaze));

    // Shadows is set on top of the fix so that the reset has two light sliders to clear.
    // Saturation 18 and dehaze 15 come from the fix and must survive, as they belong to the other
    // groups.
    Mask all = deeper;
    all.shadows = 12;
    MaskSliderGroups::reset(G::light, all);
    EXPECT_EQ(all.exposure, 0);
    EXPECT_EQ(all.shadows, 0);
    EXPECT_EQ(all.saturation, 18);
    EXPECT_EQ(all.dehaze, 15);

    // Open states are saved under this key, so changing a group's title or the prefix would lose
    // what users have stored.
    EXPECT_EQ(MaskSliderGroups::openKey(G::effects), "maskGroup.Effects");
    int sliders = 0;
    for (G g : MaskSliderGroups::groups()) sliders += int(MaskSliderGroups::sliders(g).size());
    EXPECT_EQ(sliders, 14);
    const auto exposure = MaskSliderGroups::sliders(G::light)[0];
    EXPECT_EQ(exposure.lo, -4);
    EXPECT_EQ(exposure.decimals, 2);
    EXPECT_EQ(MaskSliderGroups::sliders(G::effects)[2].lo, 0); // Dehaze has no negative side
}

TEST(MaskRulesTest, ChipColumns) {
    // The numbers follow from a 6 wide gap and a 70 wide minimum column. At 300, four columns fit
    // and get (300 - 3 * 6) / 4 = 70.5. At 146, two get exactly 70; at 145.9 the second no longer
    // fits and one column takes the full width. Below 70 there is still one column, as wide as the
    // space.
    const std::tuple<double, int, double> cases[] = {
        {200, 2, 97}, {300, 4, 70.5}, {146, 2, 70}, {145.9, 1, 145.9}, {40, 1, 40}, {70, 1, 70},
    };
    for (const auto& [width, count, column] : cases) {
        const auto grid = FlowChips::columns(width);
        EXPECT_EQ(grid.count, count) << width;
        EXPECT_DOUBLE_EQ(grid.width, column) << width;
    }
}

TEST(MaskRulesTest, InfoRowsLeaveOutWhatIsMissing) {
    Photo bare;
    bare.fileName = "a.jpg";
    bare.folder = "/home/ann/Pictures/2024";
    bare.fileSize = 2'400'000;
    // The locale and the home folder are passed in, so the results don't depend on the machine
    // running the test.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QStringList labels;
    const auto rows = InfoTab::infoRows(bare, std::nullopt, us, "/home/ann");
    for (const auto& row : rows) labels.append(row.label);
    EXPECT_EQ(labels, (QStringList{"File", "On disk", "Folder"}));
    EXPECT_EQ(rows[2].value, "~/Pictures/2024");
    // This home is a prefix of the folder's text but not one of its parent folders. The shortening
    // has to match whole path parts, or the value would become "~n/Pictures/2024".
    EXPECT_EQ(InfoTab::infoRows(bare, std::nullopt, us, "/home/an")[2].value, "/home/ann/Pictures/2024");

    Photo full = bare;
    full.captureDate = QDateTime(QDate(2024, 5, 17), QTime(14, 5));
    full.camera = "X-T5";
    full.lens = "XF 35mm";
    full.pixelWidth = 6000;
    full.pixelHeight = 4000;
    const QString summary = "ISO 400    36mm    f/5.6    1/3";
    const auto rowsUS = InfoTab::infoRows(full, summary, us, "/home/ann");
    // The three rows from before plus date, camera, lens, exposure and pixel size make eight. The
    // runs of four spaces in the summary become middle dots.
    ASSERT_EQ(rowsUS.size(), 8);
    EXPECT_EQ(rowsUS[1].label, "Taken");
    // Just the start is compared, which leaves the form of the time open.
    EXPECT_TRUE(rowsUS[1].value.startsWith("May 17, 2024")) << rowsUS[1].value.toStdString();
    EXPECT_EQ(rowsUS[4].value, "ISO 400 \u00B7 36mm \u00B7 f/5.6 \u00B7 1/3");
    EXPECT_EQ(rowsUS[5].value, "6000 \u00D7 4000  (24.0 MP)");
    EXPECT_EQ(rowsUS[6].value, "2.4 MB");

    // German: the date and the byte count follow the locale, the megapixels and exposure do not.
    const QLocale de(QLocale::German, QLocale::Germany);
    // Twelve pixels round to 0.0 megapixels. The point stays a point here, although German number
    // formatting would write "0,0".
    full.pixelWidth = 4;
    full.pixelHeight = 3;
    const auto rowsDE = InfoTab::infoRows(full, summary, de, "/home/ann");
    EXPECT_TRUE(rowsDE[1].value.startsWith("17.05.2024")) << rowsDE[1].value.toStdString();
    EXPECT_EQ(rowsDE[4].value, "ISO 400 \u00B7 36mm \u00B7 f/5.6 \u00B7 1/3");
    EXPECT_EQ(rowsDE[5].value, "4 \u00D7 3  (0.0 MP)");
    EXPECT_EQ(rowsDE[6].value, "2,4 MB");
}

TEST(MaskRulesTest, SuggestionsLeaveOutThePhotosOwnAndStopAtTwelve) {
    QStringList counts;
    for (int i = 0; i < 20; ++i) counts.append("k" + QString::number(i));
    Photo photo;
    // Entries are trimmed, the blank one is ignored, and k40 has no effect because it isn't among
    // the candidates.
    photo.keywords = " k1,k3 , ,k40";
    const QStringList suggested = InfoTab::suggestions(counts, photo);
    // The photo's own keywords go first and the limit is applied afterwards. Without k1 and k3 the
    // twelve are k0, k2 and k4 to k13; cutting to twelve before filtering would leave ten.
    ASSERT_EQ(suggested.size(), 12);
    EXPECT_EQ(suggested.first(), "k0");
    EXPECT_EQ(suggested[1], "k2");
    EXPECT_EQ(suggested.last(), "k13");
    photo.keywords = counts.join(",");
    EXPECT_TRUE(InfoTab::suggestions(counts, photo).isEmpty());
}

} // namespace
