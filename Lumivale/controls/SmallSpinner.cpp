#include "controls/SmallSpinner.h"

#include <QProgressBar>

namespace lumivale {

QProgressBar* smallSpinner(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(40, 6);
    return bar;
}

} // namespace lumivale
