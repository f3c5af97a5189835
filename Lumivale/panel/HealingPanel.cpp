/*
 * Builds the healing controls and keeps them in step with the model and the session. Sliders and
 * buttons write through HealActions, except the brush size, which goes straight to the session.
 * Change signals come back through later_ to refresh, which reads the values again and sets the
 * controls. Whether Return and Enter finish healing is worked out apart from that, from the typing
 * flag, the panel's visibility and the widget with the focus.
 */
#include "panel/HealingPanel.h"

#include "controls/SliderRow.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/EditSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace lumivale {

HealingPanel::HealingPanel(AppModel& model, EditSession& session, QWidget* parent)
    : QWidget(parent), model_(model), session_(session), actions_(model, session), typed_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Heal"), this);
    title->setFont(Theme::headlineFont());
    layout->addWidget(title);
    auto* help = new QLabel(QStringLiteral("Click a spot to remove it. Drag the dashed circle to choose where the "
                                           "replacement texture comes from."),
                            this);
    help->setWordWrap(true);
    help->setFont(Theme::calloutFont());
    Theme::setTextColour(help, Theme::secondaryText());
    layout->addWidget(help);

    // spotField: which of the selected spot's values the row shows (none of them for the brush Size).
    const auto slider = [&](const QString& name, double lo, double hi, int decimals, std::optional<double> resetTo,
                            std::optional<std::optional<HealActions::Field>> spotField = std::nullopt) {
        auto* row = new SliderRow(SliderRow::Spec{name, lo, hi, decimals, {}, std::nullopt, resetTo}, this);
        row->onFocus = [this, row, spotField](bool typing) {
            model_.setTypingInPanel(typing);
            // Only rows that show a value of a spot take part in typed_. The brush Size has no
            // spotField, so for it even the start of typing takes the else branch.
            if (typing && spotField)
                typed_.began(row, row->typedTaker(), actions_.typedSpotValue(*spotField));
            else
                typed_.ended(row);
        };
        layout->addWidget(row);
        return row;
    };
    size_ = slider(QStringLiteral("Size"), 0.3, 6.0, 1, std::nullopt);
    size_->onChange = [this](double v) { session_.setBrushSize(v); };
    // The outer optional is filled and the inner one empty: this row belongs to the selected spot,
    // but its value is not one of the HealActions fields. A plain std::nullopt would make it count
    // as a brush row like Size.
    spotSize_ = slider(QStringLiteral("Selected spot size"), 0.3, 6.0, 1, std::nullopt,
                       std::make_optional(std::optional<HealActions::Field>()));
    spotSize_->onBegin = [this] { actions_.beginEdit(); };
    spotSize_->onChange = [this](double v) {
        // The selection is read again at each change instead of being captured, so a change that
        // arrives with no spot selected does nothing.
        if (const auto index = actions_.selected()) actions_.setSelectedSpotSize(*index, v);
    };
    // The selected spot's rows keep their room while no spot is selected, so selecting a spot on the photo
    // moves no control of the panel under the pointer.
    const auto keepRoom = [](QWidget* w) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    };
    keepRoom(spotSize_);
    feather_ = slider(QStringLiteral("Feather"), 0, 100, 0, 30, std::make_optional(std::optional(HealActions::Field::feather)));
    feather_->onBegin = [this] { actions_.beginHealEdit(); };
    feather_->onChange = [this](double v) { actions_.setHealValue(HealActions::Field::feather, v); };
    opacity_ = slider(QStringLiteral("Opacity"), 0, 100, 0, 100, std::make_optional(std::optional(HealActions::Field::opacity)));
    opacity_->onBegin = [this] { actions_.beginHealEdit(); };
    opacity_->onChange = [this](double v) { actions_.setHealValue(HealActions::Field::opacity, v); };

    clone_ = new QCheckBox(QStringLiteral("Clone: copy the source exactly"), this);
    clone_->setFont(Theme::calloutFont());
    clone_->setToolTip(QStringLiteral("Heal blends the source into its new surroundings. Clone copies it as it is: "
                                      "better along edges and patterns."));
    // It listens to clicked, not toggled: refresh calls setChecked, which emits toggled but not
    // clicked, so showing the model's state never writes it back.
    connect(clone_, &QCheckBox::clicked, this, [this](bool on) {
        if (const auto index = actions_.selected()) actions_.setSpotClones(*index, on);
        later_.run();
    });
    keepRoom(clone_);
    layout->addWidget(clone_);

    auto* removeRow = new QHBoxLayout;
    removeSelected_ = new QPushButton(QStringLiteral("Remove selected"), this);
    removeAll_ = new QPushButton(QStringLiteral("Remove all"), this);
    for (QPushButton* b : {removeSelected_, removeAll_}) {
        b->setAutoDefault(false);
        removeRow->addWidget(b);
    }
    removeRow->addStretch(1);
    layout->addLayout(removeRow);
    // These need no test for a selection here, since refresh enables each button only while its
    // action can run.
    connect(removeSelected_, &QPushButton::clicked, this, [this] { actions_.removeSelectedSpot(); });
    connect(removeAll_, &QPushButton::clicked, this, [this] { actions_.removeAllSpots(); });

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 4, 0, 0);
    count_ = new QLabel(this);
    count_->setFont(Theme::calloutFont());
    Theme::setTextColour(count_, Theme::secondaryText());
    bottom->addWidget(count_);
    bottom->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    done_->setDefault(true);
    bottom->addWidget(done_);
    layout->addLayout(bottom);
    layout->addStretch(1);
    connect(done_, &QPushButton::clicked, this, [this] { actions_.finishHealing(); });
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        // The window context lets the keys work wherever the focus is in the window, which is why
        // doneKeyActive has to rule out text fields.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Asked again on activation, because the enabled state is only as fresh as the last
            // updateDoneKey.
            if (doneKeyActive()) actions_.finishHealing();
        });
        doneKeys_.append(shortcut);
    }

    const auto schedule = [this] { later_.schedule(); };
    connect(&model_, &AppModel::recipesChanged, this, schedule);
    connect(&model_, &AppModel::selectedIDChanged, this, schedule);
    connect(&model_, &AppModel::typingInPanelChanged, this, [this] { updateDoneKey(); });
    connect(&session_, &EditSession::selectedSpotChanged, this, schedule);
    connect(&session_, &EditSession::brushSizeChanged, this, schedule);
    connect(&session_, &EditSession::healFeatherChanged, this, schedule);
    connect(&session_, &EditSession::healOpacityChanged, this, schedule);
    // The connection is kept because qApp outlives the panel and the destructor has to cut it
    // before any child goes.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] { updateDoneKey(); });
    // Comes last, since refresh touches every control made above.
    refresh();
}

// Left to QWidget, the sliders would be deleted only after actions_ and typed_ are gone, yet their
// callbacks use both. Deleting a row also takes it out of its parent's children, so none is
// deleted twice.
HealingPanel::~HealingPanel() {
    // Deleting the children moves the focus: no longer news for this panel.
    disconnect(focusWatch_);
    // The sliders report losing the keyboard (a field commits) while what they report to still exists.
    for (SliderRow* row : {size_, spotSize_, feather_, opacity_}) delete row;
}

// Two tests keep Return for text entry: the model's flag covers fields that report their typing,
// and the cast covers a focused QLineEdit anywhere in the application, reported or not. With no
// focused widget the cast gives null and the keys stay active.
bool HealingPanel::doneKeyActive() const {
    if (model_.typingInPanel() || !isVisible()) return false;
    return !qobject_cast<const QLineEdit*>(QApplication::focusWidget());
}

// A disabled shortcut does not take the key press, so Return then reaches the field being typed
// in.
void HealingPanel::updateDoneKey() {
    const bool active = doneKeyActive();
    for (QShortcut* key : doneKeys_) key->setEnabled(active);
}

void HealingPanel::refresh() {
    const auto selected = actions_.selected();
    const auto show = [](SliderRow* row, double value) {
        // A row being typed in keeps its text; otherwise a refresh caused by some other change
        // would overwrite a half-typed number.
        if (!row->isTyping()) row->setValue(value);
    };
    show(size_, session_.brushSize());
    spotSize_->setVisible(selected.has_value());
    // With no spot selected the row is hidden and keeps its old value, as there is no index to ask
    // with.
    if (selected) show(spotSize_, actions_.selectedSpotSize(*selected));
    show(feather_, actions_.healValue(HealActions::Field::feather));
    show(opacity_, actions_.healValue(HealActions::Field::opacity));
    clone_->setVisible(selected.has_value());
    // The && stops before selected is dereferenced when it is empty, so the hidden box is simply
    // unchecked.
    clone_->setChecked(selected && actions_.spotClones(*selected));
    removeSelected_->setEnabled(actions_.canRemoveSelected());
    removeAll_->setEnabled(actions_.canRemoveAll());
    count_->setText(HealActions::countText(actions_.spotCount()));
    updateDoneKey();
}

} // namespace lumivale
