/*
 * Shows the edit tools and panel tabs as a column of icon buttons and keeps each one's highlight
 * and dot in step with the edit session. The constructor builds one button per entry of buttons()
 * and wires its click to the controller, which either toggles a tool or opens a tab. A click
 * changes nothing in the rail itself: refresh() has to run afterwards to read the session and the
 * recipe marks and pass them to the buttons. The parts are tied together by position, so the entry
 * order in buttons() is shared by the constructor and refresh().
 */
#include "edit/ToolRail.h"

#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/EditController.h"
#include "model/EditSession.h"

#include <QPainter>
#include <QVBoxLayout>

namespace lumivale {

namespace {

// One 34-point button: the symbol, a soft square while lit, a dot while in use.
class RailButton : public QAbstractButton {
public:
    RailButton(const QString& symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol) {
        setFixedSize(34, 34);
        // Without a focus policy, neither a click nor the Tab key moves keyboard focus here.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setState(bool lit, bool dot) {
        // refresh() calls this for the whole rail, so a button whose state is the same schedules
        // no repaint.
        if (lit == lit_ && dot == dot_) return;
        lit_ = lit;
        dot_ = dot;
        update();
    }
    bool lit() const { return lit_; }
    bool dot() const { return dot_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (lit_) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::selectedFill());
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // An 18-point symbol with 8 points on each side fills the 34-point button: 8 + 18 + 8.
        const QRectF symbol(8, 8, 18, 18);
        Icons::draw(p, symbol_, lit_ ? Theme::text() : Theme::secondaryText(), symbol);
        if (dot_) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::accent());
            // The dot is 5 points wide with its centre 3 points in from the symbol's top right
            // corner: right 26 and top 8 give a centre at (23, 11).
            p.drawEllipse(QRectF(symbol.right() - 3 - 2.5, symbol.top() + 3 - 2.5, 5, 5));
        }
    }

private:
    QString symbol_;
    bool lit_ = false;
    bool dot_ = false;
};

} // namespace

// A new or moved entry also needs the tabs array and the index tests in the constructor changed,
// and the lit and dots arrays in refresh().
const QList<ToolRail::Button>& ToolRail::buttons() {
    static const QList<Button> list = {
        {QStringLiteral("edit"), QStringLiteral("slider.horizontal.3"), QStringLiteral("Edit: light, color, detail and effects")},
        {QStringLiteral("crop"), QStringLiteral("crop"), QStringLiteral("Crop and straighten (C)")},
        {QStringLiteral("heal"), QStringLiteral("bandage"), QStringLiteral("Heal spots (H)")},
        {QStringLiteral("masks"), QStringLiteral("circle.dashed"),
         QStringLiteral("Masks (M). Here R adds a radial mask and L a linear one.")},
        {QStringLiteral("presets"), QStringLiteral("wand.and.stars"), QStringLiteral("Presets")},
        {QStringLiteral("history"), QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Versions and history")},
        {QStringLiteral("info"), QStringLiteral("info.circle"), QStringLiteral("Info and keywords (I)")},
    };
    return list;
}

bool ToolRail::isTabActive(PanelTab tab, PanelTab shown, bool cropping, bool healing) {
    return !cropping && !healing && tab == shown;
}

QString ToolRail::accessibleLabel(const QString& help, bool inUse) {
    return inUse ? help + QStringLiteral(", in use") : help;
}

ToolRail::ToolRail(EditController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setFixedWidth(railWidth);
    // Qt no longer clears the background before painting, so paintEvent must fill the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 12, 6, 12);
    column->setSpacing(6);
    // Entries 1 and 2 only hold the places of crop and heal, whose clicks toggle a tool and never
    // read this array.
    const PanelTab tabs[] = {PanelTab::edit, PanelTab::edit, PanelTab::edit, PanelTab::masks,
                             PanelTab::presets, PanelTab::history, PanelTab::info};
    for (int i = 0; i < int(buttons().size()); ++i) {
        const Button& b = buttons()[i];
        auto* button = new RailButton(b.symbol, this);
        button->setObjectName(b.name);
        button->setToolTip(b.help);
        buttons_.append(button);
        if (i == 1) connect(button, &QAbstractButton::clicked, this, [this] { controller_.toggleCrop(); });
        else if (i == 2) connect(button, &QAbstractButton::clicked, this, [this] { controller_.toggleHeal(); });
        else connect(button, &QAbstractButton::clicked, this, [this, tab = tabs[i]] { controller_.openTab(tab); });
        // The stretch takes up the spare height, which pushes the last button to the bottom.
        if (i == 6) column->addStretch(1);
        column->addWidget(button, 0, Qt::AlignHCenter);
        if (i == 3) {
            // The divider between the tools and the rest.
            auto* line = new QWidget(this);
            line->setFixedSize(24, 1);
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            palette.setColor(QPalette::Window, QColor::fromRgbF(1, 1, 1, 0.15f));
            line->setPalette(palette);
            column->addSpacing(4);
            column->addWidget(line, 0, Qt::AlignHCenter);
            column->addSpacing(4);
        }
    }
    // Runs once the list is full, as it also sets the buttons' first accessible names.
    refresh();
}

QAbstractButton* ToolRail::button(const QString& name) const {
    for (QAbstractButton* b : buttons_)
        if (b->objectName() == name) return b;
    return nullptr;
}

void ToolRail::refresh() {
    const EditSession& s = controller_.session();
    const AppModel& model = controller_.model();
    const EditRules::RailMarks marks = EditRules::railMarks(model.currentRecipe(), model.selectedPhoto());
    auto tabLit = [&](PanelTab tab) { return isTabActive(tab, s.panelTab(), s.cropping(), s.healing()); };
    const bool lit[] = {tabLit(PanelTab::edit), s.cropping(), s.healing(), tabLit(PanelTab::masks),
                        tabLit(PanelTab::presets), tabLit(PanelTab::history), tabLit(PanelTab::info)};
    // Presets has no mark, so its dot stays off.
    const bool dots[] = {marks.edit, marks.crop, marks.heal, marks.masks, false, marks.history, marks.info};
    for (int i = 0; i < int(buttons_.size()); ++i) {
        // The cast holds because the constructor appends nothing but RailButton objects to
        // buttons_.
        static_cast<RailButton*>(buttons_[i])->setState(lit[i], dots[i]);
        buttons_[i]->setAccessibleName(accessibleLabel(buttons()[i].help, dots[i]));
    }
}

void ToolRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0.1f, 0.1f, 0.1f));
}

} // namespace lumivale
