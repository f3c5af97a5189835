#pragma once

#include "model/EditRules.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

namespace lumivale {

class EditController;
enum class PanelTab;

// The narrow strip of icon buttons beside the side panel: Edit, Crop, Heal, Masks, then Presets and
// History, and Info at the bottom. A button is lit for its active tab or tool; a dot marks what the photo
// already uses. It keeps no state: it reads the session and the model and acts through the controller.
class ToolRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int railWidth = 46;

    struct Button {
        QString name; // the button's object name
        QString symbol;
        QString help;
    };
    static const QList<Button>& buttons();
    // A tab's button is lit while neither crop nor heal is on and the panel shows that tab.
    static bool isTabActive(PanelTab tab, PanelTab shown, bool cropping, bool healing);
    // The accessibility label: the help text, with ", in use" when the dot shows.
    static QString accessibleLabel(const QString& help, bool inUse);

    explicit ToolRail(EditController& controller, QWidget* parent = nullptr);

    // Takes the lit buttons and dots from the session and the model.
    void refresh();
    QAbstractButton* button(const QString& name) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditController& controller_;
    QList<QAbstractButton*> buttons_;
};

} // namespace lumivale
