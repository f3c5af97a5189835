#pragma once

class QProgressBar;
class QWidget;

namespace lumivale {

// The small indeterminate progress bar shown while something runs.
QProgressBar* smallSpinner(QWidget* parent = nullptr);

} // namespace lumivale
