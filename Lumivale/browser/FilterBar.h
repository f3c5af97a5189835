#pragma once

#include "controls/RefreshLater.h"
#include "model/PhotoFilter.h"

#include <QList>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;

namespace lumivale {

class AppModel;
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

    // Shows the model's state now (changes are otherwise gathered and shown once per event).
    void refresh();

    QAbstractButton* flagButton(FlagFilter flag) const { return flagButtons_.value(int(flag)); }
    QAbstractButton* starButton(int stars) const { return starButtons_.value(stars - 1); }
    QAbstractButton* labelButton(const QString& name) const;
    QLabel* andUpLabel() const { return andUp_; }
    QAbstractButton* editedButton() const { return edited_; }
    QAbstractButton* stacksButton() const { return stacks_; }
    QLabel* placeChipLabel() const { return placeChip_; }
    QLabel* issueChipLabel() const { return issueChip_; }
    QProgressBar* analysisBar() const { return analysis_; }
    SearchBox* searchBox() const { return search_; }
    QAbstractButton* clearButton() const { return clear_; }

private:
    void showModel();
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
    QLabel* placeChip_ = nullptr;
    QLabel* issueChip_ = nullptr;
    QProgressBar* analysis_ = nullptr;
    SearchBox* search_ = nullptr;
    QAbstractButton* clear_ = nullptr;
    RefreshLater later_{this, [this] { showModel(); }};
};

} // namespace lumivale
