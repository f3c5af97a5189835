/*
 * Wraps a line edit and reports to its owner through two optional callbacks: onTextEdited for the
 * user's changes to the text and onFocus for the keyboard. The field's events pass through
 * eventFilter first, which handles Esc and Return itself and hands focus changes to tellFocus.
 * focused_ holds the last state reported, so tellFocus stays silent on repeats.
 */
#include "browser/SearchBox.h"

#include "controls/Icons.h"
#include "controls/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace lumivale {

namespace {

// Qt gives the main key and the keypad's separate codes.
bool isReturn(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

QString SearchBox::placeholder() { return QStringLiteral("Name, keyword, or what's in it"); }

SearchBox::SearchBox(QWidget* parent) : QWidget(parent) {
    setFixedWidth(fullWidth); // its owner narrows it where the window is small
    setFont(Theme::calloutFont());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 3, 7, 3);
    row->setSpacing(4);

    auto* glass = new QLabel;
    const int side = QFontMetrics(font()).height();
    glass->setPixmap(Icons::symbol("magnifyingglass", Theme::secondaryText()).pixmap(QSize(side, side)));
    row->addWidget(glass);

    field_ = new QLineEdit;
    field_->setFrame(false);
    field_->setFont(Theme::calloutFont());
    field_->setPlaceholderText(placeholder());
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette clear = field_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(clear);
    field_->installEventFilter(this);
    // textEdited is not emitted for changes made in code, so an owner calling setText does not get
    // its own text back.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (onTextEdited) onTextEdited(text);
    });
    row->addWidget(field_, 1);
}

SearchBox::~SearchBox() {
    // Destroyed with the screen while typing: the shortcuts must come back.
    if (focused_) tellFocus(false);
}

QString SearchBox::text() const { return field_->text(); }

void SearchBox::setText(const QString& text) {
    // QLineEdit's setText moves the cursor to the end even for equal text, which would disturb
    // typing in the middle of a word.
    if (field_->text() != text) field_->setText(text);
}

bool SearchBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // Esc and Return belong to the field while it has the keyboard, not to the window's shortcuts.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || isReturn(key)) {
            // Accepting the override makes Qt send the key on as an ordinary KeyPress, handled
            // below.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            if (!field_->text().isEmpty()) {
                field_->clear();
                // clear() does not emit textEdited, so the owner is told by hand.
                if (onTextEdited) onTextEdited(QString());
            }
            // The resulting FocusOut comes back through this filter and reports the change.
            field_->clearFocus();
            return true;
        }
        if (isReturn(key)) {
            // Unlike Esc, this keeps the text.
            field_->clearFocus();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        tellFocus(true);
        break;
    case QEvent::FocusOut:
        tellFocus(false);
        break;
    default:
        break;
    }
    // Focus events get here too, as the field still needs them for its cursor.
    return QWidget::eventFilter(watched, event);
}

// Spontaneous hides come from the window system, such as minimising, and change nothing here. For
// the others onFocus is called directly, since tellFocus would say nothing if focused_ were
// already false.
void SearchBox::hideEvent(QHideEvent* event) {
    // Leaving the screen gives up the keyboard, whether or not the field had it.
    if (!event->spontaneous()) {
        focused_ = false;
        if (onFocus) onFocus(false);
    }
    QWidget::hideEvent(event);
}

void SearchBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Theme::cornerRadius, Theme::cornerRadius);
    painter.fillPath(shape, QColor::fromRgbF(1, 1, 1, 0.07f));
}

void SearchBox::tellFocus(bool focused) {
    if (focused_ == focused) return;
    // Set before the callback, so a repeat of the same state from within it ends at the check
    // above.
    focused_ = focused;
    if (onFocus) onFocus(focused);
}

} // namespace lumivale
