#pragma once

#include "catalog/Photo.h"
#include "controls/RefreshLater.h"

#include <QList>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;

namespace lumivale {

class AppModel;
class MarkButton;

// The strip under the grid, the compare panes and the edit screen that shows and sets the flag, stars
// and colour label of the photos commands act on; each press marks them all, or clears a mark they share.
class MarksBar : public QWidget {
    Q_OBJECT
public:
    explicit MarksBar(AppModel& model, QWidget* parent = nullptr);

    // What the targets have in common.
    struct Marks {
        qsizetype count = 0;
        qint64 lowestRating = 0;          // 0 without targets
        std::optional<qint64> commonFlag; // none when mixed or without targets
        // None when mixed or without targets; holds none when no target has a label.
        std::optional<std::optional<QString>> commonLabel;

        static Marks of(const QList<Photo>& targets);
        // The same of the photos at these positions of photos.
        static Marks of(const QList<Photo>& photos, const std::vector<qsizetype>& targets);
        bool operator==(const Marks&) const = default;
    };

    static QString pickHelp();
    static QString rejectHelp(bool hideRejected);
    static QString starHelp(int stars);
    static QString labelHelp(const QString& name);
    // "3 selected" for two or more targets, else empty.
    static QString countText(qsizetype count);

    // The value each press passes to the model.
    static qint64 pickPress(const Marks& marks);
    static qint64 rejectPress(const Marks& marks);
    static qint64 starPress(const Marks& marks, int stars);
    static std::optional<QString> labelPress(const QList<Photo>& targets, const QString& name);

    // Shows the model's current targets now (changes are otherwise gathered and shown once per event).
    void refresh();

    MarkButton* pickButton() const { return pick_; }
    MarkButton* rejectButton() const { return reject_; }
    MarkButton* starButton(int stars) const { return stars_.value(stars - 1); }
    MarkButton* labelButton(const QString& name) const;
    QLabel* countLabel() const { return count_; }

private:
    void showModel();

    AppModel& model_;
    Marks marks_;
    MarkButton* pick_ = nullptr;
    MarkButton* reject_ = nullptr;
    QList<MarkButton*> stars_;
    QList<MarkButton*> labels_;
    QLabel* count_ = nullptr;
    RefreshLater later_{this, [this] { showModel(); }};
};

} // namespace lumivale
