/*
 * Decides when plain keys count as commands: the model's own block is asked first, then open modal
 * windows and popups, then whether the focused widget would take the key as text.
 */
#include "browser/KeyGate.h"

#include "model/AppModel.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace lumivale {

bool takesText(const QWidget* widget) {
    if (!widget) return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) return true;
    // A read-only text view takes no typing, so its focus does not hold back the commands.
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return false;
}

bool singleKeysAllowed(const AppModel& model) {
    if (model.keysBlocked()) return false;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return false;
    return !takesText(QApplication::focusWidget());
}

} // namespace lumivale
