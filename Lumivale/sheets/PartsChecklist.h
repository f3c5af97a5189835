#pragma once

#include "recipe/RecipePart.h"

#include <QHash>
#include <QWidget>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace lumivale {

// The ten recipe parts as checkboxes with "All" and "None". A part that is not set in the recipe being
// copied is drawn dimmed with "nothing set", or, ticked anyway, with a warning that it will be cleared.
// The owner holds the ticked set: the checklist shows it and reports each change through onChange.
class PartsChecklist : public QWidget {
    Q_OBJECT
public:
    // The note beside a part: none for a part that is set; clearsNote (warning) when ticked, else "nothing set".
    struct Note {
        QString text;
        bool warning = false;
        bool operator==(const Note&) const = default;
    };
    static std::optional<Note> note(RecipePart part, const RecipeParts& ticked, const RecipeParts& available,
                                    const QString& clearsNote);

    PartsChecklist(RecipeParts available, RecipeParts all, QString emptyHelp, QString clearsNote,
                   QWidget* parent = nullptr);
    ~PartsChecklist() override;

    std::function<void(const RecipeParts&)> onChange;
    // Shows the owner's ticks.
    void setTicked(const RecipeParts& ticked);

    QPushButton* allButton() const { return all_; }
    QPushButton* noneButton() const { return none_; }
    QCheckBox* box(RecipePart part) const { return boxes_.value(part.value); }
    QLabel* noteLabel(RecipePart part) const { return notes_.value(part.value); }

private:
    void change(const RecipeParts& ticked);

    RecipeParts available_, allParts_;
    QString emptyHelp_, clearsNote_;
    RecipeParts ticked_;
    QPushButton* all_ = nullptr;
    QPushButton* none_ = nullptr;
    QHash<int, QCheckBox*> boxes_;
    QHash<int, QLabel*> notes_;
};

} // namespace lumivale
