#pragma once

#include "model/TypedValue.h"

#include <QString>
#include <optional>

namespace lumivale {

class AppModel;
class EditSession;

// The healing panel without widgets: the values its sliders show and every change it makes to the spots
// of the focused photo, each one undo step at most (sliders take theirs when they begin). An index of the
// session that no longer lies within the spots (after an Undo) counts as no selection. UI thread only.
class HealActions {
public:
    enum class Field { feather, opacity };

    HealActions(AppModel& model, EditSession& session);

    // The session's selected index while it lies within the focused recipe's spots.
    std::optional<int> selected() const;
    int spotCount() const;
    // "1 spot", else the count and "spots" ("0 spots").
    static QString countText(qint64 count);
    bool canRemoveSelected() const { return selected().has_value(); }
    bool canRemoveAll() const { return spotCount() > 0; }

    // Feather and Opacity: the selected spot's, else the session's value for the next spot.
    double healValue(Field field) const;
    // The session's value always; with a selection also that spot's, stored (no undo step).
    void setHealValue(Field field, double value);
    // One undo step, only with a selection: otherwise only the next spot's value changes.
    void beginHealEdit();
    void beginEdit();
    // The spot's radius × 100; 0 for an index outside the spots.
    double selectedSpotSize(int index) const;
    void setSelectedSpotSize(int index, double value);
    // How a number typed for the selected spot's size (field none) or its Feather or Opacity goes into the
    // shown photo's recipe; none without a selection (the value is then the next spot's, not the photo's).
    TypedValue::Set typedSpotValue(std::optional<Field> field) const;
    bool spotClones(int index) const;
    void setSpotClones(int index, bool clone);
    void removeSelectedSpot();
    void removeAllSpots();
    void finishHealing();

private:
    AppModel& model_;
    EditSession& session_;
};

} // namespace lumivale
