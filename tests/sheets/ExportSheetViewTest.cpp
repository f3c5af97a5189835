/*
 * Drives the export sheet's view with key presses, clicks and signals sent by hand, then checks
 * what the sheet, the runs and the panels recorded. A view is built either on a real model, whose
 * selected photos it takes, or on a list of photos given directly. Answers for the folder panel
 * are queued before the key or call that asks for them, and a run moves on when the test reports a
 * photo and finishes it. The last test measures the laid-out widgets instead of the behaviour.
 */
#include "ExportSheetTestSupport.h"

#include "model/AppModel.h"
#include "model/Dialogs.h"
#include "model/Trash.h"
#include "model/VolumeWatch.h"
#include "controls/ElidedLabel.h"
#include "sheets/ExportSheetView.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Gives the model a volume watch whose install() does nothing, so the tests don't depend on drives
// coming and going.
struct NoVolumeWatch : VolumeWatch {
    void install() override {}
};

class ViewTest : public SheetTest {
protected:
    // A real model on a scratch catalog, its folder of two photos opened and both selected.
    AppModel& startModel() {
        AppModel::Environment env;
        // The fixture keeps ownership of settings, so this shared_ptr gets a deleter that does
        // nothing. With the default deleter the object would be destroyed twice.
        env.settings = std::shared_ptr<Settings>(settings.get(), [](Settings*) {});
        env.dialogs = std::make_shared<Dialogs>();
        env.trash = std::make_shared<Trash>();
        env.volumeWatch = std::make_shared<NoVolumeWatch>();
        env.catalogPath = scratch.catalogPath();
        env.dailyBackup = false;
        model = std::make_unique<AppModel>(env);
        jpegAt("Shoot/a.jpg");
        jpegAt("Shoot/b.jpg");
        model->openFolder(scratch.path("Shoot"));
        // Waits for the work to end and for both photos to be listed, because selectAll() below
        // can select just what is there. It is an EXPECT since the ASSERT macros return without a
        // value, which this function can't do.
        EXPECT_TRUE(waitUntil([&] { return model->pendingWork() == 0 && model->photos().size() == 2; }));
        model->selectAll();
        return *model;
    }

    // The order matters: posted events are delivered and pool threads finish while the model still
    // exists. The model goes before the base's cleanup because it merely borrows the fixture's
    // settings.
    void TearDown() override {
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        model.reset();
        SheetTest::TearDown();
    }

    std::unique_ptr<AppModel> model;
};

TEST_F(ViewTest, OpensWindowModalForTheTargetsAndEscapeCloses) {
    AppModel& m = startModel();
    QWidget window;
    window.show();
    ExportSheetView view(m, services(true), &window);
    view.open();
    EXPECT_TRUE(view.isVisible());
    EXPECT_TRUE(view.isModal());
    // No photo list was given to this view: the two are the ones startModel() selected.
    EXPECT_EQ(view.sheet().photos().size(), 2);
    EXPECT_EQ(view.sheet().title(), "Export 2 photos");
    QSignalSpy finished(&view, &QDialog::finished);
    QTest::keyClick(&view, Qt::Key_Escape); // "Cancel"
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(ViewTest, ButtonsAndKeysCallTheSheet) {
    AppModel& m = startModel();
    ExportSheetView view(m, services(true));
    view.open();
    ExportSheet& s = view.sheet();
    EXPECT_EQ(view.rightButton()->text(), "Choose Folder\u2026");
    EXPECT_EQ(view.leftButton()->text(), "Cancel");
    // Queued before the key press, because the panel is asked for during the press itself: the
    // check right after it already counts one panel. The run starts later, hence the wait.
    panels->folders.push_back(scratch.path("Out"));
    QTest::keyClick(&view, Qt::Key_Return); // the right-hand button
    ASSERT_EQ(panels->folderPanels.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return !runners.made.empty(); }));
    EXPECT_EQ(view.leftButton()->text(), "Stop");
    EXPECT_FALSE(view.rightButton()->isEnabled());
    QTest::keyClick(&view, Qt::Key_Escape); // "Stop", which keeps the sheet open
    EXPECT_TRUE(runners.made.front()->stopped);
    EXPECT_TRUE(view.isVisible());
    // Stop alone doesn't end the work: the sheet counts as working until the run finishes. One
    // photo is reported first, so the run ends with a file in the Out folder to show.
    runners.made.front()->report(0, scratch.path("Out/a-edit.jpg"));
    runners.made.front()->finish();
    ASSERT_TRUE(waitUntil([&] { return !s.working(); }));
    EXPECT_EQ(view.leftButton()->text(), "Done");
    EXPECT_TRUE(view.showInFilesButton()->isVisibleTo(&view));
    QTest::mouseClick(view.showInFilesButton(), Qt::LeftButton);
    EXPECT_EQ(files->shownFolders, QStringList{scratch.path("Out")});
    // A control writes its setting at once.
    auto* format = view.findChildren<QComboBox*>().first();
    // In Qt, setCurrentIndex() doesn't emit activated, which stands for a choice by the user, so
    // the test emits it by hand after moving to index 2, TIFF.
    format->setCurrentIndex(2);
    Q_EMIT format->activated(2);
    EXPECT_EQ(s.format(), ExportFormat::tiff);
    QSignalSpy finished(&view, &QDialog::finished);
    QTest::mouseClick(view.leftButton(), Qt::LeftButton); // "Done"
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(ViewTest, TheWindowsCloseButtonDuringARunStopsItAndCloses) {
    AppModel& m = startModel();
    // On the heap because WA_DeleteOnClose makes Qt delete the view; a view on the stack would be
    // destroyed a second time at the end of the scope.
    auto* view = new ExportSheetView(m, services(true));
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->open();
    panels->folders.push_back(scratch.path("Out"));
    view->sheet().runExport();
    ASSERT_TRUE(waitUntil([&] { return !runners.made.empty(); }));
    QPointer<ExportSheetView> alive(view);
    QSignalSpy finished(view, &QDialog::finished);
    view->close();
    EXPECT_EQ(finished.count(), 1);
    // Deletion on close is posted as a DeferredDelete event, which waits for an event loop.
    // Sending it here destroys the view now, and the QPointer turns null to show it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // The run was told to start no further photo.
    EXPECT_GE(runners.stops, 1);
}

TEST_F(ViewTest, ThePresetMenuListsSavedPresetsAndOpensThePrompt) {
    ExportSheetView view({photoAt("a.jpg")}, {}, services());
    view.open();
    ExportSheet& s = view.sheet();
    s.setPresetName("Web");
    s.saveCurrentAsPreset();
    QMenu* menu = view.presetButton()->menu();
    // Sent by hand so that whatever fills the menu on this signal runs without a popup on the
    // screen.
    Q_EMIT menu->aboutToShow();
    QStringList titles;
    for (QAction* action : menu->actions()) titles.append(action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(titles, (QStringList{"Web", "-", "Save These Settings\u2026", "Delete"}));
    // Separators are actions too, so with one saved preset index 0 is "Web", 1 the separator and 2
    // the save entry.
    menu->actions().at(2)->trigger();
    EXPECT_TRUE(s.namingPreset());
    auto* prompt = view.findChild<QDialog*>();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->windowTitle(), "Save export preset");
    prompt->reject();
    EXPECT_FALSE(s.namingPreset());
}

} // namespace

namespace {

// Over the main window at its least size the sheet, taller than the window, scrolls inside itself; every
// label and button keeps its whole text.
TEST_F(ViewTest, OverTheSmallestWindowTheSheetScrollsAndEveryLabelFits) {
    QWidget window;
    window.resize(1000, 640);
    window.show();
    ExportSheetView view({jpegAt("Shoot/a.jpg"), jpegAt("Shoot/b.jpg")}, {}, services(true), &window);
    settings->setValue(ExportSheet::Keys::watermark, "Studio Lumen"); // the watermark's rows too
    view.sheet().setNamingChoice(ExportSheet::customChoice);          // and the custom pattern's
    view.open();
    QCoreApplication::processEvents();
    EXPECT_LE(view.height(), 640);
    QScrollArea* scroll = view.scrollArea();
    ASSERT_TRUE(scroll);
    const int content = scroll->widget()->sizeHint().height();
    EXPECT_GT(content, scroll->viewport()->height()); // taller than the room: it scrolls
    EXPECT_GE(scroll->widget()->height(), content);   // and nothing is squeezed
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(view.rightButton()->isVisible());
    // Maps the button's bottom edge into the view's coordinates: it must lie within the view, so
    // the button can be reached without scrolling.
    EXPECT_LE(view.rightButton()->mapTo(&view, QPoint(0, view.rightButton()->height())).y(), view.height());
    int checked = 0;
    for (QWidget* w : view.findChildren<QWidget*>()) {
        // Labels that shorten or wrap their text are left out, since they may rightly be narrower
        // than their size hint. Combo boxes are measured as well, though with no text in the
        // failure message.
        if (!w->isVisibleTo(&view) || qobject_cast<ElidedLabel*>(w)) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap()) continue;
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
        } else if (!qobject_cast<QComboBox*>(w)) {
            continue;
        }
        ++checked;
        EXPECT_GE(w->width(), w->sizeHint().width()) << text.toStdString();
    }
    // Without this floor the loop would pass even if it had found no widget to measure.
    EXPECT_GE(checked, 20);
}

} // namespace
