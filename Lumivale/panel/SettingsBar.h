#pragma once

#include "controls/RefreshLater.h"

#include <QWidget>

class QMenu;
class QToolButton;

namespace lumivale {

class AppModel;

// The row above the develop sections: the "Presets" menu (apply, save, delete), and copying the focused
// photo's settings and pasting the copied ones onto the target photos.
class SettingsBar : public QWidget {
    Q_OBJECT
public:
    static QString copyHelp();
    static QString pasteHelp();

    explicit SettingsBar(AppModel& model, QWidget* parent = nullptr);
    ~SettingsBar() override;

    void refresh();
    // Fills the menu from the model (also done each time it opens).
    void fillMenu();

    QToolButton* presetsButton() const { return presets_; }
    QMenu* presetsMenu() const { return menu_; }
    QToolButton* copyButton() const { return copy_; }
    QToolButton* pasteButton() const { return paste_; }

private:
    AppModel& model_;
    QToolButton* presets_ = nullptr;
    QMenu* menu_ = nullptr;
    QToolButton* copy_ = nullptr;
    QToolButton* paste_ = nullptr;
    RefreshLater later_{this, [this] { refresh(); }};
};

} // namespace lumivale
