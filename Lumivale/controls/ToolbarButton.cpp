#include "controls/ToolbarButton.h"

#include "controls/Icons.h"

#include <QToolButton>

namespace lumivale {

QToolButton* toolbarButton(const QString& title, const QString& symbol, const QString& help) {
    auto* button = new QToolButton;
    button->setText(title);
    button->setIcon(Icons::symbol(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace lumivale
