#pragma once

#include "catalog/Photo.h"
#include "export/ExportNaming.h"
#include "export/ExportSettings.h"
#include "export/SavedExport.h"
#include "model/FileManager.h"
#include "recipe/EditRecipe.h"
#include "sheets/ExportPanels.h"
#include "sheets/ExportRunner.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumivale {

class Settings;

// The export sheet's state and every rule it shows: the export settings it keeps between uses (each read
// from the settings store when needed and written there at once), the form's texts and visibility, the
// saved presets, the naming section and the run. The view only shows these members and calls them.
// UI thread only; files are read and written on the thread pool, never on the UI thread.
class ExportSheet : public QObject {
    Q_OBJECT
public:
    enum class Destination { ask, beside };
    static const std::vector<Destination>& destinations();
    static QString rawValue(Destination destination);
    static std::optional<Destination> destinationFromRaw(const QString& raw);
    static QString label(Destination destination);

    // What the sheet reaches outside itself; tests script each one.
    struct Services {
        Settings* settings = nullptr;              // required; outlives the sheet
        std::shared_ptr<ExportPanels> panels;      // none: every panel is cancelled
        std::shared_ptr<FileManager> fileManager;  // none: nothing is shown
        std::function<QTimeZone()> timeZone;       // none: the system's
        // The files the library holds as photos in a folder (a catalog query); called off the UI thread.
        std::function<QStringList(const QString& folder)> libraryFiles;
        ExportRunner::Factory runners;             // none: ExportRunner::batch()
        QThreadPool* pool = nullptr;               // none: the global pool
    };

    // The settings keys, all under "export".
    struct Keys {
        static inline const QString format = QStringLiteral("exportFormat");
        static inline const QString quality = QStringLiteral("exportQuality");
        static inline const QString resize = QStringLiteral("exportResize");
        static inline const QString longEdge = QStringLiteral("exportLongEdge");
        static inline const QString resizeMode = QStringLiteral("exportResizeMode");
        static inline const QString shortEdge = QStringLiteral("exportShortEdge");
        static inline const QString fitWidth = QStringLiteral("exportFitWidth");
        static inline const QString fitHeight = QStringLiteral("exportFitHeight");
        static inline const QString megapixels = QStringLiteral("exportMegapixels");
        static inline const QString percent = QStringLiteral("exportPercent");
        static inline const QString resolution = QStringLiteral("exportResolution");
        static inline const QString wideColor = QStringLiteral("exportWideColor");
        static inline const QString namePattern = QStringLiteral("exportNamePattern");
        static inline const QString suffix = QStringLiteral("exportSuffix");
        static inline const QString rename = QStringLiteral("exportRename");
        static inline const QString metadata = QStringLiteral("exportMetadata");
        static inline const QString sharpening = QStringLiteral("exportSharpening");
        static inline const QString watermark = QStringLiteral("exportWatermark");
        static inline const QString watermarkPlace = QStringLiteral("exportWatermarkPlace");
        static inline const QString watermarkOpacity = QStringLiteral("exportWatermarkOpacity");
        static inline const QString watermarkImage = QStringLiteral("exportWatermarkImage");
        static inline const QString destination = QStringLiteral("exportDestination");
        static inline const QString subfolder = QStringLiteral("exportSubfolder");
        static inline const QString lastFolder = QStringLiteral("exportLastFolder");
        static inline const QString presets = QStringLiteral("exportPresets");
        // Presets text that could not be read, kept before it is written over.
        static inline const QString unreadablePresets = QStringLiteral("exportPresetsUnreadable");
    };

    static inline const QString customChoice = QStringLiteral("custom");

    ExportSheet(QList<Photo> photos, QHash<QString, EditRecipe> recipes, Services services, QObject* parent = nullptr);
    // Stops a run under way; its started photos finish in the background and their results go nowhere.
    ~ExportSheet() override;

    const QList<Photo>& photos() const { return photos_; }
    const QHash<QString, EditRecipe>& recipes() const { return recipes_; }
    bool single() const { return photos_.size() == 1; }

    // ---- Stored settings (numbers unbounded; unknown enumeration texts read as the default) -------------
    ExportFormat format() const;
    void setFormat(ExportFormat format);
    double quality() const; // percent
    void setQuality(double percent);
    bool resize() const;
    void setResize(bool on);
    int longEdge() const;
    void setLongEdge(int pixels);
    ResizeMode resizeMode() const;
    void setResizeMode(ResizeMode mode);
    int shortEdge() const;
    void setShortEdge(int pixels);
    int fitWidth() const;
    void setFitWidth(int pixels);
    int fitHeight() const;
    void setFitHeight(int pixels);
    double megapixels() const;
    void setMegapixels(double value);
    double percent() const;
    void setPercent(double value);
    int resolution() const;
    void setResolution(int ppi);
    bool wideColor() const;
    void setWideColor(bool on);
    QString namePattern() const;
    void setNamePattern(const QString& pattern);
    QString suffix() const; // read only
    QString rename() const;
    void setRename(const QString& prefix);
    ExportMetadata metadata() const;
    void setMetadata(ExportMetadata metadata);
    OutputSharpening sharpening() const;
    void setSharpening(OutputSharpening sharpening);
    QString watermark() const;
    void setWatermark(const QString& text);
    WatermarkPlace watermarkPlace() const;
    void setWatermarkPlace(WatermarkPlace place);
    double watermarkOpacity() const; // percent
    void setWatermarkOpacity(double percent);
    QString watermarkImage() const;
    void setWatermarkImage(const QString& path);
    Destination destination() const;
    void setDestination(Destination destination);
    QString subfolder() const;
    void setSubfolder(const QString& name);
    QString lastFolder() const;
    void setLastFolder(const QString& path);
    QString presetsJSON() const;

    // ---- View state ------------------------------------------------------------------------------------
    bool customNaming() const { return customNaming_; }
    const QHash<QString, QString>& exampleDays() const { return exampleDays_; }
    bool working() const { return working_; }
    int done() const { return done_; }
    const QStringList& failures() const { return failures_; }
    const std::optional<QString>& error() const { return error_; }
    bool namingPreset() const { return namingPreset_; }
    void setNamingPreset(bool shown);
    const QString& presetName() const { return presetName_; }
    void setPresetName(const QString& name);
    const std::optional<QString>& finished() const { return finished_; }

    // ---- Form --------------------------------------------------------------------------------------------
    QString title() const;
    QString summary() const;
    bool showsQuality() const;
    // The quality as the form shows it: the whole number, the fraction dropped.
    QString qualityText() const;
    QString resolutionHint() const;
    bool watermarkFieldEnabled() const;
    // "None" (shown in the secondary colour) or the logo file's name.
    QString logoName() const;
    bool hasLogo() const;
    bool showsWatermarkPlacement() const;
    // "Couldn't export: " and the first five failures, or empty.
    QString failureLine() const;
    // The photos exported from the picture saved inside the file (their RAW data couldn't be read):
    // "From the picture saved inside the file: " and the first five names, or empty.
    QString savedPictureLine() const;
    void chooseLogo();
    void removeLogo();

    // ---- Presets -----------------------------------------------------------------------------------------
    SavedExports loadPresets() const;
    // Writes the whole map; text already stored that does not decode is kept under Keys::unreadablePresets
    // first, so no save or delete loses presets it could not read.
    void storePresets(const SavedExports& presets);
    SavedExport currentPreset() const;
    void applyPreset(const SavedExport& preset);
    // "Save These Settings…": an empty name, the prompt shown.
    void beginSavingPreset();
    // The prompt's "Save": the current settings under the trimmed name, unless it is blank.
    void saveCurrentAsPreset();
    void deletePreset(const QString& name);

    // ---- Naming --------------------------------------------------------------------------------------------
    QString namingChoice() const;
    void setNamingChoice(const QString& choice);
    bool showsSubfolderField() const { return destination() == Destination::beside; }
    bool showsPatternField() const { return namingChoice() == customChoice; }
    QString liveExample() const;
    // When the sheet comes on screen: the pattern brought over from the older naming settings, and the
    // capture days of the first two photos read on the pool (exampleDays fills in when they arrive).
    void prepareNaming();
    // The folder made beside each original: spaces and tabs trimmed, "/" made "-", cleaned like a file
    // name (no leading dots, no control characters, not too long); "Edited" when nothing is left.
    static QString cleanedSubfolder(const QString& name);

    // ---- Run -------------------------------------------------------------------------------------------------
    // The export settings of the stored ones (the logo only when its file exists now).
    ExportSettings buildExportSettings() const;
    void runExport();
    // The left button: stops a run, or asks to close the sheet.
    void stopOrClose();
    // Starts no further photo of the run under way.
    void stop();
    void showInFiles();
    bool showsProgress() const { return working_ && !single(); }
    bool showsSpinner() const { return working_ && single(); }
    QString progressLabel() const;
    QString finishedText() const;
    QString leftButtonTitle() const;
    QString rightButtonTitle() const;
    bool rightButtonEnabled() const;

Q_SIGNALS:
    // A stored setting changed (here or in another sheet).
    void settingsChanged();
    void stateChanged();
    void dismissRequested();

private:
    struct RunPlan;
    struct Naming;

    // Spaces and tabs off both ends; line breaks stay.
    static QString trimmedSpacesAndTabs(const QString& text);
    QVariant stored(const QString& key) const;
    int intSetting(const QString& key, int fallback) const;
    double doubleSetting(const QString& key, double fallback) const;
    bool boolSetting(const QString& key, bool fallback) const;
    QString textSetting(const QString& key, const QString& fallback) const;
    void write(const QString& key, const QVariant& value);
    // The export settings without looking at the disk (the logo taken as it is stored).
    ExportSettings settingsFromStore() const;
    QTimeZone zone() const;
    QThreadPool* pool() const;
    QString targetFolder(const Photo& photo) const;

    void startRun(const RunPlan& plan);
    void namesSettled(quint64 run, const Naming& naming);
    void outcomeArrived(quint64 run, const ExportOutcome& outcome);
    void runFinished(quint64 run);
    void endRun();
    void releaseRunner();
    // Runs work on the pool and hands its result to then(sheet, result) on the UI thread, while the sheet lives.
    template <class Work, class Then>
    void inBackground(Work work, Then then);

    QList<Photo> photos_;
    QHash<QString, EditRecipe> recipes_;
    Services services_;

    bool customNaming_ = false;
    QHash<QString, QString> exampleDays_;
    bool working_ = false;
    int done_ = 0;
    QStringList failures_;
    std::optional<QString> error_;
    bool namingPreset_ = false;
    QString presetName_;
    std::optional<QString> finished_;

    // The run: its number (results of older runs are dropped), its engine and what comes back.
    quint64 run_ = 0;
    std::shared_ptr<ExportRunner> runner_;
    bool stopRequested_ = false;
    QString revealLocation_;
    std::optional<QString> lastWritten_;
    QMap<std::size_t, QString> failedNames_; // by place in the sheet
    QMap<std::size_t, QString> savedPictureNames_; // the same
};

template <class Work, class Then>
void ExportSheet::inBackground(Work work, Then then) {
    // The result goes through the application object, which outlives every sheet; the guard is read only
    // on the UI thread, so a sheet closed meanwhile simply gets nothing.
    QPointer<ExportSheet> guard(this);
    pool()->start([guard, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, then = std::move(then), result = std::move(result)]() mutable {
                if (guard) then(*guard, std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace lumivale
