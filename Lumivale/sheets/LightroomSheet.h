#pragma once

#include "import/LightroomImportReport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace lumivale {

class AppModel;
class Catalog;

// Moving a Lightroom library over: a catalog, the edits saved with the photos, and the develop presets.
// The state and texts of the sheet; LightroomSheetView shows them. The long actions run on the model's
// user-initiated pool, and their ending (report, library reload) takes place even after the sheet closed.
class LightroomSheet : public QObject {
    Q_OBJECT
public:
    // The work of one action, given the open catalog; runs on a worker and may throw.
    using Work = std::function<LightroomImportReport(Catalog&)>;
    // Asks for the .lrcat file; none when cancelled.
    using CatalogPicker = std::function<std::optional<QString>()>;

    struct Services {
        CatalogPicker pickCatalog;
        // Where Lightroom keeps develop presets; default LightroomPresets::folders().
        std::optional<QStringList> presetFolders;
    };

    LightroomSheet(AppModel& model, Services services, QObject* parent = nullptr);

    const std::optional<QString>& working() const { return working_; }
    const std::optional<LightroomImportReport>& report() const { return report_; }
    const std::optional<QString>& error() const { return error_; }
    // The presets found on this computer; none until they have been counted (off the UI thread).
    std::optional<qint64> presetCount() const { return presetCount_; }
    bool importingPresets() const { return importingPresets_; }

    // The three actions.
    void chooseCatalog();
    void readSavedEdits();
    void importPresets();
    // Runs work with workingText shown; nothing without an open catalog.
    void run(const QString& workingText, Work work);

    // Texts the view shows.
    QString savedEditsExplanation() const;
    QString presetsExplanation() const;
    // "all your photos", or the folder's or collection's name in curly quotation marks.
    QString scopePhrase() const;
    // The report's lines, in their fixed order.
    static QStringList reportText(const LightroomImportReport& report);
    static QString reportNote();
    static QString catalogPanelMessage();

Q_SIGNALS:
    void changed();

private:
    void countPresets();

    AppModel& model_;
    Services services_;
    std::optional<QString> working_;
    std::optional<LightroomImportReport> report_;
    std::optional<QString> error_;
    std::optional<qint64> presetCount_;
    bool importingPresets_ = false;
};

} // namespace lumivale
