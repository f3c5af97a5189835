#pragma once

// An export sheet over a scratch settings file, with scripted panels, file manager and export engine.

#include "catalog/CatalogTestSupport.h"
#include "fixtures/FixtureImages.h"
#include "model/Settings.h"
#include "sheets/ExportSheet.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <deque>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace lumivale::testing {

// Answers panels from queues (an empty queue cancels) and remembers what was asked.
struct ScriptedPanels : ExportPanels {
    std::deque<std::optional<QString>> saves, folders, files;
    QList<SavePanel> savePanels;
    QList<FolderPanel> folderPanels;
    QList<FilePanel> filePanels;

    static std::optional<QString> next(std::deque<std::optional<QString>>& queue) {
        if (queue.empty()) return std::nullopt;
        auto answer = queue.front();
        queue.pop_front();
        return answer;
    }
    std::optional<QString> saveFile(const SavePanel& panel) override {
        savePanels.append(panel);
        return next(saves);
    }
    std::optional<QString> chooseFolder(const FolderPanel& panel) override {
        folderPanels.append(panel);
        return next(folders);
    }
    std::optional<QString> chooseFile(const FilePanel& panel) override {
        filePanels.append(panel);
        return next(files);
    }
};

struct RecordingFileManager : FileManager {
    QStringList shownFolders, revealedFiles;
    void showFolder(const QString& path) override { shownFolders.append(path); }
    void revealFile(const QString& path) override { revealedFiles.append(path); }
};

// An engine the test drives by hand: it starts nothing by itself; report() hands back one photo's outcome,
// finish() says no more will come. Outcomes and the end arrive from this thread, as a worker's would.
struct ScriptedRunner : ExportRunner {
    std::vector<ExportJob> jobs;
    OnOutcome onOutcome;
    OnFinished onFinished;
    bool started = false;
    bool stopped = false;
    int* stops = nullptr; // counts stop() where the test can still see it after the runner is gone

    void start() override { started = true; }
    void stop() override {
        stopped = true;
        if (stops) ++*stops;
    }
    void report(std::size_t index, const std::optional<QString>& path, const QString& error = {}) {
        ExportOutcome outcome;
        outcome.index = index;
        outcome.path = path;
        outcome.error = error;
        onOutcome(outcome);
    }
    void finish() { onFinished(); }
};

// Makes ScriptedRunners and keeps a pointer to each (they belong to the sheet).
struct ScriptedRunners {
    std::vector<ScriptedRunner*> made;
    int stops = 0;
    ExportRunner::Factory factory() {
        return [this](std::vector<ExportJob> jobs, ExportRunner::OnOutcome onOutcome,
                      ExportRunner::OnFinished onFinished) -> std::unique_ptr<ExportRunner> {
            auto runner = std::make_unique<ScriptedRunner>();
            runner->jobs = std::move(jobs);
            runner->onOutcome = std::move(onOutcome);
            runner->onFinished = std::move(onFinished);
            runner->stops = &stops;
            made.push_back(runner.get());
            return runner;
        };
    }
};

class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.dir.isValid());
        settings = std::make_unique<Settings>(scratch.path("settings.ini"));
        panels = std::make_shared<ScriptedPanels>();
        files = std::make_shared<RecordingFileManager>();
    }

    void TearDown() override {
        sheet.reset();
        // Runners let go on the global pool; nothing may outlive the scratch folder.
        QThreadPool::globalInstance()->waitForDone();
    }

    ExportSheet::Services services(bool scriptedEngine = false) {
        ExportSheet::Services s;
        s.settings = settings.get();
        s.panels = panels;
        s.fileManager = files;
        s.timeZone = [] { return QTimeZone::utc(); };
        s.libraryFiles = [this](const QString& folder) {
            QStringList inFolder;
            for (const QString& file : libraryFiles)
                if (QFileInfo(file).absolutePath() == folder) inFolder.append(file);
            return inFolder;
        };
        if (scriptedEngine) s.runners = runners.factory();
        return s;
    }

    ExportSheet& open(const QList<Photo>& photos, bool scriptedEngine = false,
                      const QHash<QString, EditRecipe>& recipes = {}) {
        sheet = std::make_unique<ExportSheet>(photos, recipes, services(scriptedEngine));
        return *sheet;
    }

    // A catalogue photo of a file at the relative path, with the pixel size the catalogue gives it.
    Photo photoAt(const QString& relative, qint64 width = 16, qint64 height = 12) {
        Photo photo = makePhoto(scratch.path(relative));
        photo.pixelWidth = width;
        photo.pixelHeight = height;
        return photo;
    }

    // The same, with a small JPEG written there.
    Photo jpegAt(const QString& relative, const QString& taken = "2024:05:01 10:00:00") {
        QDir().mkpath(QFileInfo(scratch.path(relative)).path());
        fixtures::ExifFields exif;
        exif.dateTimeOriginal = taken;
        EXPECT_TRUE(fixtures::writeJPEG(scratch.path(relative), 16, 12, exif));
        return photoAt(relative);
    }

    // The run ends (the engine's results back on the UI thread).
    bool runEnds() { return waitUntil([&] { return !sheet->working(); }); }

    // The names in a folder, sorted; hidden files included.
    QStringList filesIn(const QString& relative) const {
        QStringList names = QDir(scratch.path(relative)).entryList(QDir::Files | QDir::Hidden | QDir::System);
        names.sort();
        return names;
    }

    Scratch scratch;
    std::unique_ptr<Settings> settings;
    std::shared_ptr<ScriptedPanels> panels;
    std::shared_ptr<RecordingFileManager> files;
    ScriptedRunners runners;
    QStringList libraryFiles;
    std::unique_ptr<ExportSheet> sheet;
};

} // namespace lumivale::testing
