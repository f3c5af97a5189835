#pragma once

#include "recipe/Mask.h"

#include <QWidget>

namespace lumivale {

class MaskActions;
class MaskGroup;
class Settings;
class SliderRow;

// The selected mask's own sliders in three collapsible groups, Light, Color and Effects. A drag is one undo
// step and hides the overlay; a group's Reset sets its fields to 0 as one step. The open states are the
// settings "maskGroup." followed by the title, shared by every mask.
class MaskSliderGroups : public QWidget {
    Q_OBJECT
public:
    enum class Group { light, color, effects };
    struct Slider {
        QString title;
        double lo, hi;
        int decimals;
        double Mask::*field;
    };

    MaskSliderGroups(MaskActions& actions, Settings& settings, const Mask& mask, QWidget* parent = nullptr);

    // Shows the mask's values and the groups' changed marks and open states in place.
    void showMask(const Mask& mask);

    static const QList<Group>& groups();
    static QString title(Group group);
    static QString openKey(Group group);
    static const QList<Slider>& sliders(Group group);
    // Any of the group's fields is not 0.
    static bool changed(Group group, const Mask& mask);
    // The group's fields to 0.
    static void reset(Group group, Mask& mask);

    MaskGroup* group(Group group) const;
    // The slider titled so, while its group is open.
    SliderRow* row(const QString& title) const;
    bool inUse() const;

private:
    MaskActions& actions_;
    Settings& settings_;
    QString id_;
    QList<MaskGroup*> groups_;
};

} // namespace lumivale
