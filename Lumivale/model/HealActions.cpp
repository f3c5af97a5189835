/*
 * Reads and edits the healing spots of the current recipe. The session holds the selection and the
 * feather and opacity settings, the model holds the recipe, and nothing is cached here. Continuous
 * edits use setRecipe with the gesture's photo, while single steps use changeRecipe.
 */
#include "model/HealActions.h"

#include "model/AppModel.h"
#include "model/EditSession.h"

namespace lumivale {

namespace {

// One member pointer serves both reading and writing, so the two cannot disagree on the field.
double Spot::*spotField(HealActions::Field field) {
    return field == HealActions::Field::feather ? &Spot::feather : &Spot::opacity;
}

// The sign is tested first, since -1 cast to size_t would be huge.
bool within(int index, const std::vector<Spot>& spots) { return index >= 0 && size_t(index) < spots.size(); }

} // namespace

HealActions::HealActions(AppModel& model, EditSession& session) : model_(model), session_(session) {}

// A selection that no longer matches a spot reads as none, but is not cleared.
std::optional<int> HealActions::selected() const {
    const auto index = session_.selectedSpot();
    if (!index || !within(*index, model_.currentRecipe().spots)) return std::nullopt;
    return index;
}

int HealActions::spotCount() const { return int(model_.currentRecipe().spots.size()); }

QString HealActions::countText(qint64 count) {
    return count == 1 ? QStringLiteral("1 spot") : QString::number(count) + QStringLiteral(" spots");
}

double HealActions::healValue(Field field) const {
    if (const auto index = selected()) return model_.currentRecipe().spots[size_t(*index)].*spotField(field);
    return field == Field::feather ? session_.healFeather() : session_.healOpacity();
}

// The session's setting changes even when no spot is selected or no gesture photo exists; the
// recipe needs both.
void HealActions::setHealValue(Field field, double value) {
    if (field == Field::feather)
        session_.setHealFeather(value);
    else
        session_.setHealOpacity(value);
    const auto index = selected();
    const auto id = model_.gesturePhoto();
    if (!index || !id) return;
    EditRecipe recipe = model_.currentRecipe();
    recipe.spots[size_t(*index)].*spotField(field) = value;
    model_.setRecipe(recipe, *id);
}

void HealActions::beginHealEdit() {
    if (selected()) beginEdit();
}

void HealActions::beginEdit() { model_.beginGesture(); }

// Sizes are the radius times 100: 0.05 reads as 5, and setting 5 stores 0.05.
double HealActions::selectedSpotSize(int index) const {
    const EditRecipe recipe = model_.currentRecipe();
    return within(index, recipe.spots) ? recipe.spots[size_t(index)].radius * 100 : 0;
}

void HealActions::setSelectedSpotSize(int index, double value) {
    const auto id = model_.gesturePhoto();
    EditRecipe recipe = model_.currentRecipe();
    if (!id || !within(index, recipe.spots)) return;
    recipe.spots[size_t(index)].radius = value / 100;
    model_.setRecipe(recipe, *id);
}

// The setter may run on a later recipe with fewer spots, so it checks the index again. No field
// means the radius.
TypedValue::Set HealActions::typedSpotValue(std::optional<Field> field) const {
    const auto index = selected();
    if (!index) return {};
    return [index = size_t(*index), field](EditRecipe& recipe, double value) {
        if (index >= recipe.spots.size()) return;
        if (field)
            recipe.spots[index].*spotField(*field) = value;
        else
            recipe.spots[index].radius = value / 100;
    };
}

bool HealActions::spotClones(int index) const {
    const EditRecipe recipe = model_.currentRecipe();
    return within(index, recipe.spots) && recipe.spots[size_t(index)].clone;
}

void HealActions::setSpotClones(int index, bool clone) {
    model_.changeRecipe([&](EditRecipe& recipe) {
        if (within(index, recipe.spots)) recipe.spots[size_t(index)].clone = clone;
    });
}

void HealActions::removeSelectedSpot() {
    const auto index = session_.selectedSpot();
    if (!index) return;
    // Cleared before the erase, which shifts later spots down: removing 1 turns 2 into 1, and a
    // kept selection would then point at that neighbour.
    session_.setSelectedSpot(std::nullopt);
    model_.changeRecipe([&](EditRecipe& recipe) {
        if (within(*index, recipe.spots)) recipe.spots.erase(recipe.spots.begin() + *index);
    });
}

void HealActions::removeAllSpots() {
    session_.setSelectedSpot(std::nullopt);
    model_.changeRecipe([](EditRecipe& recipe) { recipe.spots.clear(); });
}

void HealActions::finishHealing() {
    session_.setHealing(false);
    session_.setSelectedSpot(std::nullopt);
}

} // namespace lumivale
