#pragma once

#include <QString>

class QMessageBox;

namespace lumivale::AlertStyle {

// Gives an alert the app's look: the app's icon, its main text as a headline, room for a sentence per
// line, and every text plain, since alerts carry file names and messages from outside that Qt would
// otherwise read as markup. Call after the texts and buttons are set.
void dress(QMessageBox& box);
// The text with a break opportunity (a zero-width space) between the characters of every run too long to
// fit a line, so a label wraps it anywhere instead of growing past the screen or clipping it.
QString breakable(const QString& text);
// Sets the alert's detail text, breakable and plain like the rest (Qt makes a new label, reading markup,
// when the text before was empty).
void setDetail(QMessageBox& box, const QString& text);

} // namespace lumivale::AlertStyle
