/*
 * Lays out the selected mask's controls in one column and ties them to MaskActions or to the
 * EditSession. Which rows and tools exist is settled in the constructor from the mask and the
 * shape being placed; buildKey() sums up that structure, so a changed key calls for a new pane and
 * an equal one for showMask(). Mask edits go out through callbacks that carry an ID, and values
 * come back through showMask() or, for the overlay, through the session's change signals.
 */
#include "panel/MaskSettingsPane.h"

#include "controls/Icons.h"
#include "controls/MarkedSlider.h"
#include "controls/SliderRow.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/EditSession.h"
#include "panel/MaskKindTools.h"
#include "panel/MaskNameField.h"
#include "panel/MaskSliderGroups.h"
#include "panel/MasksTab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace lumivale {

using Role = MaskActions::Role;

// No role means the mask itself. Role::intersect leaves the switch and is answered by the last
// return, the one mark with a text prefix.
MaskSettingsPane::ShapeMark MaskSettingsPane::shapeMark(std::optional<Role> role) {
    if (!role) return {QStringLiteral("circle.fill"), Theme::secondaryText(), QString()};
    switch (*role) {
    case Role::plus: return {QStringLiteral("plus.circle"), Theme::success(), QString()};
    case Role::minus: return {QStringLiteral("minus.circle"), Theme::destructive(), QString()};
    case Role::intersect: break;
    }
    return {QStringLiteral("circle.circle"), Theme::yellow(), QStringLiteral("Only where: ")};
}

QString MaskSettingsPane::overlayLabel(Renderer::MaskOverlayStyle style) {
    switch (style) {
    case Renderer::MaskOverlayStyle::red: return QStringLiteral("Red");
    case Renderer::MaskOverlayStyle::green: return QStringLiteral("Green");
    case Renderer::MaskOverlayStyle::blue: return QStringLiteral("Blue");
    case Renderer::MaskOverlayStyle::white: return QStringLiteral("White");
    case Renderer::MaskOverlayStyle::blackAndWhite: break;
    }
    return QStringLiteral("White on black");
}

// The bars are added for empty lists too, so a shape's role shows in the key: after the first
// three parts, an added shape s of kind k gives |, s, k, |, | and a subtracted one gives |, |, s,
// k, |. Names and slider values are left out, as they can be shown without a rebuild.
QString MaskSettingsPane::buildKey(const Mask& selected, const std::optional<QString>& placingShapeID) {
    const Mask target = MaskActions::target(selected, placingShapeID);
    QStringList parts{selected.id, target.id, target.kind};
    for (const auto* list : {&selected.plus, &selected.minus, &selected.intersect}) {
        parts.append(QStringLiteral("|"));
        for (const Mask& shape : *list) parts << shape.id << shape.kind;
    }
    return parts.join(u'\n');
}

MaskSettingsPane::MaskSettingsPane(MaskActions& actions, Settings& settings, const Mask& selected, QWidget* parent)
    : QWidget(parent), actions_(actions), id_(selected.id) {
    EditSession& session = actions_.session();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 0, 0);
    column->setSpacing(8);

    name_ = new MaskNameField(this);
    // These callbacks hold the actions object itself instead of the pane, so the field can still
    // call them while the pane is being destroyed.
    name_->onFocus = [&actions = actions_](bool on) { actions.noteTyping(on); };
    name_->onCommit = [&actions = actions_](const QString& id, const QString& name) { actions.renameMask(id, name); };
    name_->setMask(selected.id, selected.name, selected.title());
    column->addWidget(name_);

    auto* overlay = new QHBoxLayout;
    overlay->setSpacing(8);
    show_ = new QCheckBox(QStringLiteral("Show"), this);
    show_->setFont(Theme::calloutFont());
    show_->setToolTip(QStringLiteral("Show where this mask applies, over the photo"));
    // toggled also fires when code changes the box, which is why showOverlay() blocks its signals;
    // the picker's activated fires only for a user's choice.
    connect(show_, &QCheckBox::toggled, this, [&session](bool on) { session.setShowMaskOverlay(on); });
    style_ = new QComboBox(this);
    style_->setFont(Theme::calloutFont());
    style_->setToolTip(QStringLiteral(
        "The overlay's color: pick one that stands out from the photo. White on black shows exactly what's "
        "selected, handy for checking edges and stray patches. O steps through them."));
    for (const auto style : Renderer::allMaskOverlayStyles) style_->addItem(overlayLabel(style), int(style));
    connect(style_, &QComboBox::activated, this, [this, &session](int index) {
        session.setMaskOverlay(Renderer::MaskOverlayStyle(style_->itemData(index).toInt()));
    });
    overlay->addWidget(show_);
    overlay->addStretch(1);
    overlay->addWidget(style_);
    column->addLayout(overlay);

    addShapesBlock(column, selected);

    // The tools are built for the target's kind, which can differ from the selected mask's while a
    // shape is being placed.
    tools_ = new MaskKindTools(actions_, MaskActions::target(selected, session.placingShapeID()), this);
    column->addWidget(tools_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    Theme::setTextColour(divider, Theme::tertiaryText());
    column->addSpacing(2);
    column->addWidget(divider);
    column->addSpacing(2);

    amount_ = new SliderRow({QStringLiteral("Amount"), 0, 100, 0, QString(), std::nullopt, 100.0}, this);
    amount_->setObjectName(QStringLiteral("Amount"));
    const QString id = id_;
    amount_->onBegin = [this, id] { actions_.beginMaskChange(id); };
    amount_->onChange = [this, id](double value) { actions_.write(id, &Mask::amount, value); };
    // Gaining the keyboard hands over a taker for the typed value; losing it passes an empty one,
    // so the row is not asked for a taker then.
    amount_->onFocus = [&actions = actions_, row = amount_, id](bool on) {
        actions.noteSliderTyping(on, row, on ? row->typedTaker() : TypedValue::Take(), id, &Mask::amount);
    };
    column->addWidget(amount_);

    groups_ = new MaskSliderGroups(actions_, settings, selected, this);
    column->addWidget(groups_);

    connect(&session, &EditSession::showMaskOverlayChanged, this, [this] { showOverlay(); });
    connect(&session, &EditSession::maskOverlayChanged, this, [this] { showOverlay(); });
    showMask(selected);
}

MaskSettingsPane::~MaskSettingsPane() {
    // The name field goes while the pane is whole: a name being typed is committed through it.
    delete name_;
}

// Adds one row for the mask and one for each shape, then the three menus. A mask without shapes
// gets no rows, since there is nothing to choose between.
void MaskSettingsPane::addShapesBlock(QLayout* column, const Mask& selected) {
    const auto placing = actions_.session().placingShapeID();
    const QString maskID = selected.id;
    auto addRow = [&](const Mask& shape, std::optional<Role> role) {
        const bool self = !role;
        // With no shape being placed the mask's own row is lit; otherwise it is the row whose ID
        // is being placed.
        const bool current = self ? !placing : placing == shape.id;
        auto* row = new QFrame(this);
        row->setObjectName(QStringLiteral("shapeRow"));
        if (current) {
            QColor fill = Theme::accent();
            fill.setAlphaF(0.18f);
            // HexArgb keeps the alpha in the colour's name; the default format would drop it and
            // paint the row opaque.
            row->setStyleSheet(QStringLiteral("QFrame#shapeRow { background: %1; border-radius: 4px; }")
                                   .arg(fill.name(QColor::HexArgb)));
        }
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 3, 6, 3);
        line->setSpacing(6);
        const ShapeMark mark = shapeMark(role);
        auto* button = new QToolButton(row);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(Icons::symbol(mark.symbol, mark.colour));
        button->setIconSize({14, 14});
        button->setFont(Theme::captionFont());
        button->setText(mark.prefix + shape.title());
        button->setCheckable(true);
        button->setChecked(current);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        // The mask's own row places no shape, which is the state in which that row is lit.
        const std::optional<QString> place = self ? std::nullopt : std::optional<QString>(shape.id);
        connect(button, &QToolButton::clicked, this, [this, place] { actions_.placeShape(place); });
        line->addWidget(button);
        line->addStretch(1);
        shapeButtons_.append(button);
        if (!self) {
            auto* remove = new QToolButton(row);
            remove->setAutoRaise(true);
            remove->setIcon(Icons::symbol(QStringLiteral("xmark"), Theme::secondaryText()));
            remove->setIconSize({10, 10});
            remove->setToolTip(QStringLiteral("Remove this shape"));
            const QString shapeID = shape.id;
            connect(remove, &QToolButton::clicked, this, [this, maskID, shapeID] { actions_.removeShape(maskID, shapeID); });
            line->addWidget(remove);
            removeButtons_.append(remove);
        }
        shapeRows_.append(row);
        column->addWidget(row);
    };
    if (!selected.plus.empty() || !selected.minus.empty() || !selected.intersect.empty()) {
        addRow(selected, std::nullopt);
        for (const Mask& shape : selected.plus) addRow(shape, Role::plus);
        for (const Mask& shape : selected.minus) addRow(shape, Role::minus);
        for (const Mask& shape : selected.intersect) addRow(shape, Role::intersect);
    }

    auto* adds = new QHBoxLayout;
    adds->setSpacing(6);
    // addShapeMenu() finds a button by int(role), so this order has to match the order of the Role
    // values.
    const QList<std::pair<QString, Role>> menus{
        {QStringLiteral("Add"), Role::plus}, {QStringLiteral("Subtract"), Role::minus}, {QStringLiteral("Only where"), Role::intersect}};
    for (const auto& [title, role] : menus) {
        auto* button = new QToolButton(this);
        button->setText(title);
        button->setPopupMode(QToolButton::InstantPopup);
        if (role == Role::intersect)
            button->setToolTip(QStringLiteral("Limits the mask to where it overlaps another shape: the sky, but only inside a gradient"));
        auto* menu = new QMenu(button);
        // C++17 does not let a lambda capture a structured binding, so the role is copied to a
        // plain variable.
        const Role chosen = role;
        MasksTab::addKindItems(menu, [this, maskID, chosen](const QString& kind) { actions_.addShape(maskID, kind, chosen); });
        button->setMenu(menu);
        adds->addWidget(button);
        addMenus_.append(button);
    }
    adds->addStretch(1);
    // QLayout has no addLayout(), so the caller must pass a QVBoxLayout, as the constructor does;
    // the cast does not check it.
    static_cast<QVBoxLayout*>(column)->addLayout(adds);
}

QToolButton* MaskSettingsPane::addShapeMenu(Role role) const { return addMenus_.value(int(role)); }

// Amount counts while it is typed in or dragged; the tools and the groups answer for themselves.
// The name field is not part of this: it leaves its own text alone during a session.
bool MaskSettingsPane::inUse() const {
    return amount_->isTyping() || amount_->slider()->dragging() || tools_->inUse() || groups_->inUse();
}

void MaskSettingsPane::showOverlay() {
    const EditSession& session = actions_.session();
    // Without the blockers, setChecked() would send the session's own value back to it as if the
    // user had clicked.
    const QSignalBlocker quiet(show_), quietStyle(style_);
    show_->setChecked(session.showMaskOverlay());
    style_->setCurrentIndex(style_->findData(int(session.maskOverlay())));
    style_->setVisible(session.showMaskOverlay());
}

void MaskSettingsPane::showMask(const Mask& selected) {
    name_->setMask(selected.id, selected.name, selected.title());
    showOverlay();
    {
        const QSignalBlocker quiet(amount_);
        amount_->setValue(selected.amount);
    }
    // While a shape is being placed the tools need its values, not the selected mask's, so the
    // target is looked up again on each call.
    tools_->showMask(MaskActions::target(selected, actions_.session().placingShapeID()));
    groups_->showMask(selected);
}

} // namespace lumivale
