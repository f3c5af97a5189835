#pragma once

#include "controls/RefreshLater.h"

#include <QStringList>
#include <QWidget>

class QComboBox;

namespace lumivale {

class AppModel;

// The Look row: "Look" and the picker of the recipe's look, "Camera standard" (no look) or a built-in one.
class LookPicker : public QWidget {
    Q_OBJECT
public:
    static QString help();
    // The picker's values in order: "" for "Camera standard", then the look names.
    static QStringList values();
    // The row of a look among values(); -1 for a name that is no built-in look.
    static int indexOf(const QString& look);
    // Sets the focused photo's look as one undo step; the look it already has changes nothing.
    static void choose(AppModel& model, const QString& look);

    explicit LookPicker(AppModel& model, QWidget* parent = nullptr);
    ~LookPicker() override;

    void refresh();
    QComboBox* picker() const { return picker_; }

private:
    AppModel& model_;
    QComboBox* picker_ = nullptr;
    RefreshLater later_{this, [this] { refresh(); }};
};

} // namespace lumivale
