/*
 * Keeps one number, value_, in step across a read-out, a text field, a slider and a reset button.
 * Typing, arrow keys and reset call onBegin and then write, which updates the widgets and ends
 * with onChange. The slider reports through its own callbacks, and setValue takes the owner's
 * value without reporting it back. beginTyping swaps the read-out for the field and endTyping
 * swaps them back, both guarded by typing_. eventFilter turns mouse and key events on the child
 * widgets into these calls.
 */
#include "controls/SliderRow.h"

#include "controls/MarkedSlider.h"
#include "controls/ResetButton.h"
#include "controls/SliderMath.h"
#include "controls/Theme.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace lumivale {

namespace {

// The colour dot before a mixer row's title.
class Dot : public QWidget {
public:
    Dot(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawEllipse(QRectF(0, 0, 8, 8));
    }

private:
    QColor colour_;
};

} // namespace

SliderRow::SliderRow(Spec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    if (spec_.dot) header->addWidget(new Dot(*spec_.dot, this));
    title_ = new QLabel(spec_.title, this);
    title_->setFont(Theme::calloutFont());
    // The title and the empty space after it are one target for the double-click.
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    title_->installEventFilter(this);
    header->addWidget(title_, 1);
    readout_ = new QLabel(this);
    readout_->setFont(Theme::calloutFont());
    readout_->setMinimumWidth(44);
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    readout_->setToolTip(readoutHelp());
    readout_->setCursor(Qt::IBeamCursor);
    readout_->installEventFilter(this);
    header->addWidget(readout_);
    field_ = new QLineEdit(this);
    field_->setFont(Theme::calloutFont());
    field_->setFrame(false);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setFixedWidth(52);
    field_->setTextMargins(3, 0, 3, 0);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,31); border-radius: 4px; }"));
    field_->hide();
    field_->installEventFilter(this);
    header->addWidget(field_);
    // A row without a default gets no button; reset_ then stays null, which showValue has to
    // check.
    if (spec_.resetTo) {
        reset_ = new ResetButton(spec_.title, this);
        connect(reset_, &QAbstractButton::clicked, this, [this] { resetToDefault(); });
        header->addWidget(reset_);
    }
    column->addLayout(header);
    slider_ = new MarkedSlider(this);
    slider_->setRange(spec_.lo, spec_.hi);
    slider_->setMark(spec_.resetTo);
    // The owner's callbacks are looked up when the slider calls, not here, so they can be set or
    // replaced after the row is built.
    slider_->onBegin = [this] {
        if (onBegin) onBegin();
    };
    slider_->onDrag = [this](bool on) {
        if (onDrag) onDrag(on);
    };
    // Updates the row's own number and read-out only; the owner hears of a value through onChange
    // below.
    slider_->onFollow = [this](double v) {
        value_ = v;
        showValue();
    };
    slider_->onChange = [this](double v) {
        value_ = v;
        showValue();
        if (onChange) onChange(v);
    };
    column->addWidget(slider_);
    showValue();
}

SliderRow::~SliderRow() {
    // The slider outlives this row's callbacks: its drag ends while they still exist.
    slider_->endDrag();
    // A row destroyed while typing gives the keyboard back, without committing.
    if (typing_) {
        typing_ = false;
        if (onFocus) onFocus(false);
    }
}

void SliderRow::setValue(double value) {
    if (slider_->dragging()) return;
    slider_->setValue(value);
    if (value_ == value) return;
    value_ = value;
    // While the field is open this refreshes the hidden read-out and leaves the typed text alone.
    showValue();
}

QString SliderRow::readoutText() const {
    return SliderMath::readout(value_, spec_.lo, spec_.hi, spec_.decimals, spec_.unit);
}

QString SliderRow::readoutHelp() {
    return QStringLiteral("Click to type a value. Then ↑ and ↓ nudge it; Shift for bigger steps.");
}

void SliderRow::showValue() {
    readout_->setText(readoutText());
    // Compared exactly, not as displayed: with a default of 0 and two decimals, 0.004 reads as
    // 0.00 but still leaves the reset button enabled. A row without a default never counts as
    // being at it.
    const bool atDefault = spec_.resetTo && value_ == *spec_.resetTo;
    const QColor colour = atDefault ? Theme::secondaryText() : Theme::text();
    Theme::setTextColour(title_, colour);
    Theme::setTextColour(readout_, colour);
    if (reset_) reset_->setChanged(!atDefault);
}

void SliderRow::beginTyping() {
    if (typing_) return;
    field_->setText(SliderMath::typedText(value_, spec_.decimals));
    typing_ = true;
    readout_->hide();
    field_->show();
    field_->setFocus(Qt::MouseFocusReason);
    field_->selectAll();
    if (onFocus) onFocus(true);
}

std::optional<double> SliderRow::typedValue() const {
    return SliderMath::committed(field_->text(), spec_.lo, spec_.hi);
}

// The pointer is guarded because the owner may keep the call longer than the row lives. The number
// is read before typing ends, and onChange is not called. A second call gives none, as the row is
// no longer typing.
std::function<std::optional<double>()> SliderRow::typedTaker() {
    return [row = QPointer<SliderRow>(this)]() -> std::optional<double> {
        if (!row || !row->isTyping()) return std::nullopt;
        const auto value = row->typedValue();
        row->cancelTyping();
        return value;
    };
}

void SliderRow::commitTyped() {
    const auto v = typedValue();
    // Unreadable text and an unchanged number stop here, before onBegin, so neither takes an undo
    // checkpoint. The comparison is with the clamped number: typing 150 at the top of 0...100
    // changes nothing.
    if (!v || *v == value_) return;
    if (onBegin) onBegin();
    write(*v);
}

void SliderRow::submit() {
    if (!typing_) return;
    commitTyped();
    endTyping();
}

void SliderRow::cancelTyping() { endTyping(); }

void SliderRow::endTyping() {
    if (!typing_) return;
    // Cleared before the field is hidden, because hiding a focused field can send it a FocusOut,
    // and eventFilter commits on that while typing_ is set. Escape relies on this order to drop
    // the text. The early return above also keeps onFocus(false) to one call per typing session.
    typing_ = false;
    field_->hide();
    readout_->show();
    showValue();
    if (onFocus) onFocus(false);
}

void SliderRow::nudge(int direction, bool shift) {
    // The typed number goes in first so that the step starts from it: with 0...100 and no
    // decimals, typing 40 and pressing Up gives 41, or 50 with Shift. The clamp stops a step from
    // 98 with Shift at 100.
    commitTyped();
    if (onBegin) onBegin();
    const double step = SliderMath::nudgeStep(spec_.decimals, spec_.lo, spec_.hi) * (shift ? 10 : 1);
    write(SliderMath::clamp(value_ + direction * step, spec_.lo, spec_.hi));
    // The field is rewritten so that the next key press or commit reads the stepped number, not
    // the old text.
    if (typing_) field_->setText(SliderMath::typedText(value_, spec_.decimals));
}

void SliderRow::resetToDefault() {
    if (!spec_.resetTo || *spec_.resetTo == value_) return;
    if (onBegin) onBegin();
    write(*spec_.resetTo);
}

void SliderRow::titleDoubleClick(bool shift) {
    // Without an onAuto callback, Shift makes no difference and the double-click resets.
    if (onAuto && shift) {
        onAuto();
        return;
    }
    resetToDefault();
}

void SliderRow::write(double value) {
    value_ = value;
    slider_->setValue(value);
    showValue();
    // Called last, so an owner that reads value() or the read-out from its callback finds the new
    // number.
    if (onChange) onChange(value);
}

bool SliderRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == title_ && event->type() == QEvent::MouseButtonDblClick) {
        titleDoubleClick(static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier);
        return true;
    }
    if (watched == readout_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        beginTyping();
        return true;
    }
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // The field's keys are its own while it types, not the window's shortcuts.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up ||
                key == Qt::Key_Down) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                submit();
                return true;
            case Qt::Key_Escape:
                cancelTyping();
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
                nudge(key->key() == Qt::Key_Up ? 1 : -1, key->modifiers() & Qt::ShiftModifier);
                return true;
            default:
                break;
            }
            break;
        }
        case QEvent::FocusOut:
            // Clicking elsewhere commits like Return. After Return or Escape typing_ is already
            // false, so the focus change that follows does nothing more. The event is passed on so
            // that the field can finish its own focus handling.
            if (typing_) {
                commitTyped();
                endTyping();
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A spontaneous hide comes from the window system, as when the window is minimised, and leaves the
// typing open.
void SliderRow::hideEvent(QHideEvent* event) {
    // A row that leaves the screen while typing gives the keyboard back without committing.
    if (!event->spontaneous()) endTyping();
    QWidget::hideEvent(event);
}

} // namespace lumivale
