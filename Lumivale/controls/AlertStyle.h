#pragma once

class QMessageBox;
class QString;

namespace lumivale::AlertStyle {

// Gives an alert the app's look: the app's icon, its main text as a headline, room for a sentence per
// line, and every text plain, since alerts carry file names and messages from outside that Qt would
// otherwise read as markup. Call after the texts and buttons are set.
void dress(QMessageBox& box);
// Sets the alert's detail text, plain like the rest (Qt makes a new label, reading markup, when the
// text before was empty).
void setDetail(QMessageBox& box, const QString& text);

} // namespace lumivale::AlertStyle
