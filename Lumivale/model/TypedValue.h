#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace lumivale {

class AppModel;
struct EditRecipe;

// A number being typed into a slider's field belongs to the photo it was typed for. Typing notes the photo
// and how the number goes into a recipe; when the focused photo changes before the text is committed, the
// number goes into that photo as its own undo step (nothing when it changes nothing) and the field stops
// typing, so that it shows the next photo. UI thread only.
class TypedValue : public QObject {
    Q_OBJECT
public:
    // Ends the field's typing; gives the number typed, none when the text reads as no number.
    using Take = std::function<std::optional<double>()>;
    using Set = std::function<void(EditRecipe&, double)>;

    explicit TypedValue(AppModel& model, QObject* parent = nullptr);

    // Typing began in the field (any pointer that tells it apart) for the focused photo. A value that is not
    // the photo's (no set) is left to the field.
    void began(const void* field, Take take, Set set);
    // Typing ended there (committed, cancelled, or the field went).
    void ended(const void* field);

private:
    void photoChanged();

    AppModel& model_;
    const void* field_ = nullptr;
    std::optional<QString> photo_;
    Take take_;
    Set set_;
};

} // namespace lumivale
