#pragma once

#include "import/CardImport.h"

#include <QDate>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace lumivale {

class AppModel;
class Dialogs;
class VolumeWatch;

// The state and rules of the "Import from a card" sheet: the source and its days, the new folder, renaming,
// the second copy, and the import run with its outcome. The window (CardImportSheetView) only shows it
// and calls its members. The three stored settings are read from and written to the model's settings at
// once. Listing days and copying run on a thread pool; their results come back as queued calls and are
// dropped once the sheet is gone. UI thread only.
class CardImportSheet : public QObject {
    Q_OBJECT
public:
    // The platform services the sheet uses; each one left empty gets the real one.
    struct Services {
        std::shared_ptr<const VolumeList> volumes; // default: the system's mounts
        std::shared_ptr<VolumeWatch> volumeWatch;  // default: a watch of the mount table of its own
        std::shared_ptr<Dialogs> dialogs;          // the folder panel; default: the model's
        QThreadPool* pool = nullptr;               // default: the process's shared pool
        std::optional<QString> picturesFolder;     // default: the user's Pictures folder
        std::optional<QDate> today;                // default: today's date in UTC
        int cardTimeoutMs = 1000;                  // the longest wait for one card's answer
    };

    // A choice of the days picker: its text and the day it chooses (empty: every day).
    struct DayChoice {
        QString text;
        QString day;
        bool operator==(const DayChoice&) const = default;
    };

    // What an ended import leads to.
    struct Outcome {
        std::optional<QString> message;
        bool openFolder = false;
        bool close = false;
        bool operator==(const Outcome&) const = default;
    };

    CardImportSheet(AppModel& model, Services services, QObject* parent = nullptr);
    explicit CardImportSheet(AppModel& model, QObject* parent = nullptr);
    // A running import is stopped (it finishes the copies under way); its outcome goes nowhere.
    ~CardImportSheet() override;

    // The sheet is shown: the cards are listed, and the first one becomes the source unless one is chosen.
    void open();
    // Lists the cards again (mounts changed).
    void refreshCards();

    // ---- State ---------------------------------------------------------------------------------------------
    const QStringList& cards() const { return cards_; }
    const std::optional<QString>& source() const { return source_; }
    qint64 count() const { return count_; }
    const std::vector<CardImport::ShootDay>& shoots() const { return shoots_; }
    const QString& chosenDay() const { return chosenDay_; }
    // Runs the day rule: a date-shaped folder name follows the chosen day.
    void setChosenDay(const QString& day);
    QString parentPath() const;
    void setParentPath(const QString& path);
    const QString& folderName() const { return folderName_; }
    void setFolderName(const QString& name);
    bool rename() const { return rename_; }
    void setRename(bool on);
    const QString& prefix() const { return prefix_; }
    void setPrefix(const QString& prefix);
    QString backupPath() const;
    void setBackupPath(const QString& path);
    bool backupOn() const;
    void setBackupOn(bool on);
    qint64 done() const { return done_; }
    qint64 total() const { return total_; }
    bool working() const { return working_; }
    const std::optional<QString>& message() const { return message_; }

    // ---- Rules and texts ------------------------------------------------------------------------------------
    // The folder the new folder is made in: the chosen parent, else the Pictures folder.
    QString defaultParent() const;
    // defaultParent with the home folder written "~".
    QString parentLabel() const;
    // The second copy's folder with "~", or "Not chosen".
    QString backupLabel() const;
    // The source's text: its name with the photo count, or "Nothing chosen".
    QString sourceText() const;
    QString sourceLabel(const QString& path) const;
    // "May 17, 2024" in US English; a text that is not a day stays as it is.
    static QString shootDayLabel(const QString& day, const QLocale& locale = QLocale());
    // The photos Import would copy.
    qint64 toCopy() const;
    bool canImport() const;
    // The picker's choices, newest day first and then every day; empty while fewer than two days.
    std::vector<DayChoice> dayChoices(const QLocale& locale = QLocale()) const;
    QString daysCaption() const;
    QString renameCaption() const;
    QString progressLabel() const;
    // The new folder's name as it is made: cleaned, never hidden, never "." or "..".
    QString cleanFolderName() const;
    // The plan Import would run; none without a source.
    std::optional<CardImportPlan> plan() const;
    // True for a name of the form yyyy-MM-dd, with nothing before or after.
    static bool hasDateShape(const QString& name);
    // What the result (none: the run threw) leads to.
    static Outcome outcome(const std::optional<CardImportResult>& result);

    // ---- Actions ----------------------------------------------------------------------------------------------
    // Makes the folder the source and lists its days.
    void chooseSource(const QString& path);
    // The folder panels of the "Another Folder…", "Change…" and "Choose…" buttons.
    void chooseAnotherFolder();
    void changeParent();
    void chooseBackup();
    std::optional<QString> pickFolder(const QString& message);
    void startImport();
    // Stop while an import runs; otherwise Cancel, which closes the sheet.
    void stopOrCancel();
    void finishImport(const std::optional<CardImportResult>& result);
    // The window goes away: a running import stops after the copies under way, and nothing that comes
    // back from the pool reaches the sheet any more.
    void abandon();

Q_SIGNALS:
    // Anything the window shows changed.
    void changed();
    // The sheet asks to be closed.
    void closeRequested();

private:
    struct Channel;
    void listDays(const QString& path);
    void installDays(const QString& path, std::vector<CardImport::ShootDay> days);
    void installCards(const QStringList& cards);
    void setProgress(qint64 done, qint64 total);

    AppModel& model_;
    Services services_;
    std::shared_ptr<Channel> channel_;          // the way back from the pool; cut when the sheet goes
    std::shared_ptr<std::atomic<bool>> stop_;   // the running import's: set, it stops before its next file
    bool chooseFirstCard_ = false; // the next card list chooses its first card
    QStringList cards_;
    std::optional<QString> source_;
    qint64 count_ = 0;
    std::vector<CardImport::ShootDay> shoots_;
    QString chosenDay_;
    QString folderName_;
    bool rename_ = false;
    QString prefix_;
    qint64 done_ = 0;
    qint64 total_ = 0;
    bool working_ = false;
    std::optional<QString> message_;
    std::optional<CardImportPlan> running_;
};

} // namespace lumivale
