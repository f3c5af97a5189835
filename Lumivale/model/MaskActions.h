#pragma once

#include "model/TypedValue.h"
#include "recipe/Mask.h"

#include <QString>
#include <functional>
#include <optional>

namespace lumivale {

class AppModel;
class EditSession;

// What the Masks tab does to the focused photo's masks and to the edit session, without widgets: adding,
// selecting, switching on and off, duplicating, deleting and renaming masks, their shapes, the slider
// bindings and the begin actions of a drag. Masks are addressed by id. A one-shot change is one undo step
// and is stored only when it changes the recipe, so an action on a mask that is gone, or one that changes
// nothing, leaves the history (and its redo) alone; without a focused photo no recipe changes, while the
// session's part still happens.
class MaskActions {
public:
    // A shape's role: which of its mask's lists holds it.
    enum class Role { plus, minus, intersect };
    // The yes-or-no fields the toggles write.
    enum class Flag { autoEdge, refine, invert };

    MaskActions(AppModel& model, EditSession& session);

    AppModel& model() const { return model_; }
    EditSession& session() const { return session_; }

    // ---- The list -------------------------------------------------------------------------------------------
    // An empty mask of the kind at the end of the list, selected, the overlay shown; crop and healing end.
    void addMask(const QString& kind);
    // A ready-made mask at the end of the list, selected, the overlay hidden to show the finished look.
    void applyQuickFix(const Mask& ready);
    // Every mask gone, nothing selected.
    void removeAllMasks();
    // Selects the top-level mask, or deselects it when it is the selected one; the overlay is shown.
    void selectMask(const QString& id);
    void toggleEnabled(const QString& id);
    // Amount back to 100 and the fourteen sliders to 0.
    void resetSliders(const QString& id);
    // A deep copy with new ids right after the mask, selected.
    void duplicateMask(const QString& id);
    void deleteMask(const QString& id);
    void renameMask(const QString& id, const QString& name);

    // ---- Shapes -------------------------------------------------------------------------------------------
    // An empty shape of the kind in the mask's list for the role; it becomes the one being placed.
    void addShape(const QString& maskID, const QString& kind, Role role);
    // Places the shape (none: the mask itself) and shows the overlay.
    void placeShape(const std::optional<QString>& shapeID);
    void removeShape(const QString& maskID, const QString& shapeID);
    // What the kind tools edit: the shape being placed when it belongs to the selected mask, else the mask.
    static Mask target(const Mask& selected, const std::optional<QString>& placingShapeID);
    static void appendShape(Mask& mask, Role role, Mask shape);

    // ---- Writes ---------------------------------------------------------------------------------------------
    // One undo step: the change on the mask with this id anywhere in the tree; false when nothing was stored.
    bool editMask(const QString& id, const std::function<void(Mask&)>& change);
    void setFlag(const QString& id, Flag flag, bool on);
    void setPerson(const QString& id, std::int64_t person);
    void clearPaint(const QString& id);

    // A slider's binding: the field of the mask with this id, or the fallback when it is gone. Writing takes
    // no undo step (the begin action took it) and stores only when the mask exists.
    double value(const QString& id, double Mask::*field, double fallback) const;
    void write(const QString& id, double Mask::*field, double value);
    // The begin of a drag, a typed value or a reset: one undo step for the whole change. Adjustment sliders
    // hide the overlay to show the result; shape sliders show it to show the area.
    void beginMaskChange(const QString& id);
    void beginShapeEdit(const QString& id);

    // Whether the field has the keyboard, for the screen's single keys.
    void noteTyping(bool typing);
    // The same for a slider's field of the mask's value; the number typed goes to the photo it was typed
    // for, however soon the photo changes.
    void noteSliderTyping(bool typing, const void* field, TypedValue::Take take, const QString& id,
                          double Mask::*member);

private:
    void checkpointFor(const QString& id);
    void addReady(const Mask& mask, bool showOverlay);

    AppModel& model_;
    EditSession& session_;
    TypedValue typed_;
};

} // namespace lumivale
