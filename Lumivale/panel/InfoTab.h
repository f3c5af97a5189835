#pragma once

#include "catalog/Photo.h"
#include "controls/RefreshLater.h"

#include <QLocale>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lumivale {

class AppModel;
class EditSession;
class FileManager;
class FlowChips;
class KeywordField;

// The side panel's Info tab: the focused photo's facts, "Show in Files", and its keywords with suggestions
// from the keywords of the scope and the labels the analysis found.
class InfoTab : public QWidget {
    Q_OBJECT
public:
    InfoTab(AppModel& model, EditSession& session, FileManager* files, QWidget* parent = nullptr);
    ~InfoTab() override;

    struct Row {
        QString label;
        QString value;
        bool operator==(const Row&) const = default;
    };
    // The fact rows of a photo; rows without a value are left out. Dates and byte counts follow the
    // locale, numbers do not.
    static QList<Row> infoRows(const Photo& photo, const std::optional<QString>& cameraSummary,
                               const QLocale& locale, const QString& home);
    // The scope's keywords, most used first, that the photo does not have yet: at most maxSuggestions.
    static QStringList suggestions(const QStringList& keywordCounts, const Photo& photo);
    static constexpr int maxSuggestions = 12;
    static QString footnote();

    void refresh();

    KeywordField* keywordField() const { return keywords_; }
    FlowChips* chips() const { return chips_; }
    QPushButton* revealButton() const { return reveal_; }
    // The value labels of the fact rows, in order.
    QList<QLabel*> valueLabels() const;
    QLabel* foundLabel() const { return found_; }

private:
    void build();

    AppModel& model_;
    EditSession& session_;
    FileManager* files_;
    QWidget* body_ = nullptr;
    QVBoxLayout* facts_ = nullptr;
    QList<Row> shownRows_;
    QPushButton* reveal_ = nullptr;
    KeywordField* keywords_ = nullptr;
    QLabel* usedTitle_ = nullptr;
    FlowChips* chips_ = nullptr;
    QLabel* foundTitle_ = nullptr;
    QLabel* found_ = nullptr;
    RefreshLater later_{this, [this] { refresh(); }};
};

} // namespace lumivale
