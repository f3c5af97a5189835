/*
 * Drives whole export runs through the sheet, from the panel's answer to the files on disk and the
 * texts shown afterwards. Most tests use the real engine; those that must control when outcomes
 * arrive open the sheet with a scripted runner. Panel answers have to be queued before
 * runExport(), since an empty queue counts as a cancel. File names are worked out in the
 * background and results return through the event loop, so tests wait with runEnds() or
 * waitUntil() before they look at the outcome.
 */
#include "ExportSheetTestSupport.h"

#include "export/ExportError.h"
#include "fixtures/SyntheticDng.h"
#include "imageio/ImageProperties.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

using RunTest = SheetTest;

const QString replaceSentence = "That would replace the original. Pick another name or folder.";

TEST_F(RunTest, OnePhotoIsWrittenExactlyWhereTheSavePanelSays) {
    const Photo photo = jpegAt("Shoot/IMG_1.jpg");
    ExportSheet& s = open({photo});
    // Seeds the folder where the save panel opens. After the run the setting has moved on to the
    // folder of the chosen file.
    s.setLastFolder(scratch.path("earlier"));
    EXPECT_EQ(s.rightButtonTitle(), "Export\u2026");
    const QString target = scratch.path("out/chosen.jpg");
    QDir().mkpath(scratch.path("out"));
    ASSERT_TRUE(writeFile(target, "old bytes")); // the panel has already asked about replacing it
    panels->saves.push_back(target);
    s.runExport();
    ASSERT_EQ(panels->savePanels.size(), 1);
    // The default pattern "{name}-edit" applied to IMG_1, plus the extension of the JPEG format.
    EXPECT_EQ(panels->savePanels[0].proposedName, "IMG_1-edit.jpg");
    EXPECT_EQ(panels->savePanels[0].defaultSuffix, "jpg");
    EXPECT_EQ(panels->savePanels[0].directory, scratch.path("earlier"));
    EXPECT_TRUE(s.working());
    // A single photo gets a spinner; the run with three photos further down shows progress
    // instead.
    EXPECT_TRUE(s.showsSpinner());
    EXPECT_FALSE(s.showsProgress());
    EXPECT_EQ(s.leftButtonTitle(), "Stop");
    EXPECT_FALSE(s.rightButtonEnabled());
    ASSERT_TRUE(runEnds());
    EXPECT_FALSE(s.error()) << s.error()->toStdString();
    EXPECT_EQ(s.finished(), target);
    EXPECT_EQ(s.finishedText(), "Saved chosen.jpg");
    EXPECT_EQ(s.leftButtonTitle(), "Done");
    EXPECT_EQ(s.lastFolder(), scratch.path("out"));
    // The fixture JPEG is 16 pixels wide, so this width shows that a real picture took the place
    // of the old bytes.
    EXPECT_EQ(readImageProperties(target).value("PixelWidth").toInt(), 16);
    EXPECT_EQ(filesIn("out"), QStringList{"chosen.jpg"});
    s.showInFiles();
    EXPECT_EQ(files->revealedFiles, QStringList{target});
    EXPECT_TRUE(files->shownFolders.isEmpty());
}

TEST_F(RunTest, TheSavePanelMayNotReplaceAnotherPhotoOfTheLibrary) {
    const Photo photo = jpegAt("Shoot/IMG_1.jpg");
    const Photo other = jpegAt("Shoot/IMG_2.jpg");
    // The fixture's libraryFiles service gives the sheet those of these paths that lie in the
    // folder it asks about. This is how it learns that the target belongs to the library.
    libraryFiles = {other.url()};
    const QByteArray before = readFile(other.url());
    ExportSheet& s = open({photo});
    panels->saves.push_back(other.url());
    s.runExport();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(s.error(), replaceSentence);
    EXPECT_FALSE(s.finished());
    EXPECT_EQ(readFile(other.url()), before);
    // The photo's own original is refused by the engine with the same sentence.
    panels->saves.push_back(photo.url());
    s.runExport();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(s.error(), replaceSentence);
    EXPECT_EQ(filesIn("Shoot"), (QStringList{"IMG_1.jpg", "IMG_2.jpg"}));
}

TEST_F(RunTest, BesideTheOriginalsEachFolderGetsItsOwnSubfolder) {
    // The first two names differ only in case. They count as a clash, so the second output gets
    // "-2", while folder Two does its own counting and needs no number.
    const Photo a = jpegAt("One/IMG_1.jpg"), b = jpegAt("One/img_1.JPG"), c = jpegAt("Two/IMG_1.jpg");
    ExportSheet& s = open({a, b, c});
    s.setDestination(ExportSheet::Destination::beside);
    // The slash becomes a dash, so the text names one folder, "2024-May", and not two nested ones.
    s.setSubfolder("2024/May");
    EXPECT_EQ(s.rightButtonTitle(), "Export");
    s.runExport();
    EXPECT_TRUE(panels->savePanels.isEmpty() && panels->folderPanels.isEmpty());
    EXPECT_TRUE(s.showsProgress());
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(filesIn("One/2024-May"), (QStringList{"IMG_1-edit.jpg", "img_1-edit-2.jpg"}));
    EXPECT_EQ(filesIn("Two/2024-May"), QStringList{"IMG_1-edit.jpg"});
    EXPECT_EQ(s.finishedText(), "Saved 3 photos");
    EXPECT_EQ(s.lastFolder(), "");
    s.showInFiles();
    // Two folders received files but one is opened, here that of the first photo.
    EXPECT_EQ(files->shownFolders, QStringList{scratch.path("One/2024-May")});
}

TEST_F(RunTest, ASubfolderOfDotsStaysInsideTheOriginalsFolder) {
    const Photo a = jpegAt("Deep/Shoot/a.jpg");
    ExportSheet& s = open({a});
    s.setDestination(ExportSheet::Destination::beside);
    // Taken as a path, this would put the output in Deep. The sheet uses the default subfolder
    // name "Edited" instead.
    s.setSubfolder("..");
    s.runExport();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(filesIn("Deep/Shoot/Edited"), QStringList{"a-edit.jpg"});
    EXPECT_EQ(filesIn("Deep"), QStringList{});
    EXPECT_EQ(filesIn("Deep/Shoot"), QStringList{"a.jpg"});
    EXPECT_EQ(s.finished(), scratch.path("Deep/Shoot/Edited/a-edit.jpg"));
}

TEST_F(RunTest, SeveralPhotosIntoAChosenFolderAndCancelledPanelsChangeNothing) {
    const Photo a = jpegAt("In/a.jpg"), b = jpegAt("In/b.jpg");
    ExportSheet& s = open({a, b});
    // Written straight to the store after the sheet was opened, and still used by the run: the
    // sheet does not hold on to the pattern it started with.
    settings->setValue(ExportSheet::Keys::namePattern, "{name}-{seq}");
    EXPECT_EQ(s.rightButtonTitle(), "Choose Folder\u2026");
    s.runExport(); // cancelled
    EXPECT_FALSE(s.working());
    EXPECT_EQ(s.lastFolder(), "");
    panels->folders.push_back(scratch.path("Out"));
    s.runExport();
    // The cancelled request was recorded too, so the accepted one is at index 1.
    ASSERT_EQ(panels->folderPanels.size(), 2);
    EXPECT_EQ(panels->folderPanels[1].acceptLabel, "Export Here");
    ASSERT_TRUE(runEnds());
    // {seq} counts from 1 in the sheet's order and is padded to three digits.
    EXPECT_EQ(filesIn("Out"), (QStringList{"a-001.jpg", "b-002.jpg"}));
    EXPECT_EQ(s.lastFolder(), scratch.path("Out"));
    EXPECT_EQ(s.done(), 2);
    // With several photos the finished row points at the folder, with a single one at the file
    // itself.
    EXPECT_EQ(s.finished(), scratch.path("Out"));

    // Export again, cancelled: the results stay; chosen: they start afresh and names never replace.
    s.runExport();
    EXPECT_EQ(s.finished(), scratch.path("Out"));
    EXPECT_EQ(s.done(), 2);
    panels->folders.push_back(scratch.path("Out"));
    s.runExport();
    // Checked before the event loop runs again, so no outcome of the new run can have been counted
    // yet.
    EXPECT_EQ(s.done(), 0);
    EXPECT_FALSE(s.finished());
    ASSERT_TRUE(runEnds());
    // Numbering starts at 001 again, so both names are taken and get "-2". In the sorted list
    // "a-001-2.jpg" comes first because a dash sorts before a dot.
    EXPECT_EQ(filesIn("Out"), (QStringList{"a-001-2.jpg", "a-001.jpg", "b-002-2.jpg", "b-002.jpg"}));
}

TEST_F(RunTest, EveryPhotoFailingShowsNoFinishedRow) {
    const Photo broken = photoAt("Bad/broken.jpg");
    ASSERT_TRUE(writeFile(broken.url(), "not a jpeg"));
    ExportSheet& one = open({broken});
    panels->saves.push_back(scratch.path("Out/one.jpg"));
    QDir().mkpath(scratch.path("Out"));
    one.runExport();
    ASSERT_TRUE(runEnds());
    // A lone photo's failure is shown as the error text. With several photos, as below, the failed
    // names are listed and error() stays empty.
    EXPECT_EQ(one.error(), ExportError::description(ExportError::Case::cannotOpen));
    EXPECT_FALSE(one.finished());
    EXPECT_EQ(one.leftButtonTitle(), "Cancel");

    // open() destroys the previous sheet, so the reference "one" must not be used from here on.
    // gone.jpg is a catalogue photo with no file behind it.
    ExportSheet& several = open({broken, photoAt("Bad/gone.jpg")});
    several.setDestination(ExportSheet::Destination::beside);
    several.runExport();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(several.failures(), (QStringList{"broken.jpg", "gone.jpg"}));
    // Failed photos count as done too.
    EXPECT_EQ(several.done(), 2);
    EXPECT_FALSE(several.finished());
    EXPECT_FALSE(several.error());
    // No file, finished or half-written, is left anywhere.
    EXPECT_EQ(filesIn("Out"), QStringList{});
    // The listing is also empty for a folder that does not exist, so this holds whether or not
    // Edited was made.
    EXPECT_EQ(filesIn("Bad/Edited"), QStringList{});
}

TEST_F(RunTest, StopDuringTheFourthOfTenLetsItFinishAndStartsNoMore) {
    QList<Photo> ten;
    // No files are written for these photos, as the scripted engine does not read them.
    for (int i = 1; i <= 10; ++i) ten.append(photoAt(QString("S/%1.jpg").arg(i)));
    ExportSheet& s = open(ten, true);
    panels->folders.push_back(scratch.path("Out"));
    s.runExport();
    // The runner is created only once the names are ready, so it cannot be expected right after
    // runExport().
    ASSERT_TRUE(waitUntil([&] { return !runners.made.empty(); }));
    ScriptedRunner& runner = *runners.made.front();
    EXPECT_TRUE(runner.started);
    ASSERT_EQ(runner.jobs.size(), 10u);
    // Index 3 is the fourth photo, 4.jpg. The job's name carries no extension.
    EXPECT_EQ(runner.jobs[3].name, "4-edit");
    EXPECT_EQ(runner.jobs[3].folder, scratch.path("Out"));
    // Outcomes come back in any order; failures keep the sheet's order.
    runner.report(2, std::nullopt, "broken");
    runner.report(0, std::nullopt, "broken");
    runner.report(1, scratch.path("Out/2-edit.jpg"));
    ASSERT_TRUE(waitUntil([&] { return s.done() == 3; }));
    EXPECT_EQ(s.failures(), (QStringList{"1.jpg", "3.jpg"}));
    EXPECT_EQ(s.progressLabel(), "3 of 10");
    // The left button has two meanings: during a run it stops the run, otherwise it asks for the
    // sheet to be dismissed.
    s.stopOrClose();
    EXPECT_TRUE(runner.stopped);
    EXPECT_TRUE(s.working()); // the fourth is still under way
    runner.report(3, scratch.path("Out/4-edit.jpg"));
    const ExportRunner::OnOutcome late = runner.onOutcome; // the sheet lets go of its runner once the run ends
    runner.finish();
    ASSERT_TRUE(runEnds());
    // Four outcomes arrived, two failed and two saved, so done() is 4 while the finished text
    // counts 2.
    EXPECT_EQ(s.done(), 4);
    EXPECT_EQ(s.finishedText(), "Saved 2 photos");
    EXPECT_EQ(s.leftButtonTitle(), "Done");
    // A late word of that run changes nothing.
    ExportOutcome fifth;
    fifth.index = 4;
    fifth.path = scratch.path("Out/5-edit.jpg");
    late(fifth);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.done(), 4);
}

TEST_F(RunTest, ClosingDuringARunStopsItAndItsResultsGoNowhere) {
    QList<Photo> photos;
    for (int i = 1; i <= 6; ++i) photos.append(jpegAt(QString("C/%1.jpg").arg(i)));
    ExportSheet& s = open(photos);
    panels->folders.push_back(scratch.path("Out"));
    s.runExport();
    // At least one photo has to be through, so that the checks below have a file to look at.
    ASSERT_TRUE(waitUntil([&] { return s.done() >= 1; }));
    // "s" refers to the destroyed sheet from here on; what follows looks at the disk alone.
    sheet.reset(); // the window closed
    // Workers may still be writing. Wait for them before listing the folder, then let queued
    // results be delivered with no sheet left to take them.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // What was started was written whole; nothing temporary is left.
    const QStringList written = filesIn("Out");
    // How many were started depends on timing, so any number up to all six is accepted.
    EXPECT_LT(written.size(), 6 + 1);
    for (const QString& name : written) {
        EXPECT_TRUE(name.endsWith("-edit.jpg")) << name.toStdString();
        EXPECT_EQ(readImageProperties(scratch.path("Out/" + name)).value("PixelWidth").toInt(), 16);
    }
}

TEST_F(RunTest, PhotosExportedFromTheirSavedPictureAreListedWithTheFinishedRow) {
    QDir().mkpath(scratch.path("In"));
    fixtures::DngOptions whole;
    whole.width = 120;
    whole.height = 80;
    whole.previewLongSide = 60;
    fixtures::DngOptions cut = whole;
    // The one difference between the two DNGs. Only cut.dng is later listed as exported from its
    // saved picture.
    cut.keepData = 0.4;
    QList<Photo> photos{jpegAt("In/a.jpg")};
    for (const auto& [name, options] : {std::pair{"whole.dng", whole}, std::pair{"cut.dng", cut}}) {
        ASSERT_TRUE(fixtures::writeDNG(scratch.path(QString("In/") + name), options));
        photos.append(photoAt(QString("In/") + name, 120, 80));
    }
    photos.append(photoAt("In/broken.jpg"));
    ASSERT_TRUE(writeFile(photos.last().url(), "not a jpeg"));
    ExportSheet& s = open(photos);
    panels->folders.push_back(scratch.path("Out"));
    s.runExport();
    ASSERT_TRUE(runEnds());
    // a.jpg, whole.dng and cut.dng. A photo taken from its saved picture counts as saved, not as
    // failed.
    EXPECT_EQ(s.finishedText(), "Saved 3 photos");
    EXPECT_EQ(s.failureLine(), "Couldn't export: broken.jpg");
    EXPECT_EQ(s.savedPictureLine(), "From the picture saved inside the file: cut.dng");

    // The list goes with the finished row: a new run starts without it.
    panels->folders.push_back(scratch.path("Out"));
    s.runExport();
    EXPECT_EQ(s.savedPictureLine(), "");
    ASSERT_TRUE(runEnds());
}

TEST_F(RunTest, TheSavedPictureListNamesFiveAndThenAnEllipsis) {
    // One count at the limit of five names and one beyond it.
    for (const int count : {5, 7}) {
        SCOPED_TRACE(count);
        QList<Photo> photos;
        for (int i = 1; i <= count; ++i) photos.append(photoAt(QString("In/%1.dng").arg(i)));
        ExportSheet& s = open(photos, true);
        panels->folders.push_back(scratch.path("Out"));
        // The list keeps pointers from the earlier pass, whose runner went with its sheet. Waiting
        // for the list to grow and then taking the last entry avoids touching the old one.
        const std::size_t made = runners.made.size();
        s.runExport();
        ASSERT_TRUE(waitUntil([&] { return runners.made.size() > made && runners.made.back()->started; }));
        ScriptedRunner& runner = *runners.made.back();
        // Reported last photo first, so the line reads 1.dng to 5.dng only if the sheet puts the
        // names back in its own order.
        for (int i = count - 1; i >= 0; --i) {
            ExportOutcome outcome;
            outcome.index = std::size_t(i);
            outcome.path = scratch.path(QString("Out/%1.jpg").arg(i + 1));
            outcome.times.fromSavedPicture = true;
            // Calls the handler directly because report() has no way to set fromSavedPicture.
            runner.onOutcome(outcome);
        }
        runner.finish();
        ASSERT_TRUE(runEnds());
        const QString five = "From the picture saved inside the file: 1.dng, 2.dng, 3.dng, 4.dng, 5.dng";
        EXPECT_EQ(s.savedPictureLine(), count > 5 ? five + "\u2026" : five);
    }
}

TEST_F(RunTest, StopWithTheRealEngineLeavesOnlyWholeFiles) {
    QList<Photo> photos;
    for (int i = 1; i <= 8; ++i) photos.append(jpegAt(QString("R/%1.jpg").arg(i)));
    ExportSheet& s = open(photos);
    panels->folders.push_back(scratch.path("Out"));
    s.runExport();
    ASSERT_TRUE(waitUntil([&] { return s.done() >= 1; }));
    s.stop();
    ASSERT_TRUE(runEnds());
    const QStringList written = filesIn("Out");
    // None of these photos fails, so the outcomes counted must equal the files on disk, wherever
    // the stop happened to fall.
    EXPECT_EQ(written.size(), s.done());
    EXPECT_EQ(s.finishedText(), s.done() == 1 ? QString("Saved 1 photo") : QString("Saved %1 photos").arg(s.done()));
    for (const QString& name : written)
        EXPECT_EQ(readImageProperties(scratch.path("Out/" + name)).value("PixelWidth").toInt(), 16) << name.toStdString();
}

TEST_F(RunTest, AFolderThatCannotBeMadeFailsItsPhotosWithTheSystemsReason) {
    const Photo a = jpegAt("Blocked/a.jpg"), b = jpegAt("Blocked/b.jpg"), fine = jpegAt("Open/c.jpg");
    // A plain file already holds the name Edited, so the folder cannot be created there, while the
    // one in Open can.
    ASSERT_TRUE(writeFile(scratch.path("Blocked/Edited"), "a file where the folder would go"));
    ExportSheet& s = open({a, b, fine});
    s.setDestination(ExportSheet::Destination::beside);
    s.runExport();
    ASSERT_TRUE(runEnds());
    EXPECT_EQ(s.failures(), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_EQ(filesIn("Open/Edited"), QStringList{"c-edit.jpg"});
    EXPECT_EQ(s.finishedText(), "Saved 1 photo");

    ExportSheet& one = open({a});
    one.setDestination(ExportSheet::Destination::beside);
    one.runExport();
    ASSERT_TRUE(runEnds());
    // Has to be an ASSERT, as the next line dereferences the optional.
    ASSERT_TRUE(one.error());
    EXPECT_FALSE(one.error()->isEmpty());
    // The text must give the reason the folder could not be made and not the general message for a
    // failed render.
    EXPECT_NE(one.error(), ExportError::description(ExportError::Case::renderFailed));
}

TEST_F(RunTest, StopWhileNamingEndsTheRunAtOnce) {
    const Photo a = photoAt("N/a.jpg"), b = photoAt("N/b.jpg");
    ExportSheet& s = open({a, b}, true);
    panels->folders.push_back(scratch.path("Out"));
    s.runExport();
    // No events are handled between the two calls, so the sheet cannot have received the names.
    // With no runner to wait for, working() drops at once.
    s.stop(); // the names are not back yet
    EXPECT_FALSE(s.working());
    EXPECT_FALSE(s.finished());
    // Lets the naming job complete and its answer be delivered. Even then no runner may be made
    // for the stopped run.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(runners.made.empty());
    EXPECT_EQ(s.leftButtonTitle(), "Cancel");
    bool dismissed = false;
    QObject::connect(&s, &ExportSheet::dismissRequested, [&] { dismissed = true; });
    s.stopOrClose();
    EXPECT_TRUE(dismissed);
}

TEST_F(RunTest, TheExportButtonWantsPhotosAndNoRunUnderWay) {
    ExportSheet& none = open({});
    EXPECT_FALSE(none.rightButtonEnabled());
    // Called despite the disabled button: runExport() has to turn down an empty sheet itself,
    // before it asks for a folder.
    none.runExport();
    EXPECT_TRUE(panels->folderPanels.isEmpty());
}

} // namespace
