/*
 * Carries out mask edits by changing the recipe through the model and the selection, placed shape
 * and overlay through the session. One-shot edits go through changeRecipe(), mostly by way of
 * editMask(), which finds the mask by id. A slider drag instead calls beginMaskChange() or
 * beginShapeEdit() once and then write() for each new value. Typed numbers are handed to typed_
 * together with a function that puts them into a recipe.
 */
#include "model/MaskActions.h"

#include "model/AppModel.h"
#include "model/EditSession.h"

#include <algorithm>

namespace lumivale {

MaskActions::MaskActions(AppModel& model, EditSession& session)
    : model_(model), session_(session), typed_(model) {}

// ---- The list -----------------------------------------------------------------------------------------------

void MaskActions::addReady(const Mask& mask, bool showOverlay) {
    // The mask joins the recipe before its id is selected, so with a focused photo the selection
    // names a mask that exists.
    model_.changeRecipe([&](EditRecipe& recipe) { recipe.masks.push_back(mask); });
    session_.setCropping(false);
    session_.setHealing(false);
    // A shape still being placed would belong to the mask selected before.
    session_.setPlacingShapeID(std::nullopt);
    session_.setSelectedMaskID(mask.id);
    session_.setShowMaskOverlay(showOverlay);
}

void MaskActions::addMask(const QString& kind) { addReady(Mask::blank(kind), true); }

void MaskActions::applyQuickFix(const Mask& ready) { addReady(ready, false); }

void MaskActions::removeAllMasks() {
    // The session lets go of the ids first, so whatever reacts to the recipe change finds no
    // selection of a removed mask.
    session_.setSelectedMaskID(std::nullopt);
    session_.setPlacingShapeID(std::nullopt);
    model_.changeRecipe([](EditRecipe& recipe) { recipe.masks.clear(); });
}

void MaskActions::selectMask(const QString& id) {
    session_.setPlacingShapeID(std::nullopt);
    // Selecting "a" while "a" is selected leaves none selected; selecting "b" moves the selection
    // there. The shape being placed is dropped in both cases.
    session_.setSelectedMaskID(session_.selectedMaskID() == id ? std::nullopt : std::optional<QString>(id));
    session_.setShowMaskOverlay(true);
}

void MaskActions::toggleEnabled(const QString& id) {
    // The flag is flipped from its value in the recipe being changed, not from what a row last
    // showed.
    editMask(id, [](Mask& mask) { mask.enabled = !mask.enabled; });
}

void MaskActions::resetSliders(const QString& id) {
    editMask(id, [](Mask& mask) { mask.resetAdjustments(); });
}

void MaskActions::duplicateMask(const QString& id) {
    const EditRecipe recipe = model_.currentRecipe();
    const auto source = std::find_if(recipe.masks.begin(), recipe.masks.end(),
                                     [&](const Mask& mask) { return mask.id == id; });
    if (source == recipe.masks.end()) return; // gone since the row was drawn: nothing to copy
    // Copied once, outside the change, so the id selected at the end is the one that was inserted.
    const Mask copy = source->duplicate();
    model_.changeRecipe([&](EditRecipe& changed) {
        // Searched again because the iterator above belongs to another copy of the list. A mask at
        // index 1 gets its copy at index 2.
        const auto at = std::find_if(changed.masks.begin(), changed.masks.end(),
                                     [&](const Mask& mask) { return mask.id == id; });
        changed.masks.insert(at == changed.masks.end() ? at : at + 1, copy);
    });
    session_.setPlacingShapeID(std::nullopt);
    session_.setSelectedMaskID(copy.id);
}

void MaskActions::deleteMask(const QString& id) {
    // Deleting a mask that is not selected leaves the selection and the shape being placed as they
    // are.
    if (session_.selectedMaskID() == id) {
        session_.setSelectedMaskID(std::nullopt);
        session_.setPlacingShapeID(std::nullopt);
    }
    model_.changeRecipe([&](EditRecipe& recipe) {
        // Looks at top-level masks only; a shape inside a mask goes through removeShape().
        std::erase_if(recipe.masks, [&](const Mask& mask) { return mask.id == id; });
    });
}

void MaskActions::renameMask(const QString& id, const QString& name) {
    editMask(id, [&](Mask& mask) { mask.name = name; });
}

// ---- Shapes ---------------------------------------------------------------------------------------------------

void MaskActions::appendShape(Mask& mask, Role role, Mask shape) {
    switch (role) {
    case Role::plus: mask.plus.push_back(std::move(shape)); break;
    case Role::minus: mask.minus.push_back(std::move(shape)); break;
    case Role::intersect: mask.intersect.push_back(std::move(shape)); break;
    }
}

void MaskActions::addShape(const QString& maskID, const QString& kind, Role role) {
    // Made before the change so that its id is known afterwards for placing it.
    const Mask shape = Mask::blank(kind);
    // Only a shape that landed in the recipe can be placed; without a photo there is nowhere to put it.
    if (!editMask(maskID, [&](Mask& mask) { appendShape(mask, role, shape); })) return;
    session_.setPlacingShapeID(shape.id);
    session_.setShowMaskOverlay(true);
}

void MaskActions::placeShape(const std::optional<QString>& shapeID) {
    session_.setPlacingShapeID(shapeID);
    session_.setShowMaskOverlay(true);
}

void MaskActions::removeShape(const QString& maskID, const QString& shapeID) {
    // Placing ends only when this very shape was being placed; another one stays active.
    if (session_.placingShapeID() == shapeID) session_.setPlacingShapeID(std::nullopt);
    editMask(maskID, [&](Mask& mask) { mask.removeSubMask(shapeID); });
}

// An id that matches no shape of the selected mask, such as one left from another mask, gives the
// mask itself. The result is a copy, so changes to it must be written back by id.
Mask MaskActions::target(const Mask& selected, const std::optional<QString>& placingShapeID) {
    if (placingShapeID)
        for (const Mask& shape : selected.flattened())
            if (shape.id == *placingShapeID) return shape;
    return selected;
}

// ---- Writes -----------------------------------------------------------------------------------------------------

bool MaskActions::editMask(const QString& id, const std::function<void(Mask&)>& change) {
    // The result is that of changeRecipe(), not of updateMask(): finding the mask is not enough to
    // return true.
    return model_.changeRecipe([&](EditRecipe& recipe) { recipe.updateMask(id, change); });
}

void MaskActions::setFlag(const QString& id, Flag flag, bool on) {
    editMask(id, [&](Mask& mask) {
        switch (flag) {
        case Flag::autoEdge: mask.autoEdge = on; break;
        case Flag::refine: mask.refine = on; break;
        case Flag::invert: mask.invert = on; break;
        }
    });
}

void MaskActions::setPerson(const QString& id, std::int64_t person) {
    editMask(id, [&](Mask& mask) { mask.person = person; });
}

void MaskActions::clearPaint(const QString& id) {
    editMask(id, [](Mask& mask) { mask.strokes.clear(); });
}

// The caller names the field with a pointer to member, so one function serves every slider of type
// double.
double MaskActions::value(const QString& id, double Mask::*field, double fallback) const {
    const auto mask = model_.currentRecipe().mask(id);
    return mask ? (*mask).*field : fallback;
}

void MaskActions::write(const QString& id, double Mask::*field, double value) {
    const auto photo = model_.gesturePhoto();
    if (!photo) return;
    EditRecipe recipe = model_.currentRecipe();
    // Stored with setRecipe() because changeRecipe() would take an undo step for each movement: a
    // drag of 40 values would leave 40 steps instead of one.
    if (recipe.updateMask(id, [&](Mask& mask) { mask.*field = value; })) model_.setRecipe(recipe, *photo);
}

void MaskActions::checkpointFor(const QString& id) {
    const auto photo = model_.selectedID();
    // A drag on a mask that is gone writes nothing, so it takes no step either (and keeps redo).
    if (photo && model_.currentRecipe().mask(id)) model_.beginGesture();
}

// Call it before the first write(), so the undo step precedes the values the drag stores.
void MaskActions::beginMaskChange(const QString& id) {
    checkpointFor(id);
    session_.setShowMaskOverlay(false);
}

// The same order holds here: the undo step comes before the first write().
void MaskActions::beginShapeEdit(const QString& id) {
    checkpointFor(id);
    session_.setShowMaskOverlay(true);
}

void MaskActions::noteTyping(bool typing) { model_.setTypingInPanel(typing); }

void MaskActions::noteSliderTyping(bool typing, const void* field, TypedValue::Take take, const QString& id,
                                   double Mask::*member) {
    noteTyping(typing);
    // The field's address tells typed_ which entry has ended, so pass the same pointer at the
    // start and at the end.
    if (!typing) return typed_.ended(field);
    // The id and member are captured by value because the function can run after this call has
    // returned. If the mask is gone by then, updateMask() finds nothing to change.
    typed_.began(field, std::move(take), [id, member](EditRecipe& recipe, double value) {
        recipe.updateMask(id, [&](Mask& mask) { mask.*member = value; });
    });
}

} // namespace lumivale
