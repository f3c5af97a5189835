/*
 * Lays out the shortcut help as a fixed-size dialog with a scrolling two-column list. The rows
 * start as one table written with Mac key glyphs; sections() makes a copy with the keys named for
 * this desktop and keeps it for later calls. The constructor goes through that copy twice, first
 * to measure the key column and then to build the labels, so the width fits the text really shown.
 */
#include "app/ShortcutsSheet.h"

#include "controls/DesktopKeys.h"
#include "controls/Theme.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace lumivale {

namespace {

// The rows as written with the Mac's key glyphs; sections() names them for this desktop.
const std::vector<ShortcutSection>& glyphSections() {
    // Each row is a key text and its description. The key text goes through desktopKeys before it
    // is shown, so new rows should use the same glyphs. Descriptions do not go through it.
    static const std::vector<ShortcutSection> table = {
        {"Getting around",
         {{"E or D or Return", "Edit the selected photo"},
          {"G or Esc", "Back to the library"},
          {"← →", "Previous / next photo"},
          {"Tab", "Hide or show the side panel"},
          {"C (library)", "Compare the selected photos"},
          {"⌘O", "Open a folder"}}},
        {"Tools",
         {{"C or R", "Crop and straighten"},
          {"X (in Crop)", "Turn the crop on its side: 3 : 2 becomes 2 : 3"},
          {"H or Q", "Heal spots"},
          {"I", "Info and keywords"},
          {"Y", "Before and after, side by side"},
          {"O", "In Masks: the overlay in red, green, blue, white, white on black, or none"},
          {"⌘'", "Make a virtual copy"},
          {"⇧⌘I", "Import from a card"},
          {"W", "Pick the white balance from the photo"},
          {"V", "Black and white on or off"},
          {"M", "Masks"},
          {"R  L (in Masks)", "New radial / linear mask"},
          {"B or \\", "Before / after"},
          {"⌘Z  ⇧⌘Z", "Undo / redo"},
          {"⇧⌘R", "Reset all edits"}}},
        {"Zoom",
         {{"Z or double-click", "100% / fit"},
          {"⌘=  ⌘−  ⌘0", "Zoom in / out / fit"},
          {"Pinch or ⌘-scroll", "Zoom"},
          {"Scroll or drag", "Move around when zoomed"}}},
        {"Rating",
         {{"1 – 5,  0", "Stars / no stars"},
          {"P  X  U", "Pick / reject / unflag (in the crop tool X turns the crop instead)"},
          {"6 – 9", "Red, yellow, green, blue label"},
          {"⌘A", "Select all (library)"}}},
        {"Finishing",
         {{"⇧⌘C  ⇧⌘V", "Copy / paste settings"},
          {"⌥⌘V", "Paste only the settings you choose (Photo › Sync Settings… does the same across a selection)"},
          {"⌫", "Delete the selected photos (asks first; the files go to the Trash)"},
          {"T", "Hide or show the thumbnails under the photo"},
          {"J", "Show what is blown out (red) or pure black (blue)"},
          {"[  ]", "Smaller or larger mask brush"},
          {"⌥ drag a Light slider", "See what that slider is clipping while you move it"},
          {"Click a slider's number", "Type a value; then ↑ ↓ nudge it (⇧ for bigger steps)"},
          {"Hold a section's eye", "See the photo without that section"},
          {"⌘U", "Auto: Light and Vibrance from the photo (works on every selected photo)"},
          {"⇧ double-click a name", "Auto for just that slider"},
          {"⌘E", "Export"},
          {"⇧⌘S", "Share an album"}}},
    };
    return table;
}

// Half of what the fixed sheet leaves for a row.
constexpr int keyColumnLimit = 200;

} // namespace


// The table is built by a lambda that runs on the first call only, so the returned reference stays
// valid and the same for as long as the program runs.
const std::vector<ShortcutSection>& ShortcutsSheet::sections() {
    static const std::vector<ShortcutSection> table = [] {
        // A copy, since the glyph table is const and stays as written.
        std::vector<ShortcutSection> sections = glyphSections();
        for (ShortcutSection& section : sections) {
            for (ShortcutRow& row : section.rows) {
                row.keys = desktopKeys(row.keys);
                // Descriptions are shown as typed but for this one phrase: "nudge it (⇧ for bigger
                // steps)" becomes "(Shift for bigger steps)". The match is on the exact text, so a
                // reworded row, or another glyph in a description, needs its own replacement here.
                row.description.replace(QStringLiteral("(⇧ for"), QStringLiteral("(Shift for"));
            }
        }
        return sections;
    }();
    return table;
}

ShortcutsSheet::ShortcutsSheet(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Keyboard shortcuts"));
    // The margins of 22 on each side leave 460 - 44 = 416 pixels for the list and its scroll bar.
    // keyColumnLimit is chosen against this width, so change the two together.
    setFixedSize(460, 560);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);

    auto* title = new QLabel(tr("Keyboard shortcuts"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(Theme::titleFont());
    layout->addWidget(title);

    // The key column is as wide as its longest entry, up to half the list; a longer entry wraps.
    const QFontMetrics keyMetrics(Theme::monospacedCalloutFont());
    // Measured with the font the key labels get below; a different font there would make this
    // width wrong.
    int keyWidth = 0;
    for (const ShortcutSection& section : sections())
        for (const ShortcutRow& row : section.rows) keyWidth = std::max(keyWidth, keyMetrics.horizontalAdvance(row.keys));
    // Two spare pixels are added before the cap: a longest entry of 150 gives a column of 152,
    // while one of 260 gives 200 and wraps.
    keyWidth = std::min(keyWidth + 2, keyColumnLimit);

    auto* list = new QWidget;
    auto* stack = new QVBoxLayout(list);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    for (const ShortcutSection& section : sections()) {
        auto* block = new QVBoxLayout;
        block->setSpacing(5);
        auto* heading = new QLabel(section.title);
        heading->setTextFormat(Qt::PlainText);
        heading->setFont(Theme::headlineFont());
        block->addWidget(heading);
        for (const ShortcutRow& row : section.rows) {
            auto* line = new QHBoxLayout;
            auto* keys = new QLabel(row.keys);
            keys->setTextFormat(Qt::PlainText);
            keys->setFont(Theme::monospacedCalloutFont());
            // The same fixed width in every row is what lines the descriptions up, since each row
            // is a layout of its own.
            keys->setFixedWidth(keyWidth);
            keys->setWordWrap(true);
            keys->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            auto* description = new QLabel(row.description);
            description->setTextFormat(Qt::PlainText);
            description->setFont(Theme::calloutFont());
            description->setWordWrap(true);
            Theme::setTextColour(description, Theme::secondaryText());
            // Top alignment keeps the keys level with the first line of a description that wraps.
            line->addWidget(keys, 0, Qt::AlignTop);
            line->addWidget(description, 1);
            block->addLayout(line);
        }
        stack->addLayout(block);
    }
    // Takes up any spare height, so the sections stay together at the top instead of spreading
    // out.
    stack->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    // Lets the list follow the width of the viewport, which is what makes the descriptions wrap.
    // With that, no sideways scrolling is needed and the horizontal bar can stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An always visible bar keeps the width for the text constant and shows that the list goes on
    // below.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* done = new QPushButton(tr("Done"));
    // As the default button it answers Return; Escape closes the sheet through QDialog itself.
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    layout->addLayout(buttons);
}

} // namespace lumivale
