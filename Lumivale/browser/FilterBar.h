#pragma once

#include "controls/RefreshLater.h"
#include "model/PhotoFilter.h"

#include <QList>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace lumivale {

class AppModel;
class ElidedLabel;
class SearchBox;

// The strip of filter controls over the grid. Every control writes one field of the model's filter (or the
// stacks setting); the bar keeps nothing of its own and shows what the model holds.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    explicit FilterBar(AppModel& model, QWidget* parent = nullptr);

    static QString flagTitle(FlagFilter flag, qint64 rejectedCount);
    // The minimum rating after a click on star n: a second click on the same star clears it.
    static qint64 nextMinRating(qint64 current, int stars);
    static QString andUpText(qint64 minRating);
    static std::optional<QString> nextLabel(const std::optional<QString>& current, const QString& name);
    static QString labelHelp(const QString& name);
    static QString ratingHelp();
    static QString stacksHelp();
    static std::optional<QString> placeChip(const PhotoFilter& filter);
    static std::optional<QString> issueChip(const PhotoFilter& filter);
    static bool analysisShown(qint64 done, qint64 total);
    // How far the analysis is, 0 to 1.
    static double analysisFraction(qint64 done, qint64 total);
    static QString analysisHelp(qint64 done, qint64 total);
    // How the bar fits `room` (its width inside the margins) when the filters want `left` and the chips,
    // progress, search box and "Clear" want `right` with the box at its full width: the search box narrows
    // first, down to its least width; then the latter group takes a second row (the chips shorten only
    // where even that row is too narrow for them).
    struct Fit {
        bool twoRows = false;
        int searchWidth = 0;
        bool operator==(const Fit&) const = default;
    };
    static Fit fit(int room, int left, int right);

    // Shows the model's state now (changes are otherwise gathered and shown once per event).
    void refresh();

    QAbstractButton* flagButton(FlagFilter flag) const { return flagButtons_.value(int(flag)); }
    QAbstractButton* starButton(int stars) const { return starButtons_.value(stars - 1); }
    QAbstractButton* labelButton(const QString& name) const;
    QLabel* andUpLabel() const { return andUp_; }
    QAbstractButton* editedButton() const { return edited_; }
    QAbstractButton* stacksButton() const { return stacks_; }
    ElidedLabel* placeChipLabel() const { return placeChip_; }
    ElidedLabel* issueChipLabel() const { return issueChip_; }
    QProgressBar* analysisBar() const { return analysis_; }
    SearchBox* searchBox() const { return search_; }
    QAbstractButton* clearButton() const { return clear_; }

    QSize minimumSizeHint() const override;
    bool twoRows() const { return twoRows_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showModel();
    void fitWidth();
    int filtersWidth() const;
    int endsWidth() const;
    // A copy of the filter with one change, stored as a whole.
    template <class Change>
    void changeFilter(Change change);

    AppModel& model_;
    QList<QAbstractButton*> flagButtons_;
    QList<QAbstractButton*> starButtons_;
    QList<QAbstractButton*> labelButtons_;
    QLabel* andUp_ = nullptr;
    QAbstractButton* edited_ = nullptr;
    QAbstractButton* stacks_ = nullptr;
    ElidedLabel* placeChip_ = nullptr;
    ElidedLabel* issueChip_ = nullptr;
    QProgressBar* analysis_ = nullptr;
    SearchBox* search_ = nullptr;
    QAbstractButton* clear_ = nullptr;
    QHBoxLayout* top_ = nullptr;
    QHBoxLayout* bottom_ = nullptr;
    int filters_ = 0;       // the first items of the top row
    QList<QWidget*> ends_;  // chips, progress, search box and "Clear": at the top row's end or on a second row
    bool twoRows_ = false;
    RefreshLater later_{this, [this] { showModel(); }};
};

} // namespace lumivale
