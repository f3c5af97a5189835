/*
 * Drives the mask's slider groups from the tables in sliders(): each entry ties a title and a
 * range to a Mask field, and building, resetting, marking as changed and refreshing all walk the
 * same entries. A slider's edits go to MaskActions by mask ID, and showMask() brings the mask's
 * values back into the rows that exist. Open or closed states live in Settings, under keys without
 * a mask ID, so all masks share them.
 */
#include "panel/MaskSliderGroups.h"

#include "controls/MarkedSlider.h"
#include "controls/MaskGroup.h"
#include "controls/SliderRow.h"
#include "model/AppModel.h"
#include "model/MaskActions.h"
#include "model/Settings.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace lumivale {

// groups_ is filled in this order, and group() and showMask() match the two lists by index.
const QList<MaskSliderGroups::Group>& MaskSliderGroups::groups() {
    static const QList<Group> all{Group::light, Group::color, Group::effects};
    return all;
}

QString MaskSliderGroups::title(Group group) {
    switch (group) {
    case Group::light: return QStringLiteral("Light");
    case Group::color: return QStringLiteral("Color");
    case Group::effects: return QStringLiteral("Effects");
    }
    return {};
}

// Light gives "maskGroup.Light". The title is part of the stored key, so renaming a group loses
// its saved state.
QString MaskSliderGroups::openKey(Group group) { return QStringLiteral("maskGroup.") + title(group); }

// The title also serves as the row's object name for lookups, so it must be unique across the
// three tables: row() searches all groups.
const QList<MaskSliderGroups::Slider>& MaskSliderGroups::sliders(Group group) {
    static const QList<Slider> light{
        {QStringLiteral("Exposure"), -4, 4, 2, &Mask::exposure},
        {QStringLiteral("Contrast"), -100, 100, 0, &Mask::contrast},
        {QStringLiteral("Highlights"), -100, 100, 0, &Mask::highlights},
        {QStringLiteral("Shadows"), -100, 100, 0, &Mask::shadows},
        {QStringLiteral("Whites"), -100, 100, 0, &Mask::whites},
        {QStringLiteral("Blacks"), -100, 100, 0, &Mask::blacks},
    };
    static const QList<Slider> color{
        {QStringLiteral("Temperature"), -100, 100, 0, &Mask::temperature},
        {QStringLiteral("Tint"), -100, 100, 0, &Mask::tint},
        {QStringLiteral("Hue"), -100, 100, 0, &Mask::hue},
        {QStringLiteral("Saturation"), -100, 100, 0, &Mask::saturation},
    };
    static const QList<Slider> effects{
        {QStringLiteral("Texture"), -100, 100, 0, &Mask::texture},
        {QStringLiteral("Clarity"), -100, 100, 0, &Mask::clarity},
        {QStringLiteral("Dehaze"), 0, 100, 0, &Mask::dehaze},
        {QStringLiteral("Sharpness"), 0, 100, 0, &Mask::sharpness},
    };
    switch (group) {
    case Group::light: return light;
    case Group::color: return color;
    case Group::effects: break;
    }
    return effects;
}

// Zero is the value reset() gives these fields, so a single slider at 0.01 is enough to mark the
// group.
bool MaskSliderGroups::changed(Group group, const Mask& mask) {
    for (const Slider& slider : sliders(group))
        if (mask.*slider.field != 0) return true;
    return false;
}

void MaskSliderGroups::reset(Group group, Mask& mask) {
    for (const Slider& slider : sliders(group)) mask.*slider.field = 0;
}

MaskSliderGroups::MaskSliderGroups(MaskActions& actions, Settings& settings, const Mask& mask, QWidget* parent)
    : QWidget(parent), actions_(actions), settings_(settings), id_(mask.id) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const Group kind : groups()) {
        // Captures no mask: the values are read from the current recipe when the content is built,
        // so they are right even if that happens after the constructor has returned.
        auto build = [this, kind]() -> QWidget* {
            auto* content = new QWidget;
            auto* rows = new QVBoxLayout(content);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(8);
            const auto recipeMask = actions_.model().currentRecipe().mask(id_);
            for (const Slider& plan : sliders(kind)) {
                auto* row = new SliderRow({plan.title, plan.lo, plan.hi, plan.decimals, QString(), std::nullopt, 0.0});
                row->setObjectName(plan.title);
                const QString id = id_;
                const auto field = plan.field;
                row->onBegin = [this, id] { actions_.beginMaskChange(id); };
                row->onChange = [this, id, field](double value) { actions_.write(id, field, value); };
                // Also called while this goes (the row reports losing the keyboard): the actions outlive it.
                row->onFocus = [&actions = actions_, row, id, field](bool on) {
                    actions.noteSliderTyping(on, row, on ? row->typedTaker() : TypedValue::Take(), id, field);
                };
                // A mask no longer in the recipe gives rows at 0.
                row->setValue(recipeMask ? (*recipeMask).*field : 0);
                rows->addWidget(row);
            }
            return content;
        };
        auto* group = new MaskGroup(title(kind), build, settings_.boolValue(openKey(kind)).value_or(true), this);
        group->onToggle = [this, kind](bool open) { settings_.setValue(openKey(kind), open); };
        group->onReset = [this, kind] {
            // All fields of the group are cleared in a single edit of the mask.
            actions_.editMask(id_, [kind](Mask& mask) { reset(kind, mask); });
        };
        group->setChanged(changed(kind, mask));
        groups_.append(group);
        column->addWidget(group);
    }
}

MaskGroup* MaskSliderGroups::group(Group kind) const { return groups_.value(groups().indexOf(kind)); }

// Finds rows only in groups whose content exists, so a valid title can still give null.
SliderRow* MaskSliderGroups::row(const QString& title) const {
    for (MaskGroup* group : groups_)
        if (group->content())
            if (auto* row = group->content()->findChild<SliderRow*>(title)) return row;
    return nullptr;
}

bool MaskSliderGroups::inUse() const {
    for (MaskGroup* group : groups_)
        if (group->content())
            for (SliderRow* row : group->content()->findChildren<SliderRow*>())
                if (row->isTyping() || row->slider()->dragging()) return true;
    return false;
}

void MaskSliderGroups::showMask(const Mask& mask) {
    for (int i = 0; i < groups_.size(); ++i) {
        const Group kind = groups()[i];
        MaskGroup* group = groups_[i];
        // The state is read again because a pane for another mask may have changed it.
        group->setOpen(settings_.boolValue(openKey(kind)).value_or(true));
        group->setChanged(changed(kind, mask));
        // Rows made later take their values from the recipe in the build callback, so there is
        // nothing to update yet.
        if (!group->content()) continue;
        for (const Slider& plan : sliders(kind))
            if (auto* row = group->content()->findChild<SliderRow*>(plan.title)) {
                // Stops the row's signals while it takes a value from outside, so the refresh is
                // not announced as a change.
                const QSignalBlocker quiet(row);
                row->setValue(mask.*plan.field);
            }
    }
}

} // namespace lumivale
