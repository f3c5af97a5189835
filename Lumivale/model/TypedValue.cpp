/*
 * Keeps a half-typed number with the photo it was typed for. began() records the field, photo and
 * callbacks; when the selection changes, photoChanged() takes the number and writes it to the
 * recorded photo, not the newly selected one.
 */
#include "model/TypedValue.h"

#include "model/AppModel.h"

namespace lumivale {

TypedValue::TypedValue(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
    connect(&model_, &AppModel::selectedIDChanged, this, &TypedValue::photoChanged);
}

void TypedValue::began(const void* field, Take take, Set set) {
    field_ = field;
    photo_ = model_.selectedID();
    take_ = std::move(take);
    set_ = std::move(set);
}

void TypedValue::ended(const void* field) {
    // A late end from another field must not discard the typing now under way.
    if (field != field_) return;
    field_ = nullptr;
    photo_.reset();
    take_ = {};
    set_ = {};
}

void TypedValue::photoChanged() {
    if (!field_ || !photo_ || !set_ || model_.selectedID() == photo_) return;
    // Taken first: ending the typing reports the end back here.
    const QString photo = *photo_;
    const Take take = std::move(take_);
    const Set set = std::move(set_);
    ended(field_);
    const auto value = take ? take() : std::nullopt;
    if (!value) return;
    EditRecipe changed = model_.recipe(photo);
    set(changed, *value);
    // An unchanged recipe leaves no empty undo step.
    if (changed == model_.recipe(photo)) return;
    model_.pushUndo(photo);
    model_.setRecipe(changed, photo);
}

} // namespace lumivale
