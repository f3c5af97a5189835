#pragma once

class QWidget;

namespace lumivale {

class AppModel;

// Whether a plain-key shortcut of a screen may act now: no sheet, alert or dialog is up (the model's
// modalActive misses some sheets and every alert), and no text field has the keyboard.
bool singleKeysAllowed(const AppModel& model);

} // namespace lumivale
