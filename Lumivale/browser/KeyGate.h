#pragma once

class QWidget;

namespace lumivale {

class AppModel;

// Whether the screens' single-key commands (arrows, letters, Return, Esc) may act now: no sheet or alert of
// the model is up, no modal window of any kind is open, and no text field has the keyboard.
bool singleKeysAllowed(const AppModel& model);
// Whether the widget takes typed text (a line or text field, a spin box, an editable combo box).
bool takesText(const QWidget* widget);

} // namespace lumivale
