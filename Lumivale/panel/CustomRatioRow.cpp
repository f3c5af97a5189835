/*
 * Turns a width and a height typed by hand into a shape key, which Set, or Return in the second
 * field, passes to the owner. Each text change runs updateSet, so the button is enabled only while
 * the owner allows it and the two texts make a key. Focus changes in the fields reach the owner
 * through report; hiding or deleting the row takes back a true that still stands.
 */
#include "panel/CustomRatioRow.h"

#include "controls/Icons.h"
#include "controls/Theme.h"
#include "recipe/CropShape.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace lumivale {

CustomRatioRow::CustomRatioRow(std::function<void(bool)> onFocus, std::function<void(const QString&)> onSet,
                               std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), onFocus_(std::move(onFocus)), onSet_(std::move(onSet)), onCancel_(std::move(onCancel)) {
    setToolTip(QStringLiteral("Type the shape as width and height, for example 7 and 3"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    width_ = new QLineEdit(this);
    width_->setPlaceholderText(QStringLiteral("Width"));
    auto* colon = new QLabel(QStringLiteral(":"), this);
    Theme::setTextColour(colon, Theme::secondaryText());
    height_ = new QLineEdit(this);
    height_->setPlaceholderText(QStringLiteral("Height"));
    for (QLineEdit* field : {width_, height_}) {
        field->setMaximumWidth(64);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textChanged, this, [this] { updateSet(); });
    }
    set_ = new QPushButton(QStringLiteral("Set"), this);
    set_->setAutoDefault(false);
    cancel_ = new QToolButton(this);
    cancel_->setIcon(Icons::symbol(QStringLiteral("xmark"), Theme::secondaryText()));
    cancel_->setAutoRaise(true);
    cancel_->setToolTip(QStringLiteral("Cancel"));
    row->addWidget(width_);
    row->addWidget(colon);
    row->addWidget(height_);
    row->addWidget(set_);
    row->addWidget(cancel_);
    row->addStretch(1);

    connect(width_, &QLineEdit::returnPressed, this, [this] { height_->setFocus(Qt::OtherFocusReason); });
    connect(height_, &QLineEdit::returnPressed, this, [this] { set(); });
    connect(set_, &QPushButton::clicked, this, [this] { set(); });
    connect(cancel_, &QToolButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    updateSet();
}

// A row deleted while a field has the focus no longer gets its own hideEvent, so the last true is
// taken back here. Whatever onFocus_ captures must therefore outlive the row.
CustomRatioRow::~CustomRatioRow() {
    if (reported_.value_or(false) && onFocus_) onFocus_(false);
}

std::optional<QString> CustomRatioRow::key() const { return CropShape::customRatio(width_->text(), height_->text()); }

// Return in the height field comes here even while the button is disabled, so both conditions are
// tested again.
void CustomRatioRow::set() {
    if (!allowed_) return;
    if (const auto typed = key(); typed && onSet_) onSet_(*typed);
}

std::optional<CustomRatioRow::Field> CustomRatioRow::focused() const {
    if (width_->hasFocus()) return Field::width;
    if (height_->hasFocus()) return Field::height;
    return std::nullopt;
}

bool CustomRatioRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        // Moving from one field to the other passes through no focus: report once it has settled.
        QTimer::singleShot(0, this, [this] { report(); });
    return QWidget::eventFilter(watched, event);
}

void CustomRatioRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    width_->setFocus(Qt::OtherFocusReason);
    report();
}

void CustomRatioRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    reported_ = false;
    if (onFocus_) onFocus_(false);
}

// reported_ starts empty, so the first report goes out even when it is false; after that only a
// change does. A report queued by eventFilter that arrives once the row is hidden stops at the
// first line, because hideEvent has already sent false.
void CustomRatioRow::report() {
    if (!isVisible()) return;
    const bool typing = focused().has_value();
    if (reported_ == typing) return;
    reported_ = typing;
    if (onFocus_) onFocus_(typing);
}

void CustomRatioRow::setAllowed(bool allowed) {
    allowed_ = allowed;
    updateSet();
}

void CustomRatioRow::updateSet() { set_->setEnabled(allowed_ && key().has_value()); }

} // namespace lumivale
