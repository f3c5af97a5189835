#pragma once

#include <QDialog>
#include <QString>
#include <vector>

namespace lumivale {

struct ShortcutRow {
    QString keys;
    QString description;
};

struct ShortcutSection {
    QString title;
    std::vector<ShortcutRow> rows;
};

// The help sheet listing the keyboard shortcuts and gestures, in five sections. It reads and changes
// nothing; Done (or Return) closes it.
class ShortcutsSheet : public QDialog {
    Q_OBJECT
public:
    explicit ShortcutsSheet(QWidget* parent = nullptr);

    // The sections as shown here, with keys named as on this desktop. Made once, on first use.
    static const std::vector<ShortcutSection>& sections();
};

} // namespace lumivale
