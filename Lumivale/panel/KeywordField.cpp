/*
 * Ties typed text to a photo through an editing session. Gaining focus opens the session and pins
 * the photo's id in editingID_; Return, losing focus, hiding, destruction or a switch of photo
 * passes the text to onCommit under that id. The committed_ flag keeps overlapping triggers from
 * committing twice, and the height follows the wrapped text.
 */
#include "panel/KeywordField.h"

#include "controls/Theme.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <algorithm>

namespace lumivale {

KeywordField::KeywordField(QWidget* parent) : QPlainTextEdit(parent) {
    setPlaceholderText(prompt());
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fitHeight(); });
    fitHeight();
}

// Text still being typed is committed here, so whatever onCommit and onFocus capture must outlive
// the field.
KeywordField::~KeywordField() { endSession(); }

QString KeywordField::prompt() { return QStringLiteral("wedding, portrait, client name"); }

void KeywordField::showText(const QString& text) {
    // Setting equal text again would still reset the cursor and the undo history.
    if (toPlainText() != text) setPlainText(text);
}

void KeywordField::setPhoto(const QString& photoID, const QString& keywords) {
    if (editing_ && photoID != editingID_) {
        // Another photo while typing: the text goes to the photo it was typed for first.
        commit();
        editingID_ = photoID;
        // The session stays open for the new photo, which may commit once in its turn.
        committed_ = false;
        photoID_ = photoID;
        keywords_ = keywords;
        showText(keywords);
        return;
    }
    photoID_ = photoID;
    keywords_ = keywords;
    if (!editing_) showText(keywords);
}

void KeywordField::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (editing_) return;
    editing_ = true;
    committed_ = false;
    editingID_ = photoID_;
    if (onFocus) onFocus(true);
}

void KeywordField::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    endSession();
}

void KeywordField::hideEvent(QHideEvent* event) {
    QPlainTextEdit::hideEvent(event);
    endSession();
}

void KeywordField::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
        commit();
        // Losing focus ends the session; its second commit finds committed_ set and does nothing.
        // Shift+Return skips this branch and reaches the base class.
        clearFocus();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void KeywordField::commit() {
    if (!editing_ || committed_ || editingID_.isEmpty()) return;
    committed_ = true;
    if (onCommit) onCommit(editingID_, toPlainText());
}

void KeywordField::endSession() {
    if (!editing_) return;
    commit();
    editing_ = false;
    if (onFocus) onFocus(false);
}

void KeywordField::fitHeight() {
    // One to four lines of wrapped text, then it scrolls.
    const QFontMetrics metrics(font());
    int lines = 0;
    // A block not laid out yet reports no lines and counts as one. Six wrapped lines are clamped
    // to four.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 1, 4);
    const int margins = contentsMargins().top() + contentsMargins().bottom() + int(2 * document()->documentMargin());
    setFixedHeight(lines * metrics.lineSpacing() + margins + 2);
}

QSize KeywordField::sizeHint() const { return {200, height()}; }
QSize KeywordField::minimumSizeHint() const { return {60, height()}; }

} // namespace lumivale
