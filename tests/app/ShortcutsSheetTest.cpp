/*
 * Follows the shortcut texts from Mac glyphs to the screen: first the translation by desktopKeys,
 * then the static table of sections, then the dialog that shows its rows. The table already holds
 * desktop names, so the dialog tests look labels up by the table's own text.
 */
#include "app/ShortcutsSheet.h"
#include "controls/DesktopKeys.h"
#include "controls/Theme.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace lumivale;

TEST(ShortcutsSheet, KeyGlyphsReadAsThisDesktopNamesThem) {
    struct Case {
        QString mac, desktop;
    } cases[] = {
        {"⌘O", "Ctrl+O"},
        {"⇧⌘I", "Ctrl+Shift+I"},
        {"⌥⌘V", "Ctrl+Alt+V"},
        {"⌘Z  ⇧⌘Z", "Ctrl+Z  Ctrl+Shift+Z"},
        {"⌘=  ⌘−  ⌘0", "Ctrl+=  Ctrl+−  Ctrl+0"},
        {"Pinch or ⌘-scroll", "Pinch or Ctrl+scroll"},
        {"⌥ drag a Light slider", "Alt+drag a Light slider"},
        {"⇧ double-click a name", "Shift+double-click a name"},
        {"⌫", "Delete"},
        {"B or \\", "B or \\"},
        {"1 – 5,  0", "1 – 5,  0"},
        {"← →", "← →"},
    };
    // Modifier order changes as well as the names: "⇧⌘I" has Shift first but gives "Ctrl+Shift+I".
    // The hyphen in "⌘-scroll" and the space in "⌥ drag" become the plus sign, while the double
    // space between alternatives stays.
    for (const Case& c : cases) EXPECT_EQ(desktopKeys(c.mac), c.desktop) << c.mac.toStdString();
}

TEST(ShortcutsSheet, FiveSectionsInOrderWithEveryRow) {
    const auto& sections = ShortcutsSheet::sections();
    const std::vector<std::pair<QString, size_t>> expected = {
        {"Getting around", 6}, {"Tools", 15}, {"Zoom", 4}, {"Rating", 4}, {"Finishing", 13}};
    ASSERT_EQ(sections.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sections[i].title, expected[i].first);
        EXPECT_EQ(sections[i].rows.size(), expected[i].second) << sections[i].title.toStdString();
    }
    // Rows are picked by position, so adding or moving a row means updating these indexes along
    // with the counts above.
    EXPECT_EQ(sections[0].rows[0].keys, "E or D or Return");
    EXPECT_EQ(sections[1].rows[7].keys, "Ctrl+Shift+I");
    EXPECT_EQ(sections[1].rows[7].description, "Import from a card");
    EXPECT_EQ(sections[1].rows[12].keys, "B or \\");
    EXPECT_EQ(sections[3].rows[1].description, "Pick / reject / unflag (in the crop tool X turns the crop instead)");
    EXPECT_EQ(sections[4].rows[2].keys, "Delete");
    EXPECT_EQ(sections[4].rows[7].description, "Type a value; then ↑ ↓ nudge it (Shift for bigger steps)");
    EXPECT_EQ(sections[4].rows[12].keys, "Ctrl+Shift+S");
}

TEST(ShortcutsSheet, FixedSizeWithPlainTextRowsAndDoneCloses) {
    ShortcutsSheet sheet;
    EXPECT_EQ(sheet.size(), QSize(460, 560));
    EXPECT_EQ(sheet.minimumSize(), sheet.maximumSize());
    int rows = 0;
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        if (label->text() == "Ctrl+Shift+R") ++rows;
    }
    // Exactly one, so a row that is missing or built twice fails.
    EXPECT_EQ(rows, 1);
    // open() returns at once, unlike exec(), which would block here until the sheet closed.
    sheet.open();
    QMetaObject::invokeMethod(&sheet, [&] { sheet.accept(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
}

// Every key text shows whole: on one line in a column as wide as the longest, or wrapped within it.
TEST(ShortcutsSheet, EveryKeyTextFitsItsColumn) {
    ShortcutsSheet sheet;
    // Labels get their real sizes only once the sheet is shown and laid out.
    sheet.show();
    QCoreApplication::processEvents();
    int checked = 0;
    for (const ShortcutSection& section : ShortcutsSheet::sections()) {
        for (const ShortcutRow& row : section.rows) {
            for (QLabel* label : sheet.findChildren<QLabel*>()) {
                // The font check keeps out a label in another font that happens to have the same
                // text.
                if (label->text() != row.keys || label->font() != Theme::monospacedCalloutFont()) continue;
                ++checked;
                // Measures the text wrapped at the label's width with ample height. Two lines of
                // 15 need a label 30 high; a word too long to break comes out wider than the label
                // and fails the width check.
                const QRect needs = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000),
                                                                      Qt::TextWordWrap, row.keys);
                EXPECT_LE(needs.width(), label->contentsRect().width()) << row.keys.toStdString();
                EXPECT_LE(needs.height(), label->contentsRect().height()) << row.keys.toStdString();
            }
        }
    }
    // The table has 6 + 15 + 4 + 4 + 13 = 42 rows, so this fails if the text or font match stops
    // finding labels.
    EXPECT_GE(checked, 40);
}
