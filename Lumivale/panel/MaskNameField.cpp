/*
 * Treats each stay of the keyboard in the field as a session tied to one mask. Gaining focus opens
 * it and notes the mask; Return commits and then drops the focus, while losing focus, hiding and
 * destruction end the session, committing first if Return has not. setMask() may arrive in
 * mid-session and then updates the stored name but not the text.
 */
#include "panel/MaskNameField.h"

#include <QKeyEvent>

namespace lumivale {

namespace {

// A text of blanks alone comes out empty, and spaces inside the name stay: "  Big sky " gives "Big
// sky".
QString trimmedOfBlanks(const QString& text) {
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0, end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.mid(start, end - start);
}

} // namespace

MaskNameField::MaskNameField(QWidget* parent) : QLineEdit(parent) {
    setToolTip(help());
    setClearButtonEnabled(false);
}

MaskNameField::~MaskNameField() {
    // A pane rebuilt under the field (another mask clicked) still owes its typed name to its own mask.
    endSession();
}

QString MaskNameField::help() { return QStringLiteral("Name this mask"); }

void MaskNameField::setMask(const QString& maskID, const QString& name, const QString& placeholder) {
    setPlaceholderText(placeholder);
    const bool sameMask = maskID == maskID_;
    maskID_ = maskID;
    if (sameMask && name == name_ && !editing_) {
        if (text() != name) setText(name);
        return;
    }
    name_ = name;
    if (!editing_) setText(name);
}

void MaskNameField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (editing_) return;
    editing_ = true;
    committed_ = false;
    // The mask is fixed here, so a setMask() for another one cannot redirect the name being typed.
    editingID_ = maskID_;
    if (onFocus) onFocus(true);
}

void MaskNameField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    endSession();
}

void MaskNameField::hideEvent(QHideEvent* event) {
    QLineEdit::hideEvent(event);
    endSession();
}

void MaskNameField::keyPressEvent(QKeyEvent* event) {
    if (editing_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        commit();
        clearFocus();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void MaskNameField::commit() {
    if (!editing_ || committed_) return;
    // Set before the callback, so a focus change it causes cannot report the name again.
    committed_ = true;
    const QString name = trimmedOfBlanks(text());
    if (name == name_) return;
    if (onCommit) onCommit(editingID_, name);
}

void MaskNameField::endSession() {
    if (!editing_) return;
    commit();
    editing_ = false;
    if (onFocus) onFocus(false);
    // Shows the mask's name, or the name just given, until the recipe tells.
    const QString shown = trimmedOfBlanks(text()) == name_ ? name_ : trimmedOfBlanks(text());
    if (text() != shown) setText(shown);
}

} // namespace lumivale
