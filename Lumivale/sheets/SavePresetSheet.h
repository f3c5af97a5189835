#pragma once

#include "model/Alert.h"
#include "recipe/RecipePart.h"

#include <QObject>
#include <QString>

namespace lumivale {

class AppModel;

// The state and rules of the save preset sheet: the typed name, the parts to store with the first
// untick narrowing them to the photo's own set parts, the caption, and saving (asking first before a user
// preset of the same file is replaced). SavePresetSheetView shows it and calls it. UI thread only.
class SavePresetSheet : public QObject {
    Q_OBJECT
public:
    static const QString emptyHelp;
    static const QString clearsNote;

    explicit SavePresetSheet(AppModel& model, QObject* parent = nullptr);
    ~SavePresetSheet() override;

    const QString& name() const { return name_; }
    void setName(const QString& name);
    QString trimmedName() const { return name_.trimmed(); }
    const RecipeParts& ticked() const { return ticked_; }
    // The first change that takes a part away also unticks every part the photo leaves unset.
    void setTicked(const RecipeParts& parts);
    bool narrowed() const { return narrowed_; }
    bool choosing() const { return choosing_; }
    void setChoosing(bool on);

    // The parts set on the focused photo.
    RecipeParts touched() const;
    bool storesAll() const;
    QString caption() const;
    bool canSave() const { return !trimmedName().isEmpty() && !ticked_.empty(); }

    // The question asked before a name replaces a user preset's file; none when nothing is replaced.
    std::optional<Alert> replaceQuestion() const;
    static constexpr int replaceAnswer = 0;
    // Saves (after asking, when a user preset would be replaced); true when the sheet should close.
    bool save();

Q_SIGNALS:
    void changed();

private:
    AppModel& model_;
    QString name_;
    RecipeParts ticked_ = RecipePart::allParts();
    bool choosing_ = false;
    bool narrowed_ = false;
};

} // namespace lumivale
