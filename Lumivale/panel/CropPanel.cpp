/*
 * Builds the crop panel once and afterwards keeps its widgets in step with the model, the edit
 * session and CropActions. User input leaves through the widgets' signals and the slider
 * callbacks: straighten and perspective values go straight to the recipe, the other geometry
 * fields and the buttons through CropActions. Change signals are mostly gathered by later_, and
 * refresh() writes the current state back into the widgets. The state of the Return key is kept
 * apart and updated directly on focus and typing changes, because a late update could finish the
 * crop while a number is being typed.
 */
#include "panel/CropPanel.h"

#include "controls/Icons.h"
#include "controls/SliderRow.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/CropGuide.h"
#include "model/EditSession.h"
#include "model/Settings.h"
#include "panel/CustomRatioRow.h"
#include "recipe/CropShape.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>

namespace lumivale {

namespace {

// Plain text format keeps Qt from reading characters such as "<" as markup.
QLabel* caption(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::captionFont());
    Theme::setTextColour(label, colour);
    return label;
}

// The button carries no text, so the tooltip is what names it for the user.
QToolButton* iconButton(const QString& symbol, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(Icons::symbol(symbol));
    button->setToolTip(help);
    return button;
}

// Keys of the picker rows: the tags, with an empty string for each divider.
QStringList shapeRows(const QStringList& presets, const QStringList& custom) {
    // With presets P and Q and one custom ratio C the rows are original, free, divider, P, Q,
    // divider, C, divider, custom…. Without C its divider goes too, so two dividers do not end up
    // side by side.
    QStringList rows{QStringLiteral("original"), QStringLiteral("free"), QString()};
    rows += presets;
    if (!custom.isEmpty()) {
        rows.append(QString());
        rows += custom;
    }
    rows.append(QString());
    rows.append(QStringLiteral("custom…"));
    return rows;
}

} // namespace

// The title and the shape row have to stay the first two layout items, because showRatioRow()
// inserts the custom ratio row at index 2.
CropPanel::CropPanel(AppModel& model, EditSession& session, QWidget* parent)
    : QWidget(parent), model_(model), session_(session), actions_(model, session), typed_(model) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Crop and straighten"), this);
    title->setFont(Theme::headlineFont());
    layout_->addWidget(title);

    auto* shapeRow = new QHBoxLayout;
    shapeRow->setSpacing(6);
    shapeRow->addWidget(new QLabel(QStringLiteral("Shape"), this));
    shape_ = new QComboBox(this);
    shape_->setObjectName(QStringLiteral("shape"));
    shapeRow->addWidget(shape_, 1);
    turn_ = iconButton(QStringLiteral("arrow.triangle.2.circlepath"),
                       QStringLiteral("Turn the crop on its side: 3 : 2 becomes 2 : 3 (X)"), this);
    shapeRow->addWidget(turn_);
    layout_->addLayout(shapeRow);
    // activated comes from a user's choice and not from setCurrentIndex(), so refreshing the box
    // does not choose a shape again.
    connect(shape_, &QComboBox::activated, this, [this](int index) {
        const QString key = shape_->itemData(index).toString();
        if (!key.isEmpty()) actions_.chooseAspect(key);
        // The box shows the picked row by itself, even "Custom…", which is no shape. Running
        // later_ at once avoids waiting for a change signal.
        later_.run();
    });
    connect(turn_, &QToolButton::clicked, this, [this] { actions_.turnCropOnSide(); });

    auto* guideRow = new QHBoxLayout;
    guideRow->setSpacing(6);
    guideRow->addWidget(new QLabel(QStringLiteral("Guides"), this));
    guides_ = new QComboBox(this);
    // Items follow the order of allCropGuides(), so a row's index is also the index into that
    // list, here and in refresh().
    for (CropGuide guide : allCropGuides()) guides_->addItem(rawValue(guide));
    guideRow->addWidget(guides_, 1);
    layout_->addLayout(guideRow);
    connect(guides_, &QComboBox::activated, this, [this](int index) {
        // An index outside the list falls back to thirds.
        session_.setCropGuide(allCropGuides().value(index, CropGuide::thirds));
    });

    // These make the getters and setters of the sliders that edit the recipe directly. The path is
    // captured by value because the callbacks outlive the constructor's locals.
    const auto valueOf = [this](RecipeKeyPath path) { return [this, path] { return model_.recipeValue(path); }; };
    const auto writeTo = [this](RecipeKeyPath path) { return [this, path](double v) { model_.setRecipeValue(v, path); }; };
    const RecipeKeyPath straighten{[](const EditRecipe& r) { return r.geometry.straighten; },
                                   [](EditRecipe& r, double v) { r.geometry.straighten = v; }};
    const RecipeKeyPath vertical{[](const EditRecipe& r) { return r.geometry.vertical; },
                                 [](EditRecipe& r, double v) { r.geometry.vertical = v; }};
    const RecipeKeyPath horizontal{[](const EditRecipe& r) { return r.geometry.horizontal; },
                                   [](EditRecipe& r, double v) { r.geometry.horizontal = v; }};
    // Gives a factory rather than a setter: addSlider() calls it whenever typing starts, so each
    // spell of typing gets its own setter.
    const auto typedTo = [](RecipeKeyPath path) {
        return [path] { return TypedValue::Set([path](EditRecipe& r, double v) { path.set(r, v); }); };
    };
    // The counterpart for fields that go through CropActions instead of the model. The member
    // pointer picks the field, so one pair of lambdas serves all four rows below.
    const auto refit = [this](double Geometry::*field) {
        return std::pair{std::function<double()>([this, field] { return actions_.geometryValue(field); }),
                         std::function<void(double)>([this, field](double v) { actions_.setGeometryValue(field, v); })};
    };
    addSlider(layout_, QStringLiteral("Straighten"), -45, 45, 1, QStringLiteral("°"), 0, valueOf(straighten),
              writeTo(straighten), false, typedTo(straighten));

    auto* perspective = new QLabel(QStringLiteral("Perspective"), this);
    QFont heading = Theme::bodyFont();
    heading.setWeight(QFont::DemiBold);
    perspective->setFont(heading);
    perspective->setContentsMargins(0, 4, 0, 0);
    layout_->addWidget(perspective);
    addSlider(layout_, QStringLiteral("Vertical"), -100, 100, 0, {}, 0, valueOf(vertical), writeTo(vertical), false,
              typedTo(vertical));
    addSlider(layout_, QStringLiteral("Horizontal"), -100, 100, 0, {}, 0, valueOf(horizontal), writeTo(horizontal),
              false, typedTo(horizontal));
    // Scale is a percentage with its neutral value at 100, the middle of 50 to 150; the other
    // three rest at 0 between -100 and 100.
    const struct {
        QString title;
        double Geometry::*field;
        double lo, hi, resetTo;
        QString unit;
    } refitted[] = {{QStringLiteral("Stretch"), &Geometry::stretch, -100, 100, 0, {}},
                    {QStringLiteral("Scale"), &Geometry::scale, 50, 150, 100, QStringLiteral("%")},
                    {QStringLiteral("X Offset"), &Geometry::offsetX, -100, 100, 0, {}},
                    {QStringLiteral("Y Offset"), &Geometry::offsetY, -100, 100, 0, {}}};
    for (const auto& row : refitted) {
        auto [get, set] = refit(row.field);
        // The field is copied into the lambda, since the table is gone once the constructor
        // returns. Passing true marks the row as needing an open source.
        addSlider(layout_, row.title, row.lo, row.hi, 0, row.unit, row.resetTo, get, set, true,
                  [this, field = row.field] { return actions_.typedGeometry(field); });
    }
    // Rows are looked up by their title. If "Scale" were renamed in the table alone, this would
    // find a null pointer and crash.
    sliders_.value(QStringLiteral("Scale"))
        ->setToolTip(QStringLiteral("Above 100 magnifies. Below 100 only does something once Stretch is set: it "
                                    "brings back what Stretch pushed out of the frame."));
    layout_->addWidget(caption(
        QStringLiteral("Vertical straightens leaning buildings. Stretch makes the picture taller or wider again after a "
                       "strong fix. Scale above 100 magnifies; below 100 it brings back what Stretch pushed out, and "
                       "does nothing without Stretch. The offsets slide the picture. The frame tightens so there are "
                       "no empty corners."),
        Theme::tertiaryText(), this));

    // Adds to a row and records the button in buttons_, where button() finds it by text.
    // Auto-default is off so that in a dialog Return does not press whichever of these buttons has
    // the focus.
    const auto addButton = [this](QLayout* row, const QString& text, const QString& symbol = {}) {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        if (!symbol.isEmpty()) button->setIcon(Icons::symbol(symbol));
        row->addWidget(button);
        buttons_.append(button);
        return button;
    };
    auto* turnRow = new QHBoxLayout;
    connect(addButton(turnRow, QStringLiteral("Turn left"), QStringLiteral("rotate.left")), &QPushButton::clicked, this,
            [this] { actions_.rotate(false); });
    connect(addButton(turnRow, QStringLiteral("Turn right"), QStringLiteral("rotate.right")), &QPushButton::clicked,
            this, [this] { actions_.rotate(true); });
    turnRow->addStretch(1);
    layout_->addLayout(turnRow);

    auto* mirrorRow = new QHBoxLayout;
    auto* mirror = iconButton(QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"),
                              QStringLiteral("Mirror left to right"), this);
    auto* flip = iconButton(QStringLiteral("arrow.up.and.down.righttriangle.up.righttriangle.down"),
                            QStringLiteral("Flip top to bottom"), this);
    mirror->setObjectName(QStringLiteral("mirror"));
    flip->setObjectName(QStringLiteral("flip"));
    connect(mirror, &QToolButton::clicked, this, [this] { actions_.flip(true); });
    connect(flip, &QToolButton::clicked, this, [this] { actions_.flip(false); });
    mirrorRow->addWidget(mirror);
    mirrorRow->addWidget(flip);
    level_ = addButton(mirrorRow, QStringLiteral("Level"));
    level_->setToolTip(QStringLiteral("Find the horizon and straighten to it"));
    upright_ = addButton(mirrorRow, QStringLiteral("Upright"));
    upright_->setToolTip(QStringLiteral("Make leaning buildings and walls stand straight: sets Vertical and Straighten "
                                        "from the photo's own upright lines"));
    connect(level_, &QPushButton::clicked, this, [this] { actions_.level(); });
    connect(upright_, &QPushButton::clicked, this, [this] { actions_.upright(); });
    mirrorRow->addStretch(1);
    layout_->addLayout(mirrorRow);

    levelCaption_ = caption(QStringLiteral("Nothing clear enough to straighten to in this photo."),
                            Theme::secondaryText(), this);
    layout_->addWidget(levelCaption_);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 4, 0, 0);
    reset_ = addButton(bottom, QStringLiteral("Reset crop"));
    bottom->addStretch(1);
    done_ = addButton(bottom, QStringLiteral("Done"));
    // A default button answers Return in a dialog only; elsewhere the shortcuts below do that
    // work.
    done_->setDefault(true);
    layout_->addLayout(bottom);
    layout_->addStretch(1);
    connect(reset_, &QPushButton::clicked, this, [this] { actions_.resetCrop(); });
    connect(done_, &QPushButton::clicked, this, [this] { actions_.finishCrop(); });
    // Qt tells the main Return key from the keypad's Enter, so each needs its own shortcut.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        // The shortcut answers anywhere in the window, not just inside the panel, which is why
        // doneKeyActive() looks at the focus of the whole application.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Asked again at the press, because the enabled state can lag: opening the custom
            // ratio row is reported by a signal that merely schedules.
            if (doneKeyActive()) actions_.finishCrop();
        });
        doneKeys_.append(shortcut);
    }

    const auto schedule = [this] { later_.schedule(); };
    connect(&model_, &AppModel::recipesChanged, this, schedule);
    connect(&model_, &AppModel::selectedIDChanged, this, schedule);
    // Updated directly, not through later_, so that a Return pressed right after typing starts
    // does not finish the crop.
    connect(&model_, &AppModel::typingInPanelChanged, this, [this] { updateDoneKey(); });
    connect(&model_.settings(), &Settings::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("cropCustomRatios")) later_.schedule();
    });
    connect(&session_, &EditSession::sourceChanged, this, schedule);
    connect(&session_, &EditSession::levelFailedChanged, this, schedule);
    connect(&session_, &EditSession::cropGuideChanged, this, schedule);
    connect(&actions_, &CropActions::changed, this, schedule);
    // The application object outlives the panel and reports focus moves from every window. The
    // connection is kept so that the destructor can cut it early.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] { updateDoneKey(); });
    refresh();
}

// Members are destroyed before QWidget deletes the remaining children. Rows left until then would
// report to typed_ and actions_ after those are gone, so they are deleted here; a deleted child
// leaves its parent's list and is not deleted twice.
CropPanel::~CropPanel() {
    // Deleting the children moves the focus: no longer news for this panel.
    disconnect(focusWatch_);
    // The rows report losing the keyboard (a slider's field commits) while what they report to still exists.
    delete ratioRow_.data();
    qDeleteAll(sliders_);
}

CustomRatioRow* CropPanel::ratioRow() const { return ratioRow_.data(); }

// Needs the exact text and gives null when nothing matches. Mirror and flip are not in this list;
// they carry object names instead.
QPushButton* CropPanel::button(const QString& text) const {
    for (QPushButton* b : buttons_)
        if (b->text() == text) return b;
    return nullptr;
}

// The title is the key for both the row and its getter, so it has to be unique in the panel: a
// second row of the same name would replace the first in both maps and the first would no longer
// be refreshed.
SliderRow* CropPanel::addSlider(QVBoxLayout* layout, const QString& title, double lo, double hi, int decimals,
                                const QString& unit, double resetTo, std::function<double()> get,
                                std::function<void(double)> set, bool needsSource,
                                std::function<TypedValue::Set()> typedSet) {
    auto* row = new SliderRow(SliderRow::Spec{title, lo, hi, decimals, unit, std::nullopt, resetTo}, this);
    row->onBegin = [this] { actions_.beginEdit(); };
    row->onChange = std::move(set);
    // Runs with true when the row's field gets the keyboard and with false when it loses it. The
    // model is told first, which updates the Done key through typingInPanelChanged; then typed_ is
    // given the row's taker and a fresh setter, or told that the typing ended.
    row->onFocus = [this, row, typedSet = std::move(typedSet)](bool typing) {
        model_.setTypingInPanel(typing);
        if (typing)
            typed_.began(row, row->typedTaker(), typedSet());
        else
            typed_.ended(row);
    };
    layout->addWidget(row);
    sliders_.insert(title, row);
    readers_.insert(title, std::move(get));
    if (needsSource) sourceSliders_.append(row);
    return row;
}

// Return finishes the crop just while the panel is visible and nobody is typing. The focus check
// also covers line edits outside the panel, whose Return belongs to them. With no focus widget the
// cast gives null, and the key stays active.
bool CropPanel::doneKeyActive() const {
    if (actions_.customRatioOpen() || model_.typingInPanel() || !isVisible()) return false;
    const QWidget* focus = QApplication::focusWidget();
    return !qobject_cast<const QLineEdit*>(focus);
}

void CropPanel::updateDoneKey() {
    const bool active = doneKeyActive();
    // An enabled shortcut takes the key press away from the focused widget, so it is disabled
    // rather than merely ignored.
    for (QShortcut* key : doneKeys_) key->setEnabled(active);
}

// The list is rebuilt just when the rows differ from those shown last; the selection is set on
// each call.
void CropPanel::fillShapes() {
    const QStringList rows = shapeRows(actions_.presetsShown(), actions_.customKeysShown());
    if (rows != shownKeys_) {
        const QSignalBlocker block(shape_);
        shape_->clear();
        for (const QString& key : rows) {
            if (key.isEmpty()) {
                // A divider takes up an index like any item but has no key, which is how the
                // activated handler knows to ignore it.
                shape_->insertSeparator(shape_->count());
                continue;
            }
            const QString text = key == QStringLiteral("custom…") ? QStringLiteral("Custom…") : CropShape::label(key);
            shape_->addItem(text, key);
        }
        shownKeys_ = rows;
    }
    const QSignalBlocker block(shape_);
    // A key without a row gives -1, which leaves the box without a selection.
    shape_->setCurrentIndex(shape_->findData(actions_.currentKey()));
}

// Brings the row in line with the open flag. When both already agree nothing is built or removed,
// so a half-typed ratio survives a refresh.
void CropPanel::showRatioRow() {
    if (actions_.customRatioOpen() && !ratioRow_) {
        ratioRow_ = new CustomRatioRow([this](bool focused) { actions_.noteRatioTyping(focused); },
                                       [this](const QString& key) { actions_.addCustomRatio(key); },
                                       [this] { actions_.setCustomRatioOpen(false); }, this);
        // Index 2 is right below the title and the shape row.
        layout_->insertWidget(2, ratioRow_);
        ratioRow_->show();
    } else if (!actions_.customRatioOpen() && ratioRow_) {
        CustomRatioRow* row = ratioRow_;
        // Cleared first, so that reopening before the deferred deletion builds a new row. Deletion
        // is put off because closing can start from the row's own callback, which may still be
        // running.
        ratioRow_ = nullptr;
        row->hide();
        row->deleteLater();
    }
    if (ratioRow_) ratioRow_->setAllowed(actions_.sourceOpen());
}

// Copies the current state into the widgets and can be called at any time. The ratio row comes
// before the Done key so that both reflect the same open flag.
void CropPanel::refresh() {
    const bool open = actions_.sourceOpen();
    fillShapes();
    shape_->setEnabled(open);
    turn_->setEnabled(open);
    showRatioRow();
    {
        // Blocked because setting the index is no choice of the user's.
        const QSignalBlocker block(guides_);
        guides_->setCurrentIndex(int(allCropGuides().indexOf(session_.cropGuide())));
    }
    // A row being typed in is skipped, or the refresh would overwrite the unfinished number.
    for (auto it = sliders_.constBegin(); it != sliders_.constEnd(); ++it)
        if (!it.value()->isTyping()) it.value()->setValue(readers_.value(it.key())());
    for (SliderRow* row : sourceSliders_) row->setEnabled(open);
    level_->setEnabled(actions_.canMeasure());
    upright_->setEnabled(actions_.canMeasure());
    levelCaption_->setVisible(session_.levelFailed());
    reset_->setEnabled(actions_.canReset());
    updateDoneKey();
}

// Closes the custom ratio row along with the panel, so it does not stand open at the next visit.
// later_ is run at once instead of leaving the change to a scheduled pass.
void CropPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    actions_.setCustomRatioOpen(false);
    later_.run();
}

} // namespace lumivale
