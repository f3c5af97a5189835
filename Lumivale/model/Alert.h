#pragma once

#include <QString>
#include <QStringList>

namespace lumivale {

// A modal alert as a value: the views show it, tests compare its texts.
struct Alert {
    enum class Style { informational, warning };
    Style style = Style::informational;
    QString message;
    QString informativeText;
    QStringList buttons; // the first is the default button
    int cancelButton = -1;      // the index Esc chooses; -1 for none
    int destructiveButton = -1; // the index drawn as destructive; -1 for none

    bool operator==(const Alert&) const = default;
};

} // namespace lumivale
