#pragma once

#include "import/LightroomImportReport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    // Asks for a folder with a message, starting in a folder; none when cancelled.
    using FolderPicker = std::function<std::optional<QString>(const QString& message, const QString& start)>;

    struct Services {
        CatalogPicker pickCatalog;
        // Where Lightroom keeps develop presets; default LightroomPresets::folders().
        std::optional<QStringList> presetFolders;
        FolderPicker pickFolder;
    };

    // A root folder of the chosen catalog that was not found here, or found as a folder too wide to open
    // whole (the whole disk, a home folder), while the sheet asks where it is.
    struct MissingRoot {
        QString lightroomPath;
        std::optional<QString> chosen; // the folder that stands for it
        bool skipped = false;
        qint64 photos = 0;           // the catalog's photos under it
        std::optional<qint64> found; // of those, how many are in the chosen folder, once counted
        size_t place = 0;            // its index among the catalog's roots
        std::optional<QString> wide; // the too-wide folder it is here, whose own photos alone come over
        qint64 foundInside = 0;      // photos found only under the root's name in the chosen folder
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
    // What chooseCatalog does with the chosen file: reads it, asks about the roots not found here (see
    // missingRoots) or, when all are found, imports it.
    void readCatalog(const QString& path);
    void readSavedEdits();
    void importPresets();
    // Runs work with workingText shown; nothing without an open catalog.
    void run(const QString& workingText, Work work);

    // The roots of the chosen catalog not found here, asked about before anything is imported; empty
    // when nothing is asked.
    const std::vector<MissingRoot>& missingRoots() const { return missingRoots_; }
    // "Where is “<folder name>” now?"; the whole path when it names no folder, and "the folder with no
    // name" for a root stored without one.
    static QString rootQuestion(const QString& lightroomPath);
    // The question for a root: rootQuestion, or for a root found as a too-wide folder "Which folder holds
    // the photos of “<name>”?".
    static QString rootQuestion(const MissingRoot& root);
    // The root's path and how many photos of the catalog lie under it.
    static QString rootDetail(const MissingRoot& root);
    // For a root found as a too-wide folder and not answered: what the import then does. Empty otherwise.
    static QString wideFolderNote(const MissingRoot& root, const QString& home);
    // A warning when the chosen folder holds none of the root's photos; empty otherwise.
    static QString chosenFolderWarning(const MissingRoot& root);
    // Asks for the folder that stands for missing root i now; items under it are looked for there.
    void chooseRoot(int index);
    // What chooseRoot does with the chosen folder: it stands for the root, and its photos are counted.
    void setRootFolder(int index, const QString& folder);
    void skipRoot(int index);
    // Imports the catalog with the roots found and chosen; the others count as missing. The folders
    // chosen are remembered for those roots: a later import of the catalog asks about them no more.
    void importWithRoots();

    // The folder presets are also read from (with its subfolders), as last chosen; remembered.
    std::optional<QString> presetFolder() const;
    void choosePresetFolder();
    // Remembers the folder and counts the presets again.
    void setPresetFolder(const QString& folder);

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
    // A read catalog with the places of its roots, waiting for the roots question.
    struct Pending;
    // Where a run ends: a report, or a catalog whose roots are to be asked about first.
    struct Step {
        std::optional<LightroomImportReport> report;
        std::shared_ptr<Pending> pending;
        std::optional<QString> failure; // a whole sentence that says what went wrong
    };
    void runSteps(const QString& workingText, std::function<Step(Catalog&)> work);
    void countPresets();
    void countFound(size_t index);
    // Where Lightroom keeps presets on this computer; presetFolders adds the chosen folder.
    QStringList computerPresetFolders() const;
    QStringList presetFolders() const;

    AppModel& model_;
    Services services_;
    std::optional<QString> working_;
    std::optional<LightroomImportReport> report_;
    std::optional<QString> error_;
    std::optional<qint64> presetCount_;
    qint64 presetCountHere_ = 0; // of those, the ones outside the chosen folder
    int presetCounting_ = 0;
    bool importingPresets_ = false;
    std::shared_ptr<Pending> pending_;
    std::vector<MissingRoot> missingRoots_;
};

} // namespace lumivale
