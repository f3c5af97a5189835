/*
 * Checks the import from Lightroom in three layers: the static functions that turn reports and
 * missing roots into sentences, the sheet working on a real model and scratch catalog, and the
 * view on top of it. A sheet's work runs in the background, so the tests start a job, look at
 * working() where that matters, call settle() and then read the report, the error or the missing
 * roots. A catalog import can stop halfway with questions about folders, which are answered
 * through a queue of panel answers before importWithRoots() goes on.
 */
#include "catalog/FolderPaths.h"
#include "catalog/PresetStore.h"
#include "fixtures/LightroomCatalogWriter.h"
#include "model/ModelTestSupport.h"
#include "sheets/LightroomSheet.h"
#include "sheets/LightroomSheetView.h"
#include "support/TestFiles.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QApplication>
#include <QTest>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Adds to the model fixture a scratch place for presets and panels that answer from the test's own
// values.
class LightroomSheetTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The preset folder is set through a static function, not on one object, so it must point
        // into the scratch folder before a test imports presets into it.
        PresetStore::setFolder(scratch.path("Presets"));
        QDir().mkpath(scratch.path("Presets"));
        presetFolders = {scratch.path("Adobe/CameraRaw/Settings")};
    }

    // Builds a sheet whose catalog panel gives the same answer at each call, with nullopt standing
    // for Cancel. The folder panel takes its answers from the front of pickedFolders when it is
    // asked, so a test may fill the queue after making the sheet; an empty queue also counts as
    // Cancel.
    std::unique_ptr<LightroomSheet> makeSheet(std::optional<QString> pickedCatalog = std::nullopt) {
        auto sheet = std::make_unique<LightroomSheet>(
            *model, LightroomSheet::Services{[pickedCatalog] { return pickedCatalog; }, presetFolders,
                                             [this](const QString& message, const QString&) {
                                                 folderMessages << message;
                                                 return pickedFolders.isEmpty() ? std::nullopt
                                                                                : pickedFolders.takeFirst();
                                             }});
        // Waits here so that callers can read the preset count straight away, as
        // makeSheet()->presetsExplanation() does.
        EXPECT_TRUE(settle(*model));
        return sheet;
    }

    // Writes a small XMP preset into the first preset folder. The settings go in as they are, as
    // attributes of rdf:Description, so the caller supplies names and quotes. The name serves as
    // file name and as XML text, so it must be plain in both.
    void writePreset(const QString& name, const char* settings) {
        ASSERT_TRUE(writeFile(presetFolders[0] + "/" + name + ".xmp",
                              QByteArray("<x:xmpmeta><rdf:Description ") + settings + "><crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                                  name.toUtf8() + "</rdf:li></rdf:Alt></crs:Name></rdf:Description></x:xmpmeta>"));
    }

    // Where the sheet looks for this computer's presets. The folder set in SetUp() isn't created
    // there, so until writePreset() puts a file in it there is nothing to find.
    QStringList presetFolders;
    QList<std::optional<QString>> pickedFolders; // the folder panel's answers, in turn
    // The message of each folder request in order, cancelled ones included, since it is noted
    // before the answer is taken.
    QStringList folderMessages;
};

} // namespace

TEST(LightroomSheetText, ReportLines) {
    const QString nothing = "Nothing from Lightroom was found there.";
    // Counts left at their default give no line, so this report makes exactly two lines, both in
    // the singular.
    LightroomImportReport one;
    one.photos = 1;
    one.virtualCopies = 1;
    LightroomImportReport many;
    many.photos = 2;
    many.editsImported = 2;
    many.editsKept = 1;
    many.marks = 4;
    many.keywords = 3;
    many.collections = 1;
    many.presets = 5;
    many.missingFiles = 1;
    many.virtualCopies = 2;
    many.unsupported = {{"spot removal", 2}, {"masks", 5}, {"Zones", 0}};
    // Whole lists are compared, so a missing line, an extra one or a changed order fails the case.
    const struct {
        LightroomImportReport report;
        QStringList lines;
    } cases[] = {
        {{}, {nothing}},
        {one, {"1 photo matched.", "1 virtual copy was skipped: Lumivale keeps one edit per photo."}},
        {many,
         {"2 photos matched.", "2 edits brought over.", "1 already edited in Lumivale and left as it is.",
          "Stars, flags or labels set on 4.", "Keywords added to 3.", "1 collection brought over.",
          "5 presets added.", "1 photo in the catalog couldn't be found on disk (is a drive disconnected?).",
          "2 virtual copies were skipped: Lumivale keeps one edit per photo.",
          // plain string order: capitals first; listed whatever their number
          "0 had Zones, which can't be carried over: redo those here.",
          "5 had masks, which can't be carried over: redo those here.",
          "2 had spot removal, which can't be carried over: redo those here."}},
    };
    for (const auto& c : cases) EXPECT_EQ(LightroomSheet::reportText(c.report), c.lines);
}

TEST(LightroomSheetText, NothingLeftBehindWithoutAWord) {
    LightroomImportReport again;
    again.photos = 3;
    // Edits from an earlier import and edits made in Lumivale stay apart: 2 and 3 give two lines
    // and are not added up to 5.
    again.editsBroughtBefore = 2;
    again.editsKept = 3;
    again.unreadableEdits = 1;
    LightroomImportReport once;
    once.editsBroughtBefore = 1;
    once.unreadableEdits = 2;
    LightroomImportReport files;
    files.photos = 5;
    files.collections = 2;
    files.smartCollections = 6;
    // Videos, PSDs and other files share one line that opens with their sum: 1 + 1 gives "2 files"
    // here, and 3 + 2 + 2 gives "7 files" in the last report. Kinds with a count of zero are left
    // out of the list after the colon.
    files.videos = 1;
    files.psds = 1;
    // Given in the other order on purpose: the lines come out sorted by name. These say "brought
    // over", where the unsupported ones say "carried over".
    files.unheld = {{"negative Dehaze", 2}, {"Color Grading Global Luminance", 1}};
    LightroomImportReport one;
    one.smartCollections = 1;
    one.otherFiles = 1;
    LightroomImportReport many;
    many.videos = 3;
    many.psds = 2;
    many.otherFiles = 2;
    const struct {
        LightroomImportReport report;
        QStringList lines;
    } cases[] = {
        {again,
         {"3 photos matched.", "2 edits brought over by an earlier import and left as they are.",
          "3 already edited in Lumivale and left as they are.",
          "1 photo's develop settings couldn't be read: its edit was left out."}},
        {once,
         {"1 edit brought over by an earlier import and left as it is.",
          "2 photos' develop settings couldn't be read: their edits were left out."}},
        {files,
         {"5 photos matched.", "2 collections brought over.",
          "6 smart collections were left out: Lumivale doesn't have smart collections.",
          "2 files Lumivale doesn't open were left out: 1 video, 1 PSD.",
          "1 had Color Grading Global Luminance, which can't be brought over: redo those here.",
          "2 had negative Dehaze, which can't be brought over: redo those here."}},
        {one,
         {"1 smart collection was left out: Lumivale doesn't have smart collections.",
          "1 file Lumivale doesn't open was left out: 1 other file."}},
        {many, {"7 files Lumivale doesn't open were left out: 3 videos, 2 PSDs, 2 other files."}},
    };
    for (const auto& c : cases) EXPECT_EQ(LightroomSheet::reportText(c.report), c.lines);
}

TEST(LightroomSheetText, SkippedFoldersAndPresetsThatDidNotComeOver) {
    LightroomImportReport skipped;
    skipped.skippedFiles = 1;
    skipped.missingFiles = 2;
    LightroomImportReport presets;
    presets.presets = 1;
    presets.presetsExisting = 2;
    // The third value tells whether the preset was left out. "Auto" keeps the default and reads
    // "wasn't added"; "Soft" has false, so it was added and the note merely names what it lost.
    presets.presetNotes = {{"Auto", "it uses Auto Tone, which Lumivale doesn't have"},
                           {"Soft", "Dehaze \u221215 can't be brought over", false}};
    LightroomImportReport many;
    many.presetsExisting = 1;
    // Three more notes than the report spells out: 20 get a line of their own and 23 - 20 = 3 are
    // summed up in the last line. The line about existing presets doesn't use up one of the 20.
    for (int i = 0; i < 23; ++i) many.presetNotes.append({QString::number(i), "it holds no develop setting Lumivale can use"});
    QStringList manyLines{"1 preset was left out: Lumivale has a preset of that name."};
    for (int i = 0; i < 20; ++i)
        manyLines << "\u201C" + QString::number(i) + "\u201D wasn't added: it holds no develop setting Lumivale can use.";
    manyLines << "and 3 more.";
    const struct {
        LightroomImportReport report;
        QStringList lines;
    } cases[] = {
        {skipped,
         {"2 photos in the catalog couldn't be found on disk (is a drive disconnected?).",
          "1 photo in folders you skipped was left out."}},
        {presets,
         {"1 preset added.", "2 presets were left out: Lumivale has presets of those names.",
          "\u201CAuto\u201D wasn't added: it uses Auto Tone, which Lumivale doesn't have.",
          "\u201CSoft\u201D: Dehaze \u221215 can't be brought over."}},
        {many, manyLines},
    };
    for (const auto& c : cases) EXPECT_EQ(LightroomSheet::reportText(c.report), c.lines);
}

TEST(LightroomSheetText, TheRootsQuestion) {
    // The question names the last part of the path, after either kind of slash and without a
    // trailing one. If that part is blank, as in "/Volumes/Old/ /", the whole path is named
    // instead; a path that is blank altogether counts as having no name.
    const struct {
        QString path;
        QString question;
    } questions[] = {
        {"/Volumes/Old/fb_vaasa/", "Where is \u201Cfb_vaasa\u201D now?"},
        {"C:\\Photos\\", "Where is \u201CPhotos\u201D now?"},
        {"/", "Where is \u201C/\u201D now?"},
        {"/Volumes/Old/ /", "Where is \u201C/Volumes/Old/ /\u201D now?"},
        {"", "Where is the folder with no name now?"},
        {"   ", "Where is the folder with no name now?"},
    };
    for (const auto& q : questions) EXPECT_EQ(LightroomSheet::rootQuestion(q.path), q.question);

    // The values go by position: the fourth is the number of photos, and the seventh, given for
    // the next two roots, is the folder on this computer that is too wide to open whole.
    LightroomSheet::MissingRoot blank{"   ", {}, false, 3, {}, 0};
    EXPECT_EQ(LightroomSheet::rootDetail(blank), "A folder with no name \u2014 3 photos");
    LightroomSheet::MissingRoot disk{"/", {}, false, 1, {}, 0, "/"};
    EXPECT_EQ(LightroomSheet::rootQuestion(disk), "Which folder holds the photos of \u201C/\u201D?");
    EXPECT_EQ(LightroomSheet::wideFolderNote(disk, "/home/me"),
              "\u201C/\u201D is the whole disk here: it isn't opened whole. Only the catalog's photo in it will be "
              "brought in, unless you choose the folder that holds it.");
    // The catalog's path and the folder here differ: the note speaks of /home/me, not of
    // /Users/me. Once a narrower folder is chosen there is nothing left to warn about and the note
    // is empty.
    LightroomSheet::MissingRoot home{"/Users/me", {}, false, 2, {}, 0, "/home/me"};
    EXPECT_TRUE(LightroomSheet::wideFolderNote(home, "/home/me").startsWith("\u201C/home/me\u201D is your home folder here"));
    home.chosen = "/home/me/Pictures";
    EXPECT_TRUE(LightroomSheet::wideFolderNote(home, "/home/me").isEmpty());

    LightroomSheet::MissingRoot root{"/Volumes/Old/fb_vaasa", {}, false, 212, {}, 0};
    EXPECT_EQ(LightroomSheet::rootDetail(root), "/Volumes/Old/fb_vaasa \u2014 212 photos");
    // A warning needs three things: a folder was chosen, the count came back as 0, and the root
    // has photos to miss. An empty found means the count isn't done, which must not be taken for a
    // 0.
    const struct {
        std::optional<QString> chosen;
        std::optional<qint64> found;
        qint64 photos;
        QString warning;
    } warnings[] = {
        {"/home/me", 0, 212, "None of the 212 photos of \u201Cfb_vaasa\u201D are in the folder you chose."},
        {"/home/me", 0, 1, "The photo of \u201Cfb_vaasa\u201D isn't in the folder you chose."},
        {"/home/me", 3, 212, ""},
        {"/home/me", {}, 212, ""}, // not counted yet
        {"/home/me", 0, 0, ""},
        {{}, 0, 212, ""},
    };
    for (const auto& w : warnings) {
        // One root is reused: its path stays fb_vaasa and foundInside stays 0, while these three
        // fields are replaced for each case.
        root.chosen = w.chosen;
        root.found = w.found;
        root.photos = w.photos;
        EXPECT_EQ(LightroomSheet::chosenFolderWarning(root), w.warning);
    }
    // The parent chosen: the photos are in the root's folder inside it.
    root.chosen = "/home/me";
    // The photo count is still 212 from the last case. With found at 0, a foundInside of 212 turns
    // the "None of the 212 photos" warning into advice to choose the inner folder.
    root.found = 0;
    root.foundInside = 212;
    EXPECT_EQ(LightroomSheet::chosenFolderWarning(root),
              "The photos of \u201Cfb_vaasa\u201D are in a folder inside the one you chose. Choose that folder, or "
              "everything in the one you chose is opened here too.");
}

TEST_F(LightroomSheetTest, ExplanationsNameTheScopeAndThePresetCount) {
    start();
    const QString trips = makeFolder("Trips", {"a.jpg"});
    writePreset("Warm", "crs:Exposure2012=\"+0.3\"");
    auto sheet = makeSheet();
    // No folder has been opened yet, so the offer covers the whole library; after open(trips) the
    // same text names that folder.
    EXPECT_TRUE(sheet->savedEditsExplanation().endsWith("read them for all your photos."));
    EXPECT_EQ(sheet->presetsExplanation(), "1 Lightroom preset found on this computer.");

    // Opening a folder in the model must make the sheet announce a change, or a view on it would
    // keep showing the old scope.
    QSignalSpy changed(sheet.get(), &LightroomSheet::changed);
    open(trips);
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(sheet->savedEditsExplanation().endsWith(u"for \u201CTrips\u201D."));

    // The new count is read from a sheet made after the file was written, not from the one above.
    writePreset("Cool", "crs:Exposure2012=\"-0.3\"");
    EXPECT_EQ(makeSheet()->presetsExplanation(), "2 Lightroom presets found on this computer.");
    // A preset folder that doesn't exist counts as holding no presets and is not an error.
    presetFolders = {scratch.path("none")};
    EXPECT_EQ(makeSheet()->presetsExplanation(), "No Lightroom presets were found on this computer.");
}

TEST_F(LightroomSheetTest, SavedEditsOfTheShownFolderArriveAndTheLibraryReloads) {
    start();
    const QString day = makeFolder("Day", {"a.jpg", "b.jpg"});
    // The sidecar shares its base name with a.jpg; b.jpg has none, which is why one edit is
    // imported for two photos.
    ASSERT_TRUE(writeFile(day + "/a.xmp", R"(<x:xmpmeta><rdf:Description crs:Exposure2012="+0.50"/></x:xmpmeta>)"));
    open(day);
    auto sheet = makeSheet();

    sheet->readSavedEdits();
    // The line is set before readSavedEdits() returns, so it can be checked without waiting. The
    // report comes once the model has settled.
    EXPECT_EQ(sheet->working(), "Reading the edits saved with the photos…");
    ASSERT_TRUE(settle(*model));
    EXPECT_FALSE(sheet->working());
    EXPECT_FALSE(sheet->error());
    ASSERT_TRUE(sheet->report());
    EXPECT_EQ(sheet->report()->editsImported, 1);
    // The reload brought the new recipe into the model.
    ASSERT_TRUE(model->recipes().contains(id("a.jpg")));
    // "+0.50" with its sign is read as a number, and 0.5 has an exact binary form, so comparing
    // for equality works.
    EXPECT_EQ(model->recipes()[id("a.jpg")].tone.exposure, 0.5);
}

TEST_F(LightroomSheetTest, FailureShowsALineAndTheNextRunClearsIt) {
    start();
    const QString notACatalog = scratch.path("x.lrcat");
    ASSERT_TRUE(writeFile(notACatalog, "just text"));
    auto sheet = makeSheet(notACatalog);
    // A reload would show up here: an import that failed has changed nothing, so the count must
    // still be 0 after it.
    QSignalSpy reloads(model.get(), &AppModel::folderRowsChanged);

    sheet->chooseCatalog();
    EXPECT_EQ(sheet->working(), "Reading the catalog and opening its folders…");
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(sheet->error());
    // The reader's sentence says itself what couldn't be read.
    // One plain sentence; what the database said on a line of its own.
    EXPECT_EQ(sheet->error()->section(u'\n', 0, 0), "That isn't a Lightroom Classic catalog, or it is damaged.")
        << sheet->error()->toStdString();
    EXPECT_TRUE(sheet->error()->section(u'\n', 1).startsWith("The database said: ")) << sheet->error()->toStdString();
    EXPECT_FALSE(sheet->report());
    EXPECT_EQ(reloads.count(), 0);

    // Import Presets leaves the failure shown beside its report; the next run clears it.
    sheet->importPresets();
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(sheet->error());
    EXPECT_EQ(LightroomSheet::reportText(*sheet->report()), QStringList{"Nothing from Lightroom was found there."});
    // An exception in the job ends up as the sheet's error, with its text after a fixed opening.
    // The return type is written out because a body that just throws gives the compiler nothing to
    // deduce it from.
    sheet->run("Working", [](Catalog&) -> LightroomImportReport { throw std::runtime_error("disk full"); });
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(sheet->error(), "That couldn't be read: disk full");
    sheet->run("Working", [](Catalog&) { return LightroomImportReport(); });
    // Checked before settle(): run() drops the old error and report as it starts, so they can't be
    // taken for results of the new job. The new report appears after the wait.
    EXPECT_FALSE(sheet->error());
    EXPECT_FALSE(sheet->report());
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(sheet->report());
}

TEST_F(LightroomSheetTest, CancelledPanelOrNoCatalogDoesNothing) {
    start();
    auto cancelled = makeSheet();
    cancelled->chooseCatalog();
    EXPECT_FALSE(cancelled->working());

    ASSERT_TRUE(QDir().mkpath(scratch.path("blocked.sqlite")));
    auto env = environment();
    env.catalogPath = scratch.path("blocked.sqlite"); // a folder: the catalog cannot open
    model = std::make_unique<AppModel>(env);
    ASSERT_TRUE(settle(*model));
    model->setErrorMessage(std::nullopt);
    ASSERT_EQ(model->catalog(), nullptr);
    auto sheet = makeSheet(scratch.path("x.lrcat"));
    // This sheet's panel does answer with a file, so the missing catalog alone is what keeps the
    // sheet idle, with neither a report nor an error.
    sheet->chooseCatalog();
    sheet->readSavedEdits();
    EXPECT_FALSE(sheet->working());
    EXPECT_FALSE(sheet->report());
    EXPECT_FALSE(sheet->error());
}

TEST_F(LightroomSheetTest, ImportedPresetsReachTheModelAtOnce) {
    start();
    writePreset("Warm", "crs:Exposure2012=\"+0.3\"");
    writePreset("Punch", "crs:Clarity2012=\"+30\"");
    auto sheet = makeSheet();
    QSignalSpy presetsChanged(model.get(), &AppModel::presetsChanged);
    sheet->importPresets();
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(LightroomSheet::reportText(*sheet->report()), QStringList{"2 presets added."});
    // Two presets arrive with a single signal, so listeners refresh once for the whole import.
    EXPECT_EQ(presetsChanged.count(), 1);
    QStringList names;
    for (const Preset& preset : model->presets()) names << preset.name;
    EXPECT_TRUE(names.contains("Warm") && names.contains("Punch"));
    EXPECT_EQ(*sheet->presetCount(), 2); // the count keeps its value

    sheet->importPresets(); // nothing is replaced, so nothing is added, and the report says why
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(LightroomSheet::reportText(*sheet->report()),
              QStringList{"2 presets were left out: Lumivale has presets of those names."});
}

TEST_F(LightroomSheetTest, ClosingMidRunStillReloadsTheLibrary) {
    start();
    const QString day = makeFolder("Day", {"a.jpg"});
    ASSERT_TRUE(writeFile(day + "/a.xmp", R"(<x:xmpmeta><rdf:Description crs:Exposure2012="+1"/></x:xmpmeta>)"));
    open(day);
    // The sheet is handed to the view, which the test deletes further down without deleting the
    // sheet itself. The catalog panel is left empty because nothing here asks for a catalog.
    auto* view = new LightroomSheetView(
        new LightroomSheet(*model, LightroomSheet::Services{{}, presetFolders}), nullptr);
    view->open();
    view->sheet().readSavedEdits();
    auto buttons = view->findChildren<QPushButton*>();
    // Looked at before the model settles, while the job still counts as running: Done stays
    // usable, so the sheet can be closed, and the other buttons must not start a second job.
    for (QPushButton* button : buttons) {
        if (button->text() == "Done") continue;
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    }
    view->close();
    // View and sheet are gone before settle() delivers the end of the job, so bringing the new
    // recipe into the model can't depend on either of them.
    delete view;
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(model->recipes().contains(id("a.jpg")));
    EXPECT_EQ(model->recipes()[id("a.jpg")].tone.exposure, 1);
}

TEST_F(LightroomSheetTest, ViewShowsTheReportAndDoneCloses) {
    start();
    LightroomSheetView view(new LightroomSheet(*model, LightroomSheet::Services{{}, presetFolders}), nullptr);
    view.open();
    ASSERT_TRUE(settle(*model));
    // A made-up report stands in for an import, so the view's text can be tested without files.
    view.sheet().run("Working", [](Catalog&) {
        LightroomImportReport report;
        report.photos = 2;
        return report;
    });
    ASSERT_TRUE(settle(*model));
    QStringList texts;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view)) texts << label->text();
    EXPECT_TRUE(texts.contains("2 photos matched."));
    EXPECT_TRUE(texts.contains(LightroomSheet::reportNote()));

    // A report longer than the screen scrolls inside the sheet: the sheet fits the screen, and its lines
    // are laid out one under the other.
    view.sheet().run("Working", [](Catalog&) {
        LightroomImportReport report;
        // 60 notes make 20 lines of their own and one that sums up the other 40, which is why 20
        // labels beginning with a quotation mark are expected below.
        for (int i = 0; i < 60; ++i)
            report.presetNotes.append({"Preset " + QString::number(i), "it holds no develop setting Lumivale can use"});
        report.unsupported = {{"masks", 3}, {"spot removal", 2}};
        return report;
    });
    ASSERT_TRUE(settle(*model));
    QApplication::processEvents();
    EXPECT_LE(view.height(), view.screen()->availableGeometry().height());
    QList<QLabel*> lines;
    for (QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view) && label->text().startsWith(u'\u201C')) lines << label;
    ASSERT_EQ(lines.size(), 20);
    // The order in which findChildren() returns widgets need not be their order on the screen, so
    // the labels are sorted by their top edge before neighbours are compared.
    std::sort(lines.begin(), lines.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // A label may start no higher than where the one above it ends. For example, a label at y
        // 40 with a height of 30 puts the next at 70 or lower.
        EXPECT_GE(lines[i]->y(), lines[i - 1]->y() + lines[i - 1]->height()) << i;
        // A wrapped label must also get the height its text needs at its actual width; otherwise
        // the last rows would be cut off.
        EXPECT_GE(lines[i]->height(), lines[i]->heightForWidth(lines[i]->width())) << i;
    }
    QSignalSpy finished(&view, &QDialog::finished);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(LightroomSheetTest, RootsNotFoundAreAskedAboutBeforeTheImport) {
    start();
    const QString moved = makeFolder("Moved/Trip", {"a.jpg", "b.jpg"});
    const QString lrcat = scratch.path("Old.lrcat");
    {
        // The writer lives in a block of its own so that it is gone before the sheet reads the
        // file.
        fixtures::LightroomCatalogWriter w(lrcat);
        const qint64 trip = w.addFolder(w.addRoot("/nowhere/Trip/"), "");
        w.addPhoto(trip, "a.jpg", {4});
        w.addPhoto(trip, "b.jpg", {2});
        // A root with a drive letter, in which nothing can be found. Its photo has no marks,
        // unlike a.jpg and b.jpg, so the import below counts 2 marks.
        w.addPhoto(w.addFolder(w.addRoot("D:/Gone/"), ""), "c.jpg");
        ASSERT_TRUE(w.finish());
    }
    auto sheet = makeSheet(lrcat);
    QSignalSpy reloads(model.get(), &AppModel::folderRowsChanged);
    sheet->chooseCatalog();
    ASSERT_TRUE(settle(*model));
    // The first pass ends with questions: no work is running, and there is neither a report nor an
    // error. Callers tell this state by missingRoots() not being empty.
    EXPECT_FALSE(sheet->working());
    EXPECT_FALSE(sheet->report());
    EXPECT_FALSE(sheet->error());
    EXPECT_EQ(reloads.count(), 0); // nothing imported yet
    ASSERT_EQ(sheet->missingRoots().size(), 2u);
    // The two paths are kept differently: this one without its closing slash, the drive's with it.
    EXPECT_EQ(sheet->missingRoots()[0].lightroomPath, "/nowhere/Trip");
    EXPECT_EQ(sheet->missingRoots()[1].lightroomPath, "D:/Gone/");
    EXPECT_EQ(sheet->missingRoots()[0].photos, 2);
    EXPECT_EQ(sheet->missingRoots()[1].photos, 1);
    EXPECT_EQ(LightroomSheet::rootQuestion(sheet->missingRoots()[0].lightroomPath), u"Where is \u201CTrip\u201D now?");
    EXPECT_EQ(LightroomSheet::rootQuestion("D:\\Photos\\Gone\\"), u"Where is \u201CGone\u201D now?");

    // Answers for three calls of chooseRoot(0): Cancel, the folder above the right one, and the
    // right one. The photos lie one level below the second answer, so its count is 0.
    pickedFolders = {std::nullopt, parentFolder(moved), moved};
    sheet->chooseRoot(0); // cancelled
    EXPECT_FALSE(sheet->missingRoots()[0].chosen);
    sheet->chooseRoot(0); // the parent, by mistake: flagged before anything is imported
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(sheet->missingRoots()[0].found, 0);
    EXPECT_FALSE(LightroomSheet::chosenFolderWarning(sheet->missingRoots()[0]).isEmpty());
    // The old count of 0 is dropped as soon as the new folder is chosen. If it stayed until the
    // recount was done, the right folder would be flagged as wrong in the meantime.
    sheet->chooseRoot(0);
    EXPECT_EQ(sheet->missingRoots()[0].chosen, moved);
    EXPECT_FALSE(sheet->missingRoots()[0].found); // counted anew
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(sheet->missingRoots()[0].found, 2);
    EXPECT_TRUE(folderMessages.last().startsWith(u"Where is \u201CTrip\u201D now?"));
    sheet->skipRoot(1);
    EXPECT_TRUE(sheet->missingRoots()[1].skipped);

    sheet->importWithRoots();
    EXPECT_EQ(sheet->working(), "Reading the catalog and opening its folders…");
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(sheet->missingRoots().empty());
    ASSERT_TRUE(sheet->report());
    // Of the three photos, a.jpg and b.jpg are matched and c.jpg counts as skipped. It isn't
    // counted as missing as well, because its root was left out by choice.
    EXPECT_EQ(sheet->report()->photos, 2);
    EXPECT_EQ(sheet->report()->marks, 2);
    EXPECT_EQ(sheet->report()->skippedFiles, 1); // the skipped root's
    EXPECT_EQ(sheet->report()->missingFiles, 0);
    EXPECT_GE(reloads.count(), 1);
    // Just the final choice becomes a root of the library; the parent folder chosen by mistake
    // leaves nothing behind.
    EXPECT_EQ(catalog().roots(), QStringList{moved});

    // Importing the catalog again: the folder chosen for the root is remembered; the skipped one is asked.
    folderMessages.clear();
    sheet->chooseCatalog();
    ASSERT_TRUE(settle(*model));
    ASSERT_EQ(sheet->missingRoots().size(), 1u);
    EXPECT_EQ(sheet->missingRoots()[0].lightroomPath, "D:/Gone/");
    // The drive's root gets no answer this time, neither a folder nor a skip, so its photo counts
    // as missing where the first import counted it as skipped.
    sheet->importWithRoots();
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(sheet->report());
    EXPECT_EQ(sheet->report()->photos, 2);
    EXPECT_EQ(sheet->report()->missingFiles, 1);
}

TEST_F(LightroomSheetTest, RootsWithNoPhotoOrTooWideAreAskedAboutAsTheyShouldBe) {
    start();
    const QString day = makeFolder("Day", {"a.jpg"});
    const QString disk = makeFolder("Disk", {"b.jpg", "not-in-lightroom.jpg"});
    const QString lrcat = scratch.path("Odd.lrcat");
    {
        fixtures::LightroomCatalogWriter w(lrcat);
        w.addPhoto(w.addFolder(w.addRoot(day + "/"), ""), "a.jpg", {3});
        w.addRoot("/nowhere/Empty/"); // holds no photo: not asked about
        // Roots with a blank or empty path and no photos must not lead to a question either.
        w.addRoot("   ");
        w.addRoot("");
        // The root "/" already supplies the leading slash, so mid(1) takes it off the folder's
        // path: "/tmp/Disk" would be stored as "tmp/Disk/" below "/".
        w.addPhoto(w.addFolder(w.addRoot("/"), disk.mid(1) + "/"), "b.jpg", {3}); // the whole disk
        ASSERT_TRUE(w.finish());
    }
    auto sheet = makeSheet(lrcat);
    sheet->chooseCatalog();
    ASSERT_TRUE(settle(*model));
    ASSERT_EQ(sheet->missingRoots().size(), 1u);
    // A reference into the sheet's own list, so it is read before importWithRoots(), which empties
    // that list.
    const LightroomSheet::MissingRoot& whole = sheet->missingRoots()[0];
    EXPECT_EQ(whole.lightroomPath, "/");
    EXPECT_EQ(whole.wide, QString("/"));
    EXPECT_EQ(whole.photos, 1);
    sheet->importWithRoots(); // unanswered: only the catalog's own photo
    ASSERT_TRUE(settle(*model));
    ASSERT_TRUE(sheet->report());
    EXPECT_EQ(sheet->report()->photos, 2);
    // The photo below "/" is added by itself, without opening a folder as a root. That is why
    // b.jpg is in the catalog while its neighbour not-in-lightroom.jpg is not.
    EXPECT_EQ(catalog().roots(), QStringList{day});
    QStringList paths;
    for (const Photo& photo : catalog().loadPhotos().photos) paths << photo.path;
    EXPECT_FALSE(paths.contains(disk + "/not-in-lightroom.jpg"));
    EXPECT_TRUE(paths.contains(disk + "/b.jpg"));
}

TEST_F(LightroomSheetTest, NothingIsAskedWhenEveryRootIsFound) {
    start();
    const QString day = makeFolder("Day", {"a.jpg"});
    const QString lrcat = scratch.path("Here.lrcat");
    {
        fixtures::LightroomCatalogWriter w(lrcat);
        w.addPhoto(w.addFolder(w.addRoot(day + "/"), ""), "a.jpg", {3});
        ASSERT_TRUE(w.finish());
    }
    auto sheet = makeSheet(lrcat);
    // With the one root found on disk, this single call runs through to the report;
    // importWithRoots() isn't needed and the folder panel isn't opened.
    sheet->chooseCatalog();
    ASSERT_TRUE(settle(*model));
    EXPECT_TRUE(sheet->missingRoots().empty());
    ASSERT_TRUE(sheet->report());
    EXPECT_EQ(sheet->report()->marks, 1);
    EXPECT_TRUE(folderMessages.isEmpty());
}

TEST_F(LightroomSheetTest, PresetsAreReadFromAChosenFolderThatIsRemembered) {
    start();
    auto sheet = makeSheet();
    EXPECT_EQ(sheet->presetsExplanation(), "No Lightroom presets were found on this computer.");
    const QString chosen = scratch.path("From the Mac");
    ASSERT_TRUE(writeFile(chosen + "/User Presets/Film.lrtemplate",
                          "s = { title = \"Film\", settings = { Exposure2012 = 0.4, }, }\n"));
    ASSERT_TRUE(writeFile(chosen + "/Camera Raw/Punch.xmp",
                          R"(<x:xmpmeta><rdf:Description crs:Clarity2012="+30"/></x:xmpmeta>)"));
    // A template without develop settings. It isn't among the 2 presets the explanation counts,
    // yet the import names it as not added.
    ASSERT_TRUE(writeFile(chosen + "/Library/Export.lrtemplate", "s = { title = \"Export\", value = { size = 2 } }\n"));

    pickedFolders = {chosen};
    sheet->choosePresetFolder();
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(sheet->presetFolder(), chosen);
    // Nothing was found on this computer itself.
    EXPECT_EQ(sheet->presetsExplanation(), u"2 Lightroom presets found in \u201CFrom the Mac\u201D.");

    auto next = makeSheet(); // remembered
    // A new sheet finds the same 2 presets without asking, so the chosen folder is kept somewhere
    // that outlives the sheet that chose it.
    EXPECT_EQ(*next->presetCount(), 2);
    next->importPresets();
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(LightroomSheet::reportText(*next->report()),
              (QStringList{"2 presets added.",
                           "\u201CExport\u201D wasn't added: it holds no develop setting Lumivale can use."}));

    pickedFolders = {std::nullopt}; // cancelled: the folder stays
    next->choosePresetFolder();
    EXPECT_EQ(next->presetFolder(), chosen);

    // One preset on this computer and 2 in the chosen folder add up to the 3 in the text, which
    // then names both places.
    writePreset("Warm", "crs:Exposure2012=\"+0.3\"");
    EXPECT_EQ(makeSheet()->presetsExplanation(),
              u"3 Lightroom presets found on this computer and in \u201CFrom the Mac\u201D.");
    QDir().mkpath(scratch.path("Empty"));
    // Sets the folder without the panel. The count is taken again in the background, hence the
    // wait; the computer's own preset is still counted and the empty folder adds none.
    next->setPresetFolder(scratch.path("Empty"));
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(next->presetsExplanation(), u"1 Lightroom preset found on this computer, none more in \u201CEmpty\u201D.");
}
