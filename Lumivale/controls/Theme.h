#pragma once

#include <QColor>
#include <QFont>

class QApplication;
class QStyle;
class QWidget;

namespace lumivale::Theme {

// The one look of the app: always dark, whatever the desktop's theme. Views take every colour, spacing
// and font from here, never their own.

// Fusion style and the dark palette, set once before any window exists.
void apply(QApplication& app);
// The style apply() sets, made anew for the caller to own.
QStyle* makeStyle();

// Window background, sRGB grey 0.11; panels one step lighter.
QColor background();
QColor panel();
QColor text();
QColor accent();
// Secondary and tertiary text: the text colour at lower opacity.
QColor secondaryText();
QColor tertiaryText();
QColor destructive();
QColor success();
// The named colours the screens mark things with (red is destructive(), green success(), blue accent()).
QColor orange();
QColor yellow();
QColor purple();
QColor gray();
// The soft fill that marks the chosen one of a set (a lit tool, the picked segment), over any ground.
QColor selectedFill();
// Gives a label's or field's text this colour.
void setTextColour(QWidget* widget, const QColor& colour);

// Text styles, in logical pixels (a point of the layout is one logical pixel).
QFont titleFont();    // window and sheet titles
QFont headlineFont(); // section titles
QFont bodyFont();
QFont calloutFont(); // notes and list rows
QFont captionFont(); // small print under a form
QFont monospacedCalloutFont();
// The small bold text of badges and tags over thumbnails, at the given pixel size.
QFont badgeFont(int pixels);

constexpr int cornerRadius = 6;

} // namespace lumivale::Theme
