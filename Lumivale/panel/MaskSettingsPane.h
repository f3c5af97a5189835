#pragma once

#include "model/MaskActions.h"
#include "render/MaskOverlayStyle.h"

#include <QColor>
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QToolButton;

namespace lumivale {

class MaskKindTools;
class MaskNameField;
class MaskSliderGroups;
class Settings;
class SliderRow;

// The selected mask's settings under its row: the name, the overlay's Show and colour, the shapes with the
// add-shape menus, the tools of the target's kind, Amount and the Light, Color and Effects groups. The
// name, Amount and the groups edit the selected mask; the kind tools edit the target (the shape being
// placed, or the mask itself).
class MaskSettingsPane : public QWidget {
    Q_OBJECT
public:
    MaskSettingsPane(MaskActions& actions, Settings& settings, const Mask& selected, QWidget* parent = nullptr);
    ~MaskSettingsPane() override;

    // What a pane is built for: the mask, its shapes, the shape being placed and the target's kind. A pane
    // whose key is unchanged shows new values in place.
    static QString buildKey(const Mask& selected, const std::optional<QString>& placingShapeID);
    void showMask(const Mask& selected);

    // The mark of a shape row: its symbol, the symbol's colour and the text before the title (none: the
    // mask itself).
    struct ShapeMark {
        QString symbol;
        QColor colour;
        QString prefix;
    };
    static ShapeMark shapeMark(std::optional<MaskActions::Role> role);
    static QString overlayLabel(Renderer::MaskOverlayStyle style);

    const QString& maskID() const { return id_; }
    MaskNameField* nameField() const { return name_; }
    QCheckBox* showToggle() const { return show_; }
    QComboBox* stylePicker() const { return style_; }
    // The shape rows' buttons (the mask itself first) and their remove buttons (none on the first).
    const QList<QToolButton*>& shapeButtons() const { return shapeButtons_; }
    const QList<QToolButton*>& removeButtons() const { return removeButtons_; }
    QToolButton* addShapeMenu(MaskActions::Role role) const;
    MaskKindTools* kindTools() const { return tools_; }
    SliderRow* amountRow() const { return amount_; }
    MaskSliderGroups* groups() const { return groups_; }
    bool inUse() const;

private:
    void addShapesBlock(QLayout* column, const Mask& selected);
    void showOverlay();

    MaskActions& actions_;
    QString id_;
    MaskNameField* name_ = nullptr;
    QCheckBox* show_ = nullptr;
    QComboBox* style_ = nullptr;
    QList<QToolButton*> shapeButtons_;
    QList<QToolButton*> removeButtons_;
    QList<QWidget*> shapeRows_;
    QList<QToolButton*> addMenus_;
    MaskKindTools* tools_ = nullptr;
    SliderRow* amount_ = nullptr;
    MaskSliderGroups* groups_ = nullptr;
};

} // namespace lumivale
