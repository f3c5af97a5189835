#pragma once

// A model on a scratch catalog and settings file, with scripted dialogs, Trash and volume watch.

#include "catalog/CatalogTestSupport.h"
#include "fixtures/FixtureImages.h"
#include "model/AppModel.h"
#include "model/Dialogs.h"
#include "model/Settings.h"
#include "model/Trash.h"
#include "model/VolumeWatch.h"
#include "support/EventWait.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <deque>
#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace lumivale::testing {

inline void ensureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_model";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// Runs the event loop until the model's background reads are all back (at most 20 s).
inline bool settle(AppModel& model) {
    return waitUntil([&] {
        if (model.pendingWork() != 0) return false;
        QCoreApplication::processEvents(); // what the last answer set off
        return model.pendingWork() == 0;
    });
}

// Answers panels and alerts from queues; remembers what was asked.
struct ScriptedDialogs : Dialogs {
    std::deque<std::optional<QString>> folders;
    std::deque<int> answers;
    std::deque<std::optional<QString>> texts;
    QList<FolderPanel> panels;
    QList<Alert> alerts;
    QList<TextQuestion> questions;

    std::optional<QString> chooseFolder(const FolderPanel& panel) override {
        panels.append(panel);
        if (folders.empty()) return std::nullopt;
        auto folder = folders.front();
        folders.pop_front();
        return folder;
    }
    int showAlert(const Alert& alert) override {
        alerts.append(alert);
        if (answers.empty()) return -1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> askText(const TextQuestion& question) override {
        questions.append(question);
        if (texts.empty()) return std::nullopt;
        auto text = texts.front();
        texts.pop_front();
        return text;
    }
};

// Moves files into its own folder, failing the file names it is told to fail.
struct FakeTrash : Trash {
    QString folder;
    QStringList failing;
    QStringList moved;
    bool moveToTrash(const QString& path) override {
        if (failing.contains(QFileInfo(path).fileName())) return false;
        moved.append(path);
        return QFile::rename(path, folder + "/" + QFileInfo(path).fileName());
    }
};

struct FakeVolumeWatch : VolumeWatch {
    int installs = 0;
    void install() override { ++installs; }
};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(scratch.dir.isValid());
        settings = std::make_shared<Settings>(scratch.path("settings.ini"));
        dialogs = std::make_shared<ScriptedDialogs>();
        trash = std::make_shared<FakeTrash>();
        trash->folder = scratch.path("Trash");
        QDir().mkpath(trash->folder);
        watch = std::make_shared<FakeVolumeWatch>();
    }

    AppModel::Environment environment() {
        AppModel::Environment env;
        env.settings = settings;
        env.dialogs = dialogs;
        env.trash = trash;
        env.volumeWatch = watch;
        env.catalogPath = scratch.catalogPath();
        env.volumePrefixes = QStringList{"/Volumes", scratch.path("media")};
        env.dailyBackup = false;
        env.existenceTimeoutMs = 10000; // a loaded test machine must not turn slow answers into missing folders
        return env;
    }

    // A started model, its start-up reads back.
    AppModel& start() {
        model = std::make_unique<AppModel>(environment());
        EXPECT_TRUE(settle(*model));
        return *model;
    }

    // A catalog beside the model's, on the same file, for setting up and checking rows.
    Catalog& catalog() {
        if (!catalog_) catalog_ = std::make_unique<Catalog>(scratch.catalogPath());
        return *catalog_;
    }

    // Small JPEGs in the folder (made with its parents); names in order, one minute apart from 10:00.
    QString makeFolder(const QString& relative, const QStringList& names, fixtures::ExifFields exif = {}) {
        const QString folder = scratch.path(relative);
        QDir().mkpath(folder);
        int minute = 0;
        for (const QString& name : names) {
            fixtures::ExifFields fields = exif;
            if (!fields.dateTimeOriginal) fields.dateTimeOriginal = QString("2024:05:01 10:%1:00").arg(minute++, 2, 10, QChar('0'));
            EXPECT_TRUE(fixtures::writeJPEG(folder + "/" + name, 16, 12, fields));
        }
        return folder;
    }

    // Opens the folder and waits for its scan.
    void open(const QString& folder) {
        model->openFolder(folder);
        ASSERT_TRUE(settle(*model));
    }

    QStringList names(const QList<Photo>& photos) const {
        QStringList list;
        for (const Photo& photo : photos) list.append(photo.fileName);
        return list;
    }
    QStringList names() const { return names(model->photos()); }
    QStringList visibleNames() const { return names(model->visiblePhotos()); }
    const Photo& photo(const QString& fileName) const {
        for (const Photo& p : model->photos())
            if (p.fileName == fileName) return p;
        static Photo none;
        ADD_FAILURE() << "no photo " << fileName.toStdString();
        return none;
    }
    QString id(const QString& fileName) const { return photo(fileName).id; }

    Scratch scratch;
    std::shared_ptr<Settings> settings;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::shared_ptr<FakeTrash> trash;
    std::shared_ptr<FakeVolumeWatch> watch;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<Catalog> catalog_;
};

} // namespace lumivale::testing
