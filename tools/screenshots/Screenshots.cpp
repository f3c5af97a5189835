// Starts the real app on a folder of fixture photos, drives it to each named screen and writes one PNG per
// screen: lumivale-screenshots <folder> [shot ...] (no shot names: every shot). Run it through
// tools/screenshots/take, which gives it a virtual display and a home of its own.
#include "app/LumivaleApp.h"
#include "app/MainWindow.h"
#include "app/MenuCommands.h"
#include "app/RootView.h"
#include "app/SettingsWindow.h"
#include "browser/FilterBar.h"
#include "browser/LibrarySidebar.h"
#include "browser/MarksBar.h"
#include "controls/CurveEditor.h"
#include "controls/MarkedSlider.h"
#include "controls/SliderRow.h"
#include "fixtures/FixtureImages.h"
#include "fixtures/LightroomCatalogWriter.h"
#include "sheets/LightroomSheet.h"
#include "sheets/LightroomSheetView.h"
#include "fixtures/SyntheticDng.h"
#include "panel/AdjustPanel.h"
#include "panel/InfoTab.h"
#include "panel/MasksTab.h"
#include "panel/CropPanel.h"
#include "panel/CustomRatioRow.h"
#include "panel/HealingPanel.h"
#include "panel/LookPicker.h"
#include "panel/PresetsTab.h"
#include "panel/SettingsBar.h"
#include "panel/VersionsHistoryTab.h"
#include "sheets/SavePresetSheet.h"
#include "sheets/SavePresetSheetView.h"
#include "model/Settings.h"
#include <QComboBox>
#include <QPushButton>
#include <QCursor>
#include <QVBoxLayout>
#include "render/PhotoSource.h"
#include "FakeCloud.h"
#include "sharing/Account.h"
#include "sharing/ShareConfig.h"
#include "sheets/ShareSheetView.h"
#include "edit/EditCanvas.h"
#include "edit/EditView.h"
#include "model/EditController.h"
#include "model/EditSession.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QJsonObject>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QMenuBar>
#include <QPointF>
#include <QWheelEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolTip>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace lumivale;

namespace {

// One picture: `stage` brings the app to the screen and returns the window to take (null: the whole
// screen, for menus, which are windows of their own); `reset` puts the app back for the next shot.
struct Shot {
    // Doubles as the PNG's base name and as the word matched against the command line, so it must
    // be unique and fit for a file name: "edit-100" becomes edit-100.png.
    QString name;
    // Runs on the UI thread inside take, which settles another 400 ms after it returns and then
    // grabs the widget. A state that lasts less than that must be grabbed by the stage itself and
    // returned as a label, as edit-zoom-out-step does.
    std::function<QWidget*(LumivaleApp&)> stage;
    // May be empty, for a shot that changes nothing. Otherwise it has to undo what the stage did
    // to the shared app, since the shots run one after another in one process and the next one
    // builds on what this one leaves.
    std::function<void(LumivaleApp&)> reset;
};

void settle(int milliseconds);
QWidget* firstSheet(LumivaleApp& app);

// The library's sidebar, filter bar and marks bar on their own, around an empty stand-in for the grid.
// Made by the shot, deleted by its reset; UI thread only.
QPointer<QWidget> panelsWindow;

// Builds the three widgets against the app's real model, so they show whatever filter, collection
// and marks the stage has set up before calling this. They become children of the window through
// its layouts and go with it.
QWidget* libraryPanels(LumivaleApp& app) {
    // The QPointer is null once the reset has deleted the window, so this is a harmless no-op on a
    // normal run and removes a leftover window otherwise.
    delete panelsWindow;
    auto* window = new QWidget;
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new LibrarySidebar(app.model()));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(new FilterBar(app.model()));
    // The stretch takes the spare height, which pins the filter bar to the top and the marks bar
    // to the bottom as if a grid stood between them.
    column->addStretch(1);
    column->addWidget(new MarksBar(app.model()));
    // Stretch factor 1 gives this column the width the sidebar does not claim of the 1200 pixels.
    row->addLayout(column, 1);
    window->resize(1200, 520);
    window->show();
    panelsWindow = window;
    return window;
}

// The folder of fixture photos every shot starts from.
QString mainFolder;

// Opens a folder and waits until its count photos are shown.
void openAndWait(LumivaleApp& app, const QString& folder, qsizetype count);

// Opens a folder of small JPEGs taken at the given places (latitude, longitude), one photo each.
void openPlaces(LumivaleApp& app, const QString& name, const QList<QPointF>& places) {
    // Static, so the folder outlives the call: the model goes on reading these files for
    // thumbnails and places after this function returns. The shots share the root and keep apart
    // by their name, which becomes a subfolder.
    static QTemporaryDir root;
    const QString folder = root.filePath(name);
    QDir().mkpath(folder);
    for (qsizetype i = 0; i < places.size(); ++i) {
        // The index goes into the minutes, padded to two digits: photo 3 gets 2024:06:01 09:03:00.
        // Capture times therefore differ and rise with the list, which holds for up to 60 places.
        fixtures::ExifFields exif{.dateTimeOriginal = QString("2024:06:01 09:%1:00").arg(i, 2, 10, QChar('0'))};
        exif.latitude = places[i].x();
        exif.longitude = places[i].y();
        fixtures::writeJPEG(QDir(folder).filePath(QString("DSC_%1.JPG").arg(100 + i)), 480, 320, exif);
    }
    // The lookup below works on the photos the model knows, so the scan has to have delivered them
    // before it is asked for.
    openAndWait(app, folder, places.size());
    app.model().lookUpLocations();
}

// Opens the places, leaves 1.5 seconds for the location lookups to come back while events run, and
// then shows the map. Opening the map sooner could picture it before the photos' places are known.
QWidget* mapOf(LumivaleApp& app, const QString& name, const QList<QPointF>& places) {
    openPlaces(app, name, places);
    settle(1500);
    app.model().setShowMap(true);
    return firstSheet(app);
}

// The common reset of shots that opened another folder. It closes the map and export sheets first,
// so that neither stands over the library while the folder changes, and ends with the selection
// the other shots start from.
void backToMainFolder(LumivaleApp& app) {
    app.model().setShowMap(false);
    app.model().setShowExport(false);
    // Twelve is what the folder holds once the shots run: twelve JPEGs and one DNG were written,
    // and one JPEG was removed after the first scan. A higher number here would make each return
    // wait out the 20-second limit.
    openAndWait(app, mainFolder, 12);
    app.model().selectAll();
}

// Edit panels side by side, each on the focused photo with its own state (curve channel, mixer mode), as
// for a RAW photo (the facts of a synthetic DNG) or a JPEG. The edit screen does not place the panel yet, so
// the panels stand on their own. Made by the shot, deleted by its reset.
QPointer<QWidget> panelWindow;

void settle(int milliseconds);

// Writes a small DNG once, opens it as the app would and keeps the facts for later calls, because
// panelsShot asks for them once per panel. The returned value is a copy, so a panel can't alter
// what the next one gets.
SourceFacts rawFacts() {
    static QTemporaryDir folder;
    static std::optional<SourceFacts> facts;
    if (!facts) {
        fixtures::DngOptions options;
        options.exif.make = QStringLiteral("Lumivale");
        options.exif.model = QStringLiteral("Test Camera");
        const QString path = folder.filePath(QStringLiteral("IMG_5000.DNG"));
        fixtures::writeDNG(path, options);
        const auto source = PhotoSource::open(path);
        // If the file can't be opened, empty facts are cached instead, and the panels are then
        // built as for a photo with nothing known about it.
        facts = source ? SourceFacts::of(*source) : SourceFacts{};
        // The fixture carries no exposure data: the camera line shows what a real file's would.
        QVariantMap exif = facts->properties.value(QStringLiteral("{Exif}")).toMap();
        // The ISO value is a list, the form in which Exif properties hold it, while the others are
        // plain numbers. The exposure time is in seconds: 0.004 is 1/250.
        exif.insert(QStringLiteral("ISOSpeedRatings"), QVariantList{3200});
        exif.insert(QStringLiteral("FocalLength"), 35.0);
        exif.insert(QStringLiteral("FNumber"), 2.8);
        exif.insert(QStringLiteral("ExposureTime"), 0.004);
        // toMap gave a copy of the nested map, so the additions reach the facts only when the map
        // is put back under its key.
        facts->properties.insert(QStringLiteral("{Exif}"), exif);
    }
    return *facts;
}

// A histogram of a dark, contrasty render: black and blown-out pixels at both ends.
HistogramBins clippedHistogram() {
    // Each channel is a bell curve over 256 bins, with x running from 0 at the first bin to 1 at
    // the last. Red peaks at 0.9 where x is 0.3, around bin 76. Blue also gets a slope of 0.15
    // times x, which keeps it above zero at the bright end.
    HistogramBins bins;
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        bins.red.append(float(0.9 * std::exp(-std::pow((x - 0.3) / 0.15, 2))));
        bins.green.append(float(0.8 * std::exp(-std::pow((x - 0.45) / 0.2, 2))));
        bins.blue.append(float(0.6 * std::exp(-std::pow((x - 0.25) / 0.1, 2)) + 0.15 * x));
    }
    // The bells leave almost nothing at the ends: blue's first bin would be about 0.001 and red's
    // last practically 0. Overwriting them gives the spikes of clipped pixels, blue in the blacks
    // and red in the whites.
    bins.blue.first() = 0.6f;
    bins.red.last() = 0.4f;
    return bins;
}

using PanelSetup = std::function<void(AdjustPanelState&, AdjustPanel&)>;

// Stores one recipe on the first visible photo and builds a panel per entry of setups, all reading
// that photo through the shared model. What differs between the panels is kept in their own
// AdjustPanelState and EditSession. It needs at least one visible photo, because visible[0] is
// read without a check.
QWidget* panelsShot(LumivaleApp& app, const std::function<void(EditRecipe&)>& edit, bool raw,
                    const QList<PanelSetup>& setups) {
    delete panelWindow;
    AppModel& model = app.model();
    const QList<Photo> visible = model.visiblePhotos();
    // Selection and focus are separate in the model. Both are set to the same photo, so that the
    // panels, which follow the focus, and anything acting on the selection agree on it.
    model.setSelection({visible[0].id});
    model.setSelectedID(visible[0].id);
    EditRecipe recipe;
    edit(recipe);
    model.setRecipe(recipe, visible[0].id);
    auto* window = new QWidget;
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    QList<AdjustPanel*> panels;
    for (qsizetype i = 0; i < setups.size(); ++i) {
        // The state and the session are children of the window, as the panel is, so deleting the
        // window releases the whole set and nothing else has to track them.
        auto* state = new AdjustPanelState(model, {}, window);
        state->setSource(raw ? rawFacts() : SourceFacts{});
        state->setHistogram(clippedHistogram());
        auto* session = new EditSession(model, window);
        auto* panel = new AdjustPanel(*state, *session, window);
        panel->setFixedWidth(300);
        row->addWidget(panel);
        panels.append(panel);
    }
    // 301 is the fixed panel width of 300 plus the layout's one-pixel gap: four panels give 1204.
    // The RAW window is taller because the RAW recipe opens more rows; grab renders the widget
    // itself, so its height may exceed the display's.
    window->resize(301 * int(setups.size()), raw ? 4700 : 3400);
    window->show();
    settle(200);
    // The setups run after the window is shown and laid out, since some of them start typing in a
    // row or select a point of the recipe, which need rows that exist. The second settle lets
    // their effects reach the screen.
    for (qsizetype i = 0; i < setups.size(); ++i) setups[i](panels[i]->state(), *panels[i]);
    settle(300);
    panelWindow = window;
    return window;
}

// The window goes first, so no panel reacts to the recipe being cleared. The typing flag is
// dropped by hand because a setup may have left a value field open, and a field deleted in that
// state may not end the typing itself.
void resetPanels(LumivaleApp& app) {
    delete panelWindow;
    const QList<Photo> visible = app.model().visiblePhotos();
    app.model().setRecipe(EditRecipe(), visible[0].id);
    app.model().setTypingInPanel(false);
    app.model().selectAll();
}

// A recipe that opens every refinement: sharpening, both noise reductions, AI Denoise, vignette and grain,
// a graded photo, a curve, mixer values and three picked colours.
void everything(EditRecipe& r) {
    // Fills in place and does not clear first, so the caller should pass a fresh recipe. Its
    // values are picked to be non-zero wherever a section hides its refinements until they are in
    // use.
    r.tone.exposure = 0.65;
    r.tone.highlights = -40;
    r.tone.shadows = 25;
    r.whiteBalance = {11, 3};
    // Curve points are input and output pairs from 0 to 1, listed by rising input: {0.25, 0.2}
    // darkens the lower quarter a little, and {0.8, 0.85} lifts the highlights.
    r.curves.rgb = {{0, 0}, {0.25, 0.2}, {0.5, 0.55}, {0.8, 0.85}, {1, 1}};
    r.curves.red = {{0, 0.05}, {0.5, 0.45}, {1, 1}};
    r.curves.green = {{0, 0}, {0.4, 0.5}, {1, 0.95}};
    r.curves.blue = {{0, 0.1}, {0.6, 0.55}, {1, 0.9}};
    r.curves.regionDarks = -15;
    r.color.vibrance = 20;
    // Each of the three mixer arrays holds eight values, one per colour band in the same order, so
    // position 0 of hue, saturation and luminance speaks of the same band.
    r.hsl.hue = {5, 0, -10, 0, 15, 0, 0, 0};
    r.hsl.saturation = {20, 10, 0, -30, 0, 25, 0, 0};
    r.hsl.luminance = {0, 0, 10, 0, -20, 0, 0, 5};
    // At least one point has to stay in this list: several shots select points.front() of this
    // recipe without checking that it is there.
    r.points = {PointColor({0.85, 0.3, 0.2}), PointColor({0.2, 0.55, 0.8}), PointColor({0.9, 0.8, 0.3})};
    r.points[0].hue = 12;
    r.points[0].saturation = -20;
    r.grade.shadowAmount = 35;
    r.grade.highlightAmount = 20;
    r.grade.midAmount = 10;
    r.grade.midHue = 120;
    r.detail.sharpen = 40;
    r.detail.denoise = 30;
    r.detail.noise = 20;
    r.detail.colorNoise = 25;
    r.detail.aiDenoise = 85;
    r.detail.lensVignette = -25;
    r.effects.vignette = -20;
    r.effects.grain = 15;
}

// The Masks or Info tab on its own in a panel-wide window, over an edit session made for it, on the first
// photo of the folder shown. Made by the shot, deleted by its reset.
QPointer<QWidget> tabWindow;
// The tab in tabWindow is built over a reference to this session, so the window must be deleted
// before the session is replaced or reset. tabShot and both resets that use it keep that order.
std::unique_ptr<EditSession> tabSession;

// make builds the tab over a session created here, and setup, which may be empty, prepares that
// session before the tab exists, so the tab is born with its mask selected or its photo loading.
// The window is then shown and given time to lay out.
QWidget* tabShot(LumivaleApp& app, const EditRecipe& recipe, const std::function<QWidget*(AppModel&, EditSession&)>& make,
                 const std::function<void(EditSession&, const EditRecipe&)>& setup, int height) {
    delete tabWindow;
    AppModel& model = app.model();
    // A photo focused by the caller is kept, which the Info shot relies on. With no focus the
    // first visible photo is taken, so the list must not be empty in that case.
    const QString focused = model.selectedID().value_or(model.visiblePhotos()[0].id);
    model.setSelection({focused});
    model.setSelectedID(focused);
    model.setRecipe(recipe, focused);
    tabSession = std::make_unique<EditSession>(model);
    // setup gets the recipe as the model now holds it, not the argument. Mask ids it picks from
    // there are the ones the tab will find in the model.
    if (setup) setup(*tabSession, model.currentRecipe());
    auto* window = new QWidget;
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.14f, 0.14f, 0.14f));
    window->setPalette(palette);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(16, 16, 16, 16);
    // The widget from make has no parent; adding it to the layout makes the window its owner. The
    // stretch below keeps it at its natural height at the top.
    column->addWidget(make(model, *tabSession));
    column->addStretch(1);
    window->resize(300, height);
    window->show();
    settle(300);
    tabWindow = window;
    return window;
}

QWidget* masksShot(LumivaleApp& app, const EditRecipe& recipe, const std::function<void(EditSession&, const EditRecipe&)>& setup,
                   int height = 1500) {
    return tabShot(
        app, recipe, [](AppModel& model, EditSession& session) { return new MasksTab(model, session); }, setup, height);
}

// resetPanels is reused for the rest: it clears the first visible photo's recipe, ends typing and
// selects everything again. The deletion of the tab's window has to come before the session is
// dropped, as the tab refers to it.
void resetTabs(LumivaleApp& app) {
    delete tabWindow;
    tabSession.reset();
    resetPanels(app);
}

// Three masks: a radial gradient widened by two shapes, narrowed by one and limited to a colour; a named
// sky from Quick Fix; a linear gradient not drawn yet, switched off.
EditRecipe threeMasks() {
    EditRecipe recipe;
    // The shape lists combine with the mask itself: plus adds area, minus takes it away, and
    // intersect keeps what both share. Five shapes in one mask make the tab show each kind of row.
    Mask radial = Mask::blank(QStringLiteral("radial"));
    radial.y0 = 0.4;
    radial.plus = {Mask(QStringLiteral("brush")), Mask(QStringLiteral("subject"))};
    radial.minus = {Mask::blank(QStringLiteral("linear"))};
    radial.intersect = {Mask(QStringLiteral("color"))};
    radial.exposure = 0.4;
    // The entry is picked by its position, so reordering the quick fixes would change which mask
    // the shot shows.
    Mask sky = MasksTab::quickFixMask(MasksTab::quickFixes()[4]);
    Mask linear = Mask::blank(QStringLiteral("linear"));
    linear.enabled = false;
    // The order matters to the masks-three-placing shot, which selects masks[0] and puts its
    // plus[1], the "subject" shape, into placing.
    recipe.masks = {radial, sky, linear};
    return recipe;
}

// Returns null when no sheet is up. The sheet still belongs to the root view, so callers use the
// pointer for the picture and close it through the model's flags, not by deleting it.
QWidget* firstSheet(LumivaleApp& app) {
    const QList<QDialog*> up = app.mainWindow().rootView().presentedSheets();
    return up.isEmpty() ? nullptr : up.first();
}

void settle(int milliseconds);

// Runs the event loop in slices of up to 20 ms until done() holds, testing it before the first
// slice so a condition already met costs nothing. After 30 seconds it gives up without a word, so
// a caller that needs the result has to check for it again.
template <class Done>
void waitFor(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Files the Lightroom shots read: a catalog made on a Mac and a PC whose folders are not here, and a
// folder of presets copied from the old computer. Removed when the driver ends.
QTemporaryDir lightroomFiles;

// Asking the model to show the sheet puts it up at once, so it can be looked for on the next line.
// The result is null when another kind of sheet is first, and the pointer is good only while the
// sheet stays open.
LightroomSheet* lightroomSheet(LumivaleApp& app) {
    app.model().setShowLightroom(true);
    auto* view = qobject_cast<LightroomSheetView*>(firstSheet(app));
    return view ? &view->sheet() : nullptr;
}

// The sheet reading presets from folder too, once it has counted them.
LightroomSheet* lightroomSheetReading(LumivaleApp& app, const QString& folder) {
    LightroomSheet* sheet = lightroomSheet(app);
    if (!sheet) return nullptr;
    // Setting the folder starts a count of its presets in the background. Waiting for it matters
    // twice: the picture shows the number, and importPresets is called by some shots right after
    // this returns.
    sheet->setPresetFolder(folder);
    waitFor([&] { return sheet->presetCount().has_value(); });
    return sheet;
}

// Writes the catalog on first use, reads it, and then answers two of the three roots it asks
// about: the third is skipped and the first is pointed at a folder that holds nothing. One picture
// thus shows a root that was answered and one still waiting.
QWidget* lightroomRoots(LumivaleApp& app) {
    const QString catalog = lightroomFiles.filePath(QStringLiteral("Lightroom Catalog.lrcat"));
    if (!QFileInfo::exists(catalog)) {
        fixtures::LightroomCatalogWriter w(catalog);
        // A catalog path is made of three parts joined as they are: root, folder and file name.
        // The root and the folder therefore end in a slash, giving
        // /Users/ann/Pictures/2013/Iceland/IMG_0001.CR2.
        const qint64 iceland =
            w.addFolder(w.addRoot(QStringLiteral("/Users/ann/Pictures/2013/")), QStringLiteral("Iceland/"));
        // 212 entries, IMG_0001.CR2 to IMG_0212.CR2, exist in the catalog and not on disk, so the
        // sheet has a real count to report for this root.
        for (int i = 1; i <= 212; ++i)
            w.addPhoto(iceland, QStringLiteral("IMG_%1.CR2").arg(i, 4, 10, QChar(u'0')));
        // An empty folder name means the photos lie directly in the root. The drive letter and the
        // /Volumes path stand for a PC and for a separate disk.
        w.addPhoto(w.addFolder(w.addRoot(QStringLiteral("D:/Photos/Weddings/")), QString()), QStringLiteral("DSC_1.NEF"));
        w.addPhoto(w.addFolder(w.addRoot(QStringLiteral("/Volumes/Archive/Scans/")), QString()), QStringLiteral("s.tif"));
        // The catalog has to be finished before readCatalog opens it from the same path.
        w.finish();
    }
    LightroomSheet* sheet = lightroomSheet(app);
    if (!sheet) return nullptr;
    sheet->readCatalog(catalog);
    waitFor([&] { return !sheet->missingRoots().empty(); });
    // Index 2 is valid only with three or more roots left, hence the test. If the wait above ran
    // out with none, this and the next step are both passed over.
    if (sheet->missingRoots().size() > 2) sheet->skipRoot(2);
    // The parent folder chosen by mistake: none of the root's photos are in it.
    const QString wrong = lightroomFiles.filePath(QStringLiteral("Pictures"));
    // The folder really exists but is empty, so choosing it is accepted and the search through it
    // finds none of the 212 photos.
    QDir().mkpath(wrong);
    if (!sheet->missingRoots().empty()) sheet->setRootFolder(0, wrong);
    // The search runs in the background. The wait ends when the first root has its result, or when
    // no root is left to ask about.
    waitFor([&] { return sheet->missingRoots().empty() || sheet->missingRoots()[0].found; });
    return firstSheet(app);
}

// Writes six presets, of which some use settings the importer has to refuse or leave out, imports
// them and waits for the report. The files are written again on each call, which gives the same
// folder.
QWidget* lightroomPresetsReport(LumivaleApp& app) {
    const QString folder = lightroomFiles.filePath(QStringLiteral("Presets with refusals"));
    // Pairs of a preset's name, used for both the file and its title, and the Lua settings put
    // into it. Each settings text ends in a comma, which Lua allows before the closing brace.
    const char* const presets[][2] = {
        {"Film Warm", "Exposure2012 = 0.3, Clarity2012 = 10,"},
        {"Soft Haze", "Dehaze = -15, Clarity2012 = -20,"},
        {"Auto Tone", "AutoTone = true,"},
        {"Adobe Standard", "CameraProfile = \"Adobe Standard\","},
        {"Graduated Sky", "GradientBasedCorrections = { { What = \"Correction\", }, },"},
        {"Lens Correction", "LensProfileEnable = 1,"},
    };
    QDir().mkpath(folder);
    for (const auto& [name, settings] : presets) {
        QFile file(folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".lrtemplate"));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray("s = { title = \"") + name +
                       "\", type = \"Develop\", value = { settings = { " + settings + " }, }, }\n");
    }
    LightroomSheet* sheet = lightroomSheetReading(app, folder);
    if (!sheet) return nullptr;
    // The import answers later through the report, so the sheet is photographed only once that has
    // a value or the wait has run out.
    sheet->importPresets();
    waitFor([&] { return sheet->report().has_value(); });
    return firstSheet(app);
}

// Presets from a folder holding both sets (Camera Raw's and Lightroom's), many of them refused: a report
// far longer than the sheet's default height.
QWidget* lightroomPresetsLongReport(LumivaleApp& app) {
    // Twelve Lua templates and twelve XMP files, 24 presets in two subfolders, are what makes the
    // report long.
    const QString folder = lightroomFiles.filePath(QStringLiteral("Presets, both sets"));
    QDir().mkpath(folder + QStringLiteral("/Lightroom"));
    QDir().mkpath(folder + QStringLiteral("/CameraRaw"));
    for (int i = 1; i <= 12; ++i) {
        // The file number is padded but the title's is not: i = 3 gives "Look 03.lrtemplate"
        // titled "Look 3". One arg(i) fills both places marked %1, so the same file has
        // Exposure2012 = 0.3. Looks 3, 6, 9 and 12 also get the colour grading line.
        QFile lua(folder + QStringLiteral("/Lightroom/Look %1.lrtemplate").arg(i, 2, 10, QChar(u'0')));
        if (lua.open(QIODevice::WriteOnly))
            lua.write(QStringLiteral("s = { title = \"Look %1\", type = \"Develop\", value = { settings = { "
                                     "Exposure2012 = 0.%1, PostCropVignetteRoundness = -13, %2 }, }, }\n")
                          .arg(i)
                          .arg(i % 3 == 0 ? QStringLiteral("ColorGradeGlobalLum = 25,") : QString())
                          .toUtf8());
        QFile xmp(folder + QStringLiteral("/CameraRaw/Auto %1.xmp").arg(i, 2, 10, QChar(u'0')));
        if (xmp.open(QIODevice::WriteOnly))
            xmp.write(QStringLiteral("<x:xmpmeta><rdf:Description crs:AutoTone=\"True\" crs:Dehaze=\"-15\">"
                                     "<crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">Auto %1</rdf:li></rdf:Alt>"
                                     "</crs:Name></rdf:Description></x:xmpmeta>")
                          .arg(i)
                          .toUtf8());
    }
    LightroomSheet* sheet = lightroomSheetReading(app, folder);
    if (!sheet) return nullptr;
    sheet->importPresets();
    waitFor([&] { return sheet->report().has_value(); });
    return firstSheet(app);
}

// A catalog whose root is the whole disk: asked about, with its photo count.
QWidget* lightroomWholeDiskRoot(LumivaleApp& app) {
    // The photo is a real file, unlike those in the other root shots, so that the catalog's path
    // leads to something that can be found on this disk.
    const QString photos = lightroomFiles.filePath(QStringLiteral("Disk/Pictures"));
    QDir().mkpath(photos);
    fixtures::writeJPEG(photos + QStringLiteral("/IMG_0001.jpg"), 64, 48);
    const QString catalog = lightroomFiles.filePath(QStringLiteral("Whole Disk.lrcat"));
    {
        // The writer lives in a block of its own, so it is gone and its file released before the
        // sheet reads the catalog.
        fixtures::LightroomCatalogWriter w(catalog);
        // With "/" as the root, the folder must come without its leading slash, which mid(1) takes
        // off: /tmp/a/Disk/Pictures becomes tmp/a/Disk/Pictures/, and root plus folder is the full
        // path again.
        w.addPhoto(w.addFolder(w.addRoot(QStringLiteral("/")), photos.mid(1) + u'/'), QStringLiteral("IMG_0001.jpg"), {4});
        // Two more odd roots: one with an empty path that does have a photo, and below it one with
        // a path but no photos at all.
        w.addPhoto(w.addFolder(w.addRoot(QString()), QStringLiteral("Old/")), QStringLiteral("x.jpg"));
        w.addRoot(QStringLiteral("/Volumes/Empty/"));
        w.finish();
    }
    LightroomSheet* sheet = lightroomSheet(app);
    if (!sheet) return nullptr;
    sheet->readCatalog(catalog);
    waitFor([&] { return !sheet->missingRoots().empty(); });
    return firstSheet(app);
}

// A catalog with videos, a layered PSD, smart collections, collections in sets and one holding only a
// virtual copy, imported: the report names what was left out.
QWidget* lightroomLeftOutReport(LumivaleApp& app) {
    const QString folder = lightroomFiles.filePath(QStringLiteral("Shoot"));
    QDir().mkpath(folder);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        fixtures::writeJPEG(folder + u'/' + QString::fromLatin1(name), 64, 48);
    // The video and the layered file exist on disk with a few bytes of text. Their names are what
    // counts here; they are there so that they can't be reported as missing.
    for (const char* name : {"clip.MOV", "layers.psd"}) {
        QFile file(folder + u'/' + QString::fromLatin1(name));
        if (file.open(QIODevice::WriteOnly)) file.write("not a photo");
    }
    const QString catalog = lightroomFiles.filePath(QStringLiteral("Shoot.lrcat"));
    {
        fixtures::LightroomCatalogWriter w(catalog);
        const qint64 shoot = w.addFolder(w.addRoot(folder + u'/'), QString());
        // Keeps the catalog ids in the order of the names, so images[0] is a.jpg, images[1] b.jpg,
        // images[2] c.jpg and images[3] d.jpg. The steps below refer to them by position.
        std::vector<qint64> images;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "clip.MOV", "layers.psd"})
            images.push_back(w.addPhoto(shoot, QString::fromLatin1(name), {4, 1, "Red"}));
        // Both edited photos mix settings with different fates: an exposure and a clarity value
        // beside a negative dehaze and a global luminance, so the report has develop settings to
        // speak of as well.
        w.addDevelopSettings(images[0], fixtures::lightroomDevelopText({{"Exposure2012", "0.5"}, {"Dehaze", "-15"}}));
        w.addDevelopSettings(images[1], fixtures::lightroomDevelopText({{"Clarity2012", "20"}, {"ColorGradeGlobalLum", "25"}}));
        // A virtual copy is a second row for a.jpg whose last field names the master's id. The
        // three empty variants leave its other fields null.
        const qint64 copy = w.addPhoto(shoot, QStringLiteral("a.jpg"), {QVariant(), QVariant(), QVariant(), images[0]});
        const qint64 clients = w.addCollection(QStringLiteral("Clients"), fixtures::LightroomCatalogWriter::collectionSet);
        // Two collections are called "Best": this one inside the Clients set with c.jpg, the next
        // at the top level with d.jpg. They must be kept apart by their place, not by name.
        w.addToCollection(w.addCollection(QStringLiteral("Best"), fixtures::LightroomCatalogWriter::plainCollection, clients), images[2]);
        w.addToCollection(w.addCollection(QStringLiteral("Best")), images[3]);
        // This collection has no member but the virtual copy, so it ends up with nothing when
        // copies are left out.
        w.addToCollection(w.addCollection(QStringLiteral("Copies")), copy);
        for (const char* name : {"Five stars", "Last month", "Picks"})
            w.addCollection(QString::fromLatin1(name), fixtures::LightroomCatalogWriter::smartCollection);
        w.finish();
    }
    LightroomSheet* sheet = lightroomSheet(app);
    if (!sheet) return nullptr;
    sheet->readCatalog(catalog);
    // An import that fails sets the error and no report. Waiting for either keeps a failure from
    // taking the full 30 seconds.
    waitFor([&] { return sheet->report() || sheet->error(); });
    return firstSheet(app);
}

// Stops after the count and imports nothing: the picture is of the sheet offering the presets it
// found. The presets lie in a subfolder of the one chosen, so they are counted only by a search
// that goes below it.
QWidget* lightroomPresetFolder(LumivaleApp& app) {
    const QString folder = lightroomFiles.filePath(QStringLiteral("Presets from the Mac"));
    const QByteArray preset("s = { title = \"%1\", settings = { Exposure2012 = 0.3, Clarity2012 = 10, }, }\n");
    for (const char* name : {"Film Warm", "Film Cool", "Matte"}) {
        QDir().mkpath(folder + QStringLiteral("/User Presets"));
        // The placeholder is filled on a copy of the template text, since replace changes the
        // array it is called on and the next name needs the placeholder again.
        QFile file(folder + QStringLiteral("/User Presets/") + QString::fromLatin1(name) + QStringLiteral(".lrtemplate"));
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(preset).replace("%1", name));
    }
    return lightroomSheetReading(app, folder) ? firstSheet(app) : nullptr;
}

// The stand-in sharing backend the sharing shots talk to; made on first use, for the life of the driver.
FakeCloud& cloud() {
    // The initializer runs once, on the first call, so the user is added and the sharing addresses
    // are set a single time however many shots ask for the server.
    static FakeCloud* made = [] {
        auto* c = new FakeCloud;
        c->addUser(QStringLiteral("ana@example.com"), QStringLiteral("ana-password"));
        // The port is chosen when the server starts, so the addresses can be given only after it
        // is made. One base address serves the three services, as FakeCloud answers the routes of
        // all of them.
        ShareConfig::useValues({c->baseURL(), c->baseURL(), c->baseURL(), c->publishableKey(), 0});
        return c;
    }();
    return *made;
}

// Calls cloud() before touching Account, so that a sign-in goes to the local server and never to
// the configured one. One round of events afterwards lets windows already open follow the change.
void signInToCloud(bool in) {
    cloud();
    if (in) Account::signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("ana-password"));
    else Account::signOut();
    QCoreApplication::processEvents();
}


// Searches the presented sheets by type. It serves the share sheet and the shared-albums list
// alike, because both are a ShareSheetView, and gives null when neither is up.
ShareSheetView* shareSheet(LumivaleApp& app) {
    for (QDialog* dialog : app.mainWindow().rootView().presentedSheets())
        if (auto* view = qobject_cast<ShareSheetView*>(dialog)) return view;
    return nullptr;
}

// The share sheet for the selection: publishing, stopped on stage `until` ("" for the end of it). A
// failing share has the album row's insert refused with a busy server's message.
QWidget* shareSheetAt(LumivaleApp& app, const QString& until, bool failing = false) {
    // Signed in before the sheet is opened, so it starts with the account's albums and not with
    // the sign-in form. Calling it again while signed in just signs in anew.
    signInToCloud(true);
    app.model().selectAll();
    app.model().setShowShare(true);
    ShareSheetView* view = shareSheet(app);
    if (!view) return nullptr;
    // The sheet loads the album list on opening. Letting that end first keeps it from mixing with
    // the share and from using up a fault meant for it.
    waitFor([&] { return !view->sheet().loadingAlbums(); });
    view->sheet().setTitle(QStringLiteral("Lisbon in spring"));
    view->sheet().setBy(QStringLiteral("Ana Lima"));
    // Faults are queued before startSharing so the first matching request meets them. The failing
    // case refuses one insert with 503. The stopped case holds the closing PATCH for 4 seconds and
    // then answers 204, so the stage before the end stays up long enough: the picture is taken
    // about 600 ms into it.
    if (failing)
        cloud().fail(QStringLiteral("POST /rest/v1/lv_albums"),
                     {503, "{\"message\":\"The service is busy. Try again in a minute.\"}", 0, false, 1, 0});
    else if (!until.isEmpty())
        cloud().fail(QStringLiteral("PATCH /rest/v1/lv_albums"), {204, "", 4, false, 1, 0});
    view->sheet().startSharing();
    // The end of a share is when it no longer works and the album list it reloads has arrived.
    // Stopping at a stage instead compares the progress text, so `until` must match the sheet's
    // wording exactly.
    if (until.isEmpty()) waitFor([&] { return !view->sheet().working() && !view->sheet().loadingAlbums(); });
    else waitFor([&] { return view->sheet().progress() && view->sheet().progress()->stage == until; });
    settle(200);
    return view;
}

// The shared-albums list, signed in, once its albums have loaded.
ShareSheetView* sharedAlbumsList(LumivaleApp& app) {
    // The sign-in comes before the sheet opens, because the list is requested for whoever is
    // signed in at that moment.
    signInToCloud(true);
    app.model().setShowSharedAlbums(true);
    ShareSheetView* view = shareSheet(app);
    if (view) waitFor([&] { return !view->sheet().loadingAlbums(); });
    return view;
}

// Albums whose titles hold markup and run long, as rows the list shows straight away.
void addAwkwardAlbums() {
    // Three titles for eight rows, repeated in turn: markup that must show as typed, a 480-letter
    // word that can't be wrapped at a space, and a long sentence that can.
    const QStringList titles = {QStringLiteral("<b>bold</b> and <i>tags</i>"),
                                QStringLiteral("Summer ") + QString(480, QLatin1Char('x')) + QStringLiteral(" the end"),
                                QStringLiteral("A wedding in the hills above the lake, with everyone who came from far away and stayed "
                                               "for the whole long weekend")};
    for (int i = 0; i < 8; ++i) {
        QJsonObject row;
        // Fixed ids of 22 characters, the prefix plus fifteen digits: row 3 is
        // awkward000000000000003. Being the same on each call, they let the server recognise rows
        // it already has.
        row.insert(QStringLiteral("id"), QStringLiteral("awkward%1").arg(i, 15, 10, QLatin1Char('0')));
        row.insert(QStringLiteral("title"), titles[i % titles.size()]);
        row.insert(QStringLiteral("status"), QStringLiteral("live"));
        row.insert(QStringLiteral("photo_count"), 3 + i);
        row.insert(QStringLiteral("created_at"), QStringLiteral("2025-03-01T12:00:00Z"));
        // Goes through the app's own request path, so a user must be signed in. Rows whose id
        // exists are ignored and not duplicated, which makes a second call harmless.
        Account::restRequest(QStringLiteral("POST"), QStringLiteral("lv_albums?on_conflict=id"), QJsonValue(row),
                             QStringLiteral("resolution=ignore-duplicates"));
    }
}

// A share stopped while the web uploads are slow, whose half-made album the site then refuses to delete.
QWidget* shareSheetRollbackFailed(LumivaleApp& app) {
    // Gets to the state in three steps: a share is started with slow uploads, it is stopped once
    // uploads are under way, and the clean-up that follows is refused.
    signInToCloud(true);
    app.model().selectAll();
    app.model().setShowShare(true);
    ShareSheetView* view = shareSheet(app);
    if (!view) return nullptr;
    waitFor([&] { return !view->sheet().loadingAlbums(); });
    view->sheet().setTitle(QStringLiteral("Lisbon in spring"));
    // With thenAnswer set, the status of 0 is not used: each upload is answered as usual after 3
    // seconds. That leaves a wide gap in which to stop the share. A count of 1000 covers every
    // picture size of the twelve photos.
    cloud().fail(QStringLiteral("PUT /albums"), {0, {}, 3, false, 1000, 0, true});
    // Refuses four deletions in a row, so a client that tries again a few times still ends with
    // the failure on screen.
    cloud().fail(QStringLiteral("POST /api/delete-album"), {500, "{\"error\":\"The album service is down.\"}", 0, false, 4, 0});
    // The log may hold an upload-token request from an earlier share. Without clearing it, the
    // wait below would end at once and the share would be stopped before there is an album to roll
    // back.
    cloud().clearRequests();
    view->sheet().startSharing();
    // The token request comes after the album is made and just before the uploads, so seeing it in
    // the log marks the moment when stopping leaves something behind.
    waitFor([&] {
        for (const auto& r : cloud().requests())
            if (r.target.startsWith(QStringLiteral("/api/upload-tokens"))) return true;
        return false;
    });
    // Stopping only asks; the share goes on until its clean-up has been tried. The wait after it
    // ends when that is over and the list is loaded again.
    view->sheet().stopSharing();
    waitFor([&] { return !view->sheet().working() && !view->sheet().loadingAlbums(); });
    settle(200);
    return view;
}

// Stops a share still running and waits for it before the sheet is closed, so no request of this
// shot reaches the server during the next. It handles both kinds of sheet, which is why both flags
// are cleared.
void closeShareSheet(LumivaleApp& app) {
    if (ShareSheetView* view = shareSheet(app)) {
        view->sheet().stopSharing();
        waitFor([&] { return !view->sheet().working(); });
    }
    app.model().setShowShare(false);
    app.model().setShowSharedAlbums(false);
    // Faults that no request has used up would otherwise hit the next shot that calls the same
    // route.
    cloud().clearFaults();
    settle(100);
}

// The share sheet's own reset leaves the user signed in. This one signs out as well, which also
// ends the session of the account with many albums.
void closeSharedAlbums(LumivaleApp& app) {
    closeShareSheet(app);
    signInToCloud(false);
}

// The photos the edit screen shots open, by file name; written with the rest of the folder.
QString rawName() { return QStringLiteral("IMG_4300.DNG"); }

// Opens the named photo on the edit screen and waits for its original and first frame.
EditView* openEditor(LumivaleApp& app, const QString& fileName) {
    // If no visible photo has the name, nothing is opened and the wait below runs to its limit.
    // The name is compared as it is, including case.
    AppModel& m = app.model();
    for (const Photo& photo : m.visiblePhotos())
        if (photo.fileName == fileName) m.openInEditor(photo);
    QElapsedTimer clock;
    clock.start();
    EditView* view = nullptr;
    // Looks the view up anew on each pass, since it may come into being while events run. It ends
    // when the original is loaded and the renderer is idle. For a file that can't be opened the
    // source stays empty, so the full 20 seconds pass and the view is returned anyway, showing its
    // notice.
    while (clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        view = app.mainWindow().rootView().editView();
        if (view && view->session().source() && !view->controller().renderer().busy()) break;
    }
    settle(500);
    return view;
}

// One edit screen shot: the photo opened, `change` applied to the screen, the window taken.
Shot editShot(const QString& name, const QString& fileName, std::function<void(EditView&)> change) {
    // The callbacks are kept by value in the Shot and run long after this function has returned,
    // so the stage and the reset each hold their own copy of the file name.
    return {name,
            [fileName, change](LumivaleApp& app) -> QWidget* {
                EditView* view = openEditor(app, fileName);
                if (!view) return nullptr;
                // The change is applied after the first frame is there, then refreshNow carries it
                // to the screen without waiting for the view's own update.
                if (change) change(*view);
                view->refreshNow();
                QElapsedTimer clock;
                clock.start();
                // Waits for the new frame and for the model's background work, 15 seconds at most,
                // so the picture shows the finished render and not the one before the change.
                while (clock.elapsed() < 15000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    if (!view->controller().renderer().busy() && app.model().pendingWork() == 0) break;
                }
                return &app.mainWindow();
            },
            [fileName](LumivaleApp& app) {
                AppModel& m = app.model();
                // Back to the library first, so that clearing the recipe does not start another
                // render of the photo on the edit screen.
                m.setMode(AppModel::Mode::library);
                // The next edit shot starts from the untouched photo, not from this one's edit.
                for (const Photo& photo : m.visiblePhotos())
                    if (photo.fileName == fileName) m.setRecipe(EditRecipe(), photo.id);
                m.selectAll();
            }};
}

// Moves the pointer over the canvas, for the tools that draw a cursor.
void hover(EditView& view, QPointF at) {
    // The tool is the widget that lies over the canvas and draws the cursor. With none there is
    // nothing to hover and the call does nothing, so a caller that has just switched a tool on
    // refreshes the view first.
    QWidget* tool = view.canvas().tool();
    if (!tool) return;
    // Sent straight to the widget, without moving the display's pointer. `at` is in the tool's own
    // coordinates, and the global position is worked out from it so the two agree.
    QMouseEvent move(QEvent::MouseMove, at, tool->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tool, &move);
}

// The edit screen, tall enough for much of the side panel, with `recipe` on the photo, `change` applied to
// the panel, and the panel scrolled to `scroll` (0 the top, 1 the bottom).
Shot panelInEditor(const QString& name, const QString& fileName, std::function<void(EditRecipe&)> recipe,
                   std::function<void(EditView&, AdjustPanel&)> change, double scroll) {
    // Built on editShot: this lambda is its change step, so the photo is open and rendered when it
    // starts. The order inside matters: window size, then recipe, then `change`, which may refer
    // to points of that recipe, and the scrolling last.
    Shot shot = editShot(name, fileName, [recipe, change, scroll](EditView& v) {
        v.window()->resize(1400, 2000);
        AppModel& m = v.controller().model();
        EditRecipe r;
        recipe(r);
        m.setRecipe(r, *m.selectedID());
        settle(200);
        AdjustPanel& panel = v.adjustPanel();
        if (change) change(v, panel);
        // The sections' rows follow the new recipe over a few events; the scroll range with them.
        QScrollBar* bar = panel.verticalScrollBar();
        // The scroll range grows as sections open, so a value set once would fall short. Each
        // round waits and then sets the position from the current maximum: with a maximum of 1800,
        // a scroll of 0.25 gives 450.
        for (int i = 0; i < 3; ++i) {
            settle(200);
            bar->setValue(int(std::lround(bar->maximum() * scroll)));
        }
    });
    // The plain edit shot's reset is copied before it is replaced, so the new one can call it at
    // its end.
    const auto reset = shot.reset;
    shot.reset = [reset](LumivaleApp& app) {
        // What needs the edit screen is undone while it is still there: typing, the focused
        // photo's recipe and the tall window. The wrapped reset then leaves for the library and
        // clears the named photo.
        if (EditView* view = app.mainWindow().rootView().editView()) {
            app.model().setTypingInPanel(false);
            if (const auto id = app.model().selectedID()) app.model().setRecipe(EditRecipe(), *id);
            view->window()->resize(1400, 900);
        }
        reset(app);
    };
    return shot;
}

// Drags a slider row's knob from one fraction of its width to another, as the pointer does.
void dragRow(SliderRow* row, double from, double to) {
    // A missing row is ignored, so callers can pass on the result of panel.row() without testing
    // it.
    if (!row) return;
    QWidget* slider = row->slider();
    const auto send = [slider](QEvent::Type type, double x, Qt::MouseButtons buttons) {
        const QPointF at(slider->width() * x, slider->height() / 2.0);
        QMouseEvent e(type, at, slider->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Twenty moves with 20 ms of events between them, so the drag passes through in-between values
    // as a hand's would: from 0.5 to 0.62 it goes by 0.006 of the width at a time. A single jump
    // would not exercise the rendering during a drag.
    for (int i = 1; i <= 20; ++i) {
        send(QEvent::MouseMove, from + (to - from) * i / 20, Qt::LeftButton);
        settle(20);
    }
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// A picture taken inside a shot, for a state that lasts only a moment.
QPointer<QLabel> stepShot;

// Changes the focused photo's recipe as one store.
void editRecipe(EditView& v, const std::function<void(EditRecipe&)>& change);

std::vector<Shot> editShots() {
    std::vector<Shot> list;
    using Section = AdjustPanelRules::Section;
    // The panel on a RAW with every section in use, at the top (histogram, Light to the mixer, the red curve,
    // the mixer's Hue), the middle (a selected point colour, grading, Denoise with AI strength) and the
    // bottom (Detail and Effects with their refinements).
    const auto everythingOn = [](EditView& v, AdjustPanel& panel) {
        // Red and Hue are chosen because the recipe has values for both. The point is looked up in
        // the model's recipe, which panelInEditor has stored by the time this runs.
        panel.state().setChannel(AdjustPanelRules::CurveChannel::red);
        panel.state().setMixer(AdjustPanelRules::MixerMode::hue);
        v.session().setSelectedPointID(v.controller().model().currentRecipe().points.front().id);
    };
    // The three shots have the same recipe and state and differ in the scroll position, so
    // together they cover the panel from top to bottom.
    list.push_back(panelInEditor("edit-panel-raw", rawName(), everything, everythingOn, 0));
    list.push_back(panelInEditor("edit-panel-raw-middle", rawName(), everything, everythingOn, 0.5));
    list.push_back(panelInEditor("edit-panel-raw-bottom", rawName(), everything, everythingOn, 1));
    // A JPEG: Exposure and Contrast dragged with the pointer, a value being typed into Shadows, the
    // clipping view on, a black and white photo.
    list.push_back(panelInEditor(
        "edit-panel-jpeg", QStringLiteral("IMG_4203.JPG"),
        [](EditRecipe& r) {
            r.color.monochrome = true;
            r.effects.vignette = 30;
        },
        [](EditView& v, AdjustPanel& panel) {
            // The drags start at the middle of the slider, where these two rows have their zero:
            // one ends to the right of it and one to the left.
            dragRow(panel.row(Section::light, QStringLiteral("Exposure")), 0.5, 0.62);
            dragRow(panel.row(Section::light, QStringLiteral("Contrast")), 0.5, 0.35);
            v.session().setShowClipping(true);
            if (SliderRow* row = panel.row(Section::light, QStringLiteral("Shadows"))) {
                // The text is put into the open field and not confirmed, so the picture shows a
                // value in the middle of being typed. The shot's reset ends the typing.
                row->beginTyping();
                row->field()->setText(QStringLiteral("35"));
            }
        },
        0));
    // The pickers: the curve on Green, the mixer on Luminance, each marking its chosen segment.
    list.push_back(panelInEditor(
        "edit-panel-pickers", rawName(), [](EditRecipe&) {},
        [](EditView&, AdjustPanel& panel) {
            panel.state().setChannel(AdjustPanelRules::CurveChannel::green);
            panel.state().setMixer(AdjustPanelRules::MixerMode::luminance);
        },
        0.25));
    // Stepping from the RAW (with a camera line) to a JPEG without one: the panel's controls stay where
    // they were; compare with edit-panel-step-raw.
    list.push_back(editShot("edit-panel-step-raw", rawName(), {}));
    // Opens the RAW first and then moves selection and focus to the JPEG inside the same edit
    // screen, so the panel goes through a real step from one photo to the next.
    list.push_back(editShot("edit-panel-step-jpeg", rawName(), [](EditView& v) {
        AppModel& m = v.controller().model();
        for (const Photo& photo : m.visiblePhotos())
            if (photo.fileName == QStringLiteral("IMG_4203.JPG")) {
                m.setSelection({photo.id});
                m.setSelectedID(photo.id);
            }
        QElapsedTimer clock;
        clock.start();
        // A source alone isn't enough: right after the step it can still be the RAW's. The loaded
        // id has to be the focused photo's too.
        while (clock.elapsed() < 20000 && !(v.session().source() && v.session().loadedID() == m.selectedID()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle(300);
    }));
    // AI Denoise running: its status on one line beside the button, the panel where it was.
    Shot denoising = panelInEditor(
        "edit-panel-denoise-running", rawName(), everything,
        [](EditView& v, AdjustPanel&) { v.controller().model().setMerging(QStringLiteral("AI Denoise: 39%")); }, 0.5);
    // The old reset is copied into the new lambda before the assignment replaces it. The running
    // text is cleared first, because nothing is really running that would ever clear it.
    denoising.reset = [reset = denoising.reset](LumivaleApp& app) {
        app.model().setMerging(std::nullopt);
        reset(app);
    };
    list.push_back(denoising);
    // The panel while the user works in it, before and after a change, the pointer resting on the control
    // it will click next (or just clicked): that control stays where it was. Each pair prints where the
    // control lay in the panel before and after.
    struct Moment {
        // The steps of a before-and-after pair. `setup` may be empty; `under` finds the control
        // the pointer rests on and may return null; `change` gets that control and is run for the
        // "after" picture alone. `under` can be called a second time, so it has to work after the
        // change too.
        const char* name;
        std::function<void(EditView&)> setup;
        std::function<QWidget*(AdjustPanel&)> under;
        std::function<void(EditView&, QWidget*)> change;
    };
    // A press and a release at the widget's centre, sent directly to it. The press reports the
    // left button as held and the release reports none, as real events do.
    const auto click = [](QWidget* w) {
        const QPointF at = QRectF(w->rect()).center();
        for (const auto& [type, buttons] : {std::pair(QEvent::MouseButtonPress, Qt::MouseButtons(Qt::LeftButton)),
                                            std::pair(QEvent::MouseButtonRelease, Qt::MouseButtons(Qt::NoButton))}) {
            QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &e);
        }
    };
    // Thirty steps with contrast from 1 to 30, each with an undo entry pushed before the edit so
    // that it holds the state to go back to. Versions are saved after steps 10 and 20, and the
    // history tab is opened when the list is complete.
    const auto longHistory = [](EditView& v) {
        AppModel& m = v.controller().model();
        for (int i = 1; i <= 30; ++i) {
            m.pushUndo(*m.selectedID());
            editRecipe(v, [i](EditRecipe& r) { r.tone.contrast = i; });
            if (i == 10 || i == 20) m.saveVersion();
        }
        v.controller().openTab(PanelTab::history);
    };
    const auto historyTab = [](AdjustPanel& panel) { return panel.findChild<VersionsHistoryTab*>(); };
    const Moment moments[] = {
        // AI Denoise finishing adds its rows above Detail's Sharpening.
        {"denoise",
         [](EditView& v) { v.controller().model().setMerging(QStringLiteral("AI Denoise: 90%")); },
         [](AdjustPanel& panel) -> QWidget* {
             SliderRow* row = panel.row(Section::detail, QStringLiteral("Sharpening"));
             return row ? row->slider() : nullptr;
         },
         [](EditView& v, QWidget*) {
             // The same three effects a finished run has: an undo entry, the strength in the
             // recipe, and the status line gone. The last two both change the panel's height above
             // the watched row.
             AppModel& m = v.controller().model();
             m.pushUndo(*m.selectedID());
             editRecipe(v, [](EditRecipe& r) { r.detail.aiDenoise = 85; });
             m.setMerging(std::nullopt);
         }},
        {"mixer-tab", {},
         [](AdjustPanel& panel) -> QWidget* {
             // Found by object name inside the mode control, so the name given to that button must
             // stay "Luminance".
             QWidget* mode = panel.control(Section::colorMixer, QStringLiteral("mode"));
             return mode ? mode->findChild<QPushButton*>(QStringLiteral("Luminance")) : nullptr;
         },
         [click](EditView&, QWidget* w) { click(w); }},
        {"history-row", longHistory,
         [historyTab](AdjustPanel& panel) -> QWidget* {
             auto* tab = historyTab(panel);
             // Takes the thirteenth step, hence the test for more than twelve. With thirty steps
             // in the list there are rows above and below it to move.
             return tab && tab->stepButtons().size() > 12 ? tab->stepButtons()[12] : nullptr;
         },
         [click](EditView&, QWidget* w) { click(w); }},
        {"version", longHistory,
         [historyTab](AdjustPanel& panel) -> QWidget* {
             auto* tab = historyTab(panel);
             return tab && !tab->versionButtons().isEmpty() ? tab->versionButtons()[0] : nullptr;
         },
         [click](EditView&, QWidget* w) { click(w); }},
        // A spot selected on the photo while the pointer waits on the panel's Opacity.
        {"heal-spot",
         [](EditView& v) {
             // Both spots have their own source point, as fractions of the picture. None is
             // selected yet; the change step selects the second, which is what can make the panel
             // shift.
             std::vector<Spot> spots(2);
             spots[0].x = 0.3, spots[0].y = 0.4, spots[0].radius = 0.03, spots[0].sourceX = 0.4, spots[0].sourceY = 0.4;
             spots[1].x = 0.6, spots[1].y = 0.6, spots[1].radius = 0.02, spots[1].sourceX = 0.7, spots[1].sourceY = 0.55;
             v.controller().setSpots(spots);
             v.controller().toggleHeal();
         },
         [](AdjustPanel& panel) -> QWidget* {
             auto* heal = panel.findChild<HealingPanel*>();
             return heal ? heal->opacitySlider() : nullptr;
         },
         [](EditView& v, QWidget*) { v.controller().setSelectedSpot(1); }},
    };
    // Five moments with two shots each make ten, named like edit-panel-denoise-before and
    // edit-panel-denoise-after. The lambda copies the moment, since the array is gone by the time
    // the shot runs.
    for (const Moment& moment : moments)
        for (const bool after : {false, true}) {
            const QString name = QStringLiteral("edit-panel-%1-%2").arg(moment.name, after ? "after" : "before");
            Shot shot = editShot(name, rawName(), [moment, after, name](EditView& v) {
                AdjustPanel& panel = v.adjustPanel();
                if (moment.setup) moment.setup(v);
                settle(300);
                QWidget* target = moment.under(panel);
                // Without a target there is nothing to measure, and the picture is taken of the
                // screen as the setup left it.
                if (!target) return;
                // The control in the middle of the panel, the pointer on it.
                QScrollBar* bar = panel.verticalScrollBar();
                // Moves the target's top edge to half the viewport's height. With the bar at 400,
                // the target at 900 and a viewport 1000 high, the bar goes to 800 and the target
                // lies at 500. Near either end the bar stops at its limit and the target stays off
                // centre.
                bar->setValue(bar->value() + target->mapTo(panel.viewport(), QPoint()).y() - panel.viewport()->height() / 2);
                settle(200);
                // Moves the display's real pointer instead of sending an event, because widgetAt
                // and the hover states below depend on where the pointer truly is.
                QCursor::setPos(target->mapToGlobal(target->rect().center()));
                settle(200);
                // What the pointer rests on, as the display has it.
                QPointer<QWidget> pointed = QApplication::widgetAt(QCursor::pos());
                // If the pointer meets nothing, or something outside the panel, the intended
                // control is measured instead. A QPointer holds it, since the change may rebuild
                // the rows and delete it.
                if (!pointed || !panel.isAncestorOf(pointed)) pointed = target;
                const auto onScreen = [&panel](QWidget* w) { return w ? w->mapTo(panel.viewport(), QPoint()).y() : -1; };
                const int before = onScreen(pointed);
                // The name is taken now, while the widget surely exists; after the change it may
                // be gone.
                const QString what = pointed->objectName().isEmpty() ? QString::fromLatin1(pointed->metaObject()->className())
                                                                     : pointed->objectName();
                // The "before" shot ends here, with scrolling and pointer already done, so the two
                // pictures of a pair differ by the change alone.
                if (!after) return;
                moment.change(v, target);
                settle(500);
                // Prints the top edge relative to the viewport, not the scrolled content, so equal
                // numbers mean the control did not move on screen. If the widget was replaced, its
                // successor is looked up again, and -1 stands for none found.
                std::printf("%s: %s under the pointer lay at %d, now at %d\n", qPrintable(name), qPrintable(what), before,
                            onScreen(pointed ? pointed.data() : moment.under(panel)));
            });
            // The pointer goes to the corner so that no control appears hovered in the next shots,
            // and the status text set by the denoise moment is cleared in case the change never
            // ran.
            shot.reset = [reset = shot.reset](LumivaleApp& app) {
                app.model().setMerging(std::nullopt);
                QCursor::setPos(0, 0);
                reset(app);
            };
            list.push_back(shot);
        }
    // A point of the curve pulled up and held while → shows the next photo: the drag ends on the RAW, and
    // the JPEG's curve shows as it is, straight, with no point of the drag.
    Shot curve = editShot("edit-curve-after-photo-change", rawName(), [](EditView& v) {
        AppModel& m = v.controller().model();
        auto* editor = v.adjustPanel().findChild<CurveEditor*>();
        if (!editor) return;
        // The editor must be scrolled into view with some room above and below, 150 pixels, so the
        // picture shows it and the drag.
        v.adjustPanel().ensureWidgetVisible(editor, 0, 150);
        settle(200);
        const QRectF box = editor->square();
        const auto send = [editor, box](QEvent::Type type, double up, Qt::MouseButtons buttons) {
            // `up` is a share of the square's height above its centre: 0 is the middle of the
            // straight curve, and 0.4 lies a tenth of the height below the top edge.
            const QPointF at = box.topLeft() + QPointF(box.width() / 2, box.height() * (0.5 - up));
            QMouseEvent e(type, at, editor->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(editor, &e);
        };
        send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
        for (int i = 1; i <= 10; ++i) {
            send(QEvent::MouseMove, 0.02 * i, Qt::LeftButton);
            settle(20);
        }
        // The photo changes with the button still down. The first ten moves reach 0.2 on the RAW;
        // the ten after this go from 0.22 to 0.4 and must leave no trace on the JPEG.
        for (const Photo& photo : m.visiblePhotos())
            if (photo.fileName == QStringLiteral("IMG_4203.JPG")) {
                m.setSelection({photo.id});
                m.setSelectedID(photo.id);
            }
        for (int i = 11; i <= 20; ++i) {
            send(QEvent::MouseMove, 0.02 * i, Qt::LeftButton);
            settle(20);
        }
        send(QEvent::MouseButtonRelease, 0.4, Qt::NoButton);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && !(v.session().source() && v.session().loadedID() == m.selectedID()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle(300);
    });
    // The wrapped reset clears the RAW's recipe. The JPEG is cleared here as well, in case the
    // drag did reach it, so later shots begin with an untouched photo.
    curve.reset = [reset = curve.reset](LumivaleApp& app) {
        for (const Photo& photo : app.model().visiblePhotos())
            if (photo.fileName == QStringLiteral("IMG_4203.JPG")) app.model().setRecipe(EditRecipe(), photo.id);
        reset(app);
    };
    list.push_back(curve);
    list.push_back(editShot("edit-fitted", rawName(), [](EditView& v) {
        EditRecipe r = v.controller().model().currentRecipe();
        r.tone.exposure = 0.3;
        r.tone.contrast = 20;
        r.color.vibrance = 25;
        v.controller().model().setRecipe(r, *v.controller().model().selectedID());
    }));
    list.push_back(editShot("edit-100", rawName(), [](EditView& v) { v.controller().toggleZoom(); }));
    // 100 % and one step out (67 %) in a small window, taken at once after the step: until the sharper
    // frame comes the last one shows scaled to the new zoom on the whole photo, never a small picture on an
    // empty canvas.
    list.push_back({"edit-zoom-out-step",
                    [](LumivaleApp& app) -> QWidget* {
                        // Does not use editShot, which waits for the renderer after the change:
                        // the state wanted here is the one before the sharper frame has come.
                        EditView* view = openEditor(app, rawName());
                        if (!view) return nullptr;
                        view->window()->resize(1000, 640);
                        // The 100 ms come first because a render asked for just now may not have
                        // started, and an idle renderer would then end the wait too early.
                        const auto rest = [view] {
                            QElapsedTimer clock;
                            clock.start();
                            settle(100);
                            while (clock.elapsed() < 10000 && view->controller().renderer().busy())
                                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                            settle(400);
                        };
                        rest();
                        view->controller().toggleZoom();
                        rest();
                        view->controller().zoomBy(2.0 / 3);
                        // Delivers the posted layout and update events directly, without running
                        // the event loop, so the view takes on its new zoom while the results of
                        // the renderer are not picked up.
                        QCoreApplication::sendPostedEvents();
                        delete stepShot;
                        stepShot = new QLabel;
                        // The picture is kept in a label and the label is returned. take settles
                        // for 400 ms before it grabs, by which time the window itself would show
                        // the sharp frame.
                        stepShot->setPixmap(view->window()->grab());
                        stepShot->resize(view->window()->size());
                        return stepShot;
                    },
                    [](LumivaleApp& app) {
                        delete stepShot;
                        app.mainWindow().resize(1440, 900);
                        app.model().setMode(AppModel::Mode::library);
                        app.model().selectAll();
                    }});
    // At 100 %, then moved by the wheel over the photo: twenty lines down and ten to the right.
    list.push_back(editShot("edit-wheel-pan", rawName(), [](EditView& v) {
        v.controller().toggleZoom();
        settle(400);
        EditCanvas& canvas = v.canvas();
        const QPointF at(canvas.width() / 2.0, canvas.height() / 2.0);
        // Wheel angles count 120 per notch: -2400 is twenty notches down and -1200 ten to the
        // side. The pixel delta is left empty, as for an ordinary mouse wheel.
        for (const QPoint angle : {QPoint(0, -2400), QPoint(-1200, 0)}) {
            QWheelEvent wheel(at, canvas.mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // The tool lies over the canvas and gets the event first. Sent events are delivered to
            // one widget only, so passing an unused one to the canvas has to be done here.
            QCoreApplication::sendEvent(canvas.tool() ? canvas.tool() : &canvas, &wheel);
            if (!wheel.isAccepted()) QCoreApplication::sendEvent(&canvas, &wheel); // as the event loop passes it on
        }
        settle(400);
    }));
    list.push_back(editShot("edit-side-by-side", rawName(), [](EditView& v) {
        EditRecipe r = v.controller().model().currentRecipe();
        r.tone.exposure = 0.8;
        r.color.saturation = 40;
        v.controller().model().setRecipe(r, *v.controller().model().selectedID());
        v.controller().toggleSideBySide();
    }));
    list.push_back(editShot("edit-clipping", rawName(), [](EditView& v) {
        EditRecipe r = v.controller().model().currentRecipe();
        r.tone.exposure = 1.5;
        r.tone.blacks = -80;
        v.controller().model().setRecipe(r, *v.controller().model().selectedID());
        v.controller().toggleClipping();
    }));
    const std::pair<const char*, CropGuide> guides[] = {{"edit-crop-thirds", CropGuide::thirds},
                                                        {"edit-crop-golden", CropGuide::golden},
                                                        {"edit-crop-grid", CropGuide::grid},
                                                        {"edit-crop-diagonals", CropGuide::diagonals},
                                                        {"edit-crop-none", CropGuide::none}};
    // The guide is copied into the lambda by value, because the shot runs after this array has
    // gone. The crop is set before the crop tool is opened, so the tool starts on that rectangle.
    for (const auto& [name, guide] : guides)
        list.push_back(editShot(name, rawName(), [guide = guide](EditView& v) {
            v.controller().setCrop(CropRect{0.1, 0.08, 0.75, 0.8});
            v.session().setCropGuide(guide);
            v.controller().toggleCrop();
        }));
    list.push_back(editShot("edit-mask-handles", rawName(), [](EditView& v) {
        v.controller().openTab(PanelTab::masks);
        v.controller().addMask(QStringLiteral("radial"));
        // The mask is taken as a copy, changed and put back as a whole, so the canvas sees one
        // change and not five.
        Mask m = v.controller().shapeMask();
        m.x0 = 0.45;
        m.y0 = 0.5;
        m.x1 = 0.22;
        m.y1 = 0.3;
        m.exposure = 1;
        v.controller().setShapeMask(m);
    }));
    // Adds the mask and does not place it, which is the state in which the canvas asks for a line
    // to be drawn.
    list.push_back(editShot("edit-drawing-hint", rawName(), [](EditView& v) {
        v.controller().openTab(PanelTab::masks);
        v.controller().addMask(QStringLiteral("linear"));
    }));
    list.push_back(editShot("edit-heal", rawName(), [](EditView& v) {
        std::vector<Spot> spots(3);
        spots[0].x = 0.3, spots[0].y = 0.4, spots[0].radius = 0.03, spots[0].sourceX = 0.4, spots[0].sourceY = 0.4;
        spots[1].x = 0.6, spots[1].y = 0.6, spots[1].radius = 0.02, spots[1].sourceX = 0.7, spots[1].sourceY = 0.55;
        spots[2].x = 0.75, spots[2].y = 0.25, spots[2].radius = 0.015, spots[2].sourceX = 0.8, spots[2].sourceY = 0.3;
        v.controller().setSpots(spots);
        v.controller().toggleHeal();
        v.controller().setSelectedSpot(1);
    }));
    list.push_back(editShot("edit-brush", rawName(), [](EditView& v) {
        v.controller().openTab(PanelTab::masks);
        v.controller().addMask(QStringLiteral("brush"));
        // The brush tool has to be on the canvas before it can be hovered; without this refresh
        // hover might find none and return.
        v.refreshNow();
        hover(v, QPointF(v.canvas().width() * 0.5, v.canvas().height() * 0.45));
    }));
    list.push_back(editShot("edit-eyedropper", rawName(), [](EditView& v) {
        v.controller().toggleWhitePicker();
        v.refreshNow();
        hover(v, QPointF(v.canvas().width() * 0.4, v.canvas().height() * 0.5));
    }));
    // The file of this photo is deleted after the first scan in main, so opening it is all the
    // shot needs. The next shot does the same with a file overwritten with text.
    list.push_back(editShot("edit-notice-missing", QStringLiteral("IMG_4201.JPG"), [](EditView& v) {
        Q_UNUSED(v);
    }));
    list.push_back(editShot("edit-notice-unreadable", QStringLiteral("IMG_4202.JPG"), [](EditView& v) {
        Q_UNUSED(v);
    }));
    return list;
}

// The side panel's other views on their own, 300 points wide, over the edit screen's session of a photo.
// Made by the shot, deleted by its reset.
QPointer<QWidget> sideWindow;

using SideView = std::function<QWidget*(AppModel&, EditSession&)>;

// Opens the RAW on the edit screen so that the session is a live one, applies `change`, and builds
// the view over that session in a window of its own. `after` runs once the window is shown and
// gets the view itself, for steps that need its widgets.
Shot sideShot(const QString& name, std::function<void(EditView&)> change, SideView make,
              std::function<void(QWidget*)> after = {}, int height = 980) {
    return {name,
            [change, make, after, height](LumivaleApp& app) -> QWidget* {
                EditView* view = openEditor(app, rawName());
                if (!view) return nullptr;
                if (change) change(*view);
                delete sideWindow;
                auto* window = new QWidget;
                window->setWindowTitle(QStringLiteral("Side panel"));
                window->setAutoFillBackground(true);
                auto* column = new QVBoxLayout(window);
                column->setContentsMargins(12, 12, 12, 12);
                QWidget* content = make(app.model(), view->session());
                column->addWidget(content);
                // Keeps the view at its natural height at the top. With margins of 12 on both
                // sides it has 276 of the 300 points to wrap into.
                column->addStretch(1);
                // The panel's column is 300 points wide in the app: what does not fit must wrap, not widen it.
                window->setFixedWidth(300);
                window->resize(300, height);
                window->show();
                sideWindow = window;
                settle(300);
                if (after) after(content);
                settle(300);
                return window;
            },
            [](LumivaleApp& app) {
                // The view refers to the session owned by the edit screen, so its window goes
                // before the app returns to the library.
                delete sideWindow;
                app.model().setMode(AppModel::Mode::library);
                app.model().selectAll();
            }};
}

// The shot's window with the popup that is open over it (a window of its own) drawn where it shows.
QPointer<QLabel> composedShot;

// One picture of a window with a window of its own over it (a popup, a tooltip), where they stand.
QWidget* composedOver(QWidget* window, QWidget* popup) {
    // Both rectangles are in screen coordinates, the popup's because it is a window of its own.
    // Example: a window at (100, 100) of 300 x 120 and a popup at (110, 200) of 200 x 300 unite to
    // 300 x 400, and the popup is drawn at (10, 100).
    const QRect under(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect over = popup->geometry();
    const QRect both = under.united(over);
    const qreal ratio = window->devicePixelRatioF();
    // Allocated in device pixels and then marked with the ratio, so the painter can go on working
    // in the same logical units as the rectangles above.
    QPixmap picture(both.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    // Fills the parts that neither window covers, which would otherwise hold undefined pixels.
    picture.fill(window->palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.drawPixmap(under.topLeft() - both.topLeft(), window->grab());
    painter.drawPixmap(over.topLeft() - both.topLeft(), popup->grab());
    painter.end();
    delete composedShot;
    composedShot = new QLabel;
    composedShot->setPixmap(picture);
    composedShot->resize(both.size());
    return composedShot;
}

// Wraps a shot whose stage leaves a popup open. A popup is not part of the window's own grab, so
// the two are composed into one label and that is returned as the target.
Shot withOpenPopup(Shot shot) {
    auto stage = shot.stage;
    auto reset = shot.reset;
    shot.stage = [stage](LumivaleApp& app) -> QWidget* {
        QWidget* window = stage(app);
        if (!window) return nullptr;
        settle(300);
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) return nullptr;
        return composedOver(window, popup);
    };
    shot.reset = [reset](LumivaleApp& app) {
        // The popup is closed before the wrapped reset deletes the window it belongs to. The label
        // goes as well; it is not a child of anything.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        delete composedShot;
        if (reset) reset(app);
    };
    return shot;
}

// Reads the focused photo's recipe, lets `change` alter the copy and stores it in one call. It
// needs a focused photo, as the id is read without a test, and it pushes no undo entry: callers
// that want a history step do that first.
void editRecipe(EditView& v, const std::function<void(EditRecipe&)>& change) {
    AppModel& m = v.controller().model();
    EditRecipe r = m.currentRecipe();
    change(r);
    m.setRecipe(r, *m.selectedID());
}

std::vector<Shot> sidePanelShots() {
    std::vector<Shot> list;
    const SideView crop = [](AppModel& m, EditSession& s) -> QWidget* { return new CropPanel(m, s); };
    list.push_back(sideShot("panel-crop-landscape", [](EditView& v) {
        editRecipe(v, [](EditRecipe& r) {
            r.geometry.aspect = "3:2";
            r.geometry.straighten = 2.5;
            r.geometry.vertical = 12;
        });
    }, crop));
    list.push_back(sideShot("panel-crop-portrait", [](EditView& v) {
        // Custom ratios are read from the settings, so they are written before the crop panel is
        // built. They stay there for the shots that follow.
        v.controller().model().settings().setValue("cropCustomRatios", QStringList{"7:3", "5:1"});
        editRecipe(v, [](EditRecipe& r) {
            r.geometry.quarterTurns = 1;
            r.geometry.aspect = "4:5";
        });
    }, crop));
    list.push_back(sideShot("panel-crop-ratio-row", {}, crop, [](QWidget* content) {
        // The cast holds because this shot's view is made by `crop`, which returns a CropPanel.
        // The ratio row appears in answer to the choice, hence the wait before it is asked for.
        static_cast<CropPanel*>(content)->actions().chooseAspect(QStringLiteral("custom…"));
        settle(200);
        if (auto* row = static_cast<CropPanel*>(content)->ratioRow()) row->widthField()->setText(QStringLiteral("7"));
    }));
    list.push_back(sideShot("panel-crop-level-caption", [](EditView& v) { v.session().setLevelFailed(true); }, crop));
    list.push_back(sideShot("panel-healing", [](EditView& v) {
        std::vector<Spot> spots(3);
        spots[0].x = 0.3, spots[0].y = 0.4, spots[0].radius = 0.03;
        // The second spot is the selected one, a clone with a feather of 55, so the panel shows
        // values that differ from a plain heal.
        spots[1].x = 0.6, spots[1].y = 0.6, spots[1].radius = 0.02, spots[1].clone = true, spots[1].feather = 55;
        spots[2].x = 0.75, spots[2].y = 0.25, spots[2].radius = 0.015;
        v.controller().setSpots(spots);
        v.session().setHealing(true);
        v.session().setSelectedSpot(1);
    }, [](AppModel& m, EditSession& s) -> QWidget* { return new HealingPanel(m, s); }));
    list.push_back(sideShot("panel-presets", [](EditView& v) {
        AppModel& m = v.controller().model();
        editRecipe(v, [](EditRecipe& r) { r.tone.exposure = 0.4; });
        // One preset carries the light part alone and the other passes no part list. The last one
        // in the list is then applied to the target photos, so the tab can show a preset in use.
        m.savePreset(QStringLiteral("Evening walk"), RecipeParts{RecipePart::light});
        m.savePreset(QStringLiteral("A rather long preset name that will not fit on one line"), std::nullopt);
        m.applyPartToSelection(m.targetPhotos(), m.presets().back().parts, m.presets().back().recipe);
    }, [](AppModel& m, EditSession&) -> QWidget* { return new PresetsTab(m); }));
    list.push_back(sideShot("panel-settings-bar", [](EditView& v) {
        editRecipe(v, [](EditRecipe& r) { r.look = QStringLiteral("Warm film"); });
        // Copying gives the bar something to paste; before that its paste button would have
        // nothing to act on.
        v.controller().model().copySettings();
    }, [](AppModel& m, EditSession&) -> QWidget* {
        auto* both = new QWidget;
        auto* column = new QVBoxLayout(both);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new SettingsBar(m));
        column->addWidget(new LookPicker(m));
        return both;
    }, {}, 120));
    list.push_back(withOpenPopup(
        sideShot("panel-look-menu", {}, [](AppModel& m, EditSession&) -> QWidget* { return new LookPicker(m); },
                 [](QWidget* content) { static_cast<LookPicker*>(content)->picker()->showPopup(); }, 120)));
    list.push_back(sideShot("panel-history-long", [](EditView& v) {
        AppModel& m = v.controller().model();
        // Sixty steps take turns over three settings, so neighbouring rows have different names:
        // step 3 sets exposure to 0.15, step 4 contrast to 4 and step 5 vibrance to 5. Versions
        // fall after steps 20 and 45.
        for (int i = 1; i <= 60; ++i) {
            m.pushUndo(*m.selectedID());
            editRecipe(v, [i](EditRecipe& r) {
                if (i % 3 == 0) r.tone.exposure = 0.05 * i;
                else if (i % 3 == 1) r.tone.contrast = i;
                else r.color.vibrance = i;
            });
            if (i == 20 || i == 45) m.saveVersion();
        }
    }, [](AppModel& m, EditSession&) -> QWidget* { return new VersionsHistoryTab(m); }, {}, 1400));
    // The parts sheet over the library with every photo selected, the focused one edited by `edit`.
    const auto partsSheet = [](const QString& name, PartsSheetMode mode, std::function<void(EditRecipe&)> edit) {
        return Shot{name,
                    [mode, edit](LumivaleApp& app) -> QWidget* {
                        EditView* view = openEditor(app, rawName());
                        if (!view) return nullptr;
                        editRecipe(*view, edit);
                        // Copied while the edited photo is still the focused one on the edit
                        // screen. The paste sheet offers the parts of what was copied, so this has
                        // to come before the change of mode and selection.
                        if (mode == PartsSheetMode::paste) app.model().copySettings();
                        app.model().setMode(AppModel::Mode::library);
                        app.model().selectAll();
                        app.model().setPartsSheet(mode);
                        settle(300);
                        return firstSheet(app);
                    },
                    [](LumivaleApp& app) { app.model().setPartsSheet(std::nullopt); }};
    };
    list.push_back(partsSheet("sheet-paste-some", PartsSheetMode::paste, [](EditRecipe& r) {
        r.tone.exposure = 0.3;
        r.whiteBalance.temperature = 12;
        r.curves.rgb = {{0, 0}, {0.5, 0.58}, {1, 1}};
    }));
    list.push_back(partsSheet("sheet-sync-settings", PartsSheetMode::sync, [](EditRecipe& r) {
        r.tone.exposure = 0.3;
        r.geometry.straighten = 1.5;
        r.spots.resize(2);
    }));
    list.push_back({"sheet-save-preset",
                    [](LumivaleApp& app) -> QWidget* {
                        EditView* view = openEditor(app, rawName());
                        if (!view) return nullptr;
                        editRecipe(*view, [](EditRecipe& r) {
                            r.tone.exposure = 0.3;
                            r.curves.rgb = {{0, 0}, {0.5, 0.58}, {1, 1}};
                        });
                        app.model().setShowSavePreset(true);
                        settle(300);
                        auto* sheet = qobject_cast<SavePresetSheetView*>(firstSheet(app));
                        if (!sheet) return nullptr;
                        // The name goes into the field and into the sheet's own state, since text
                        // set by code is not reported as an edit the way typing is.
                        sheet->nameField()->setText(QStringLiteral("Soft evening"));
                        sheet->sheet().setName(QStringLiteral("Soft evening"));
                        sheet->sheet().setChoosing(true);
                        // Works on copies: ticked() is read, changed and handed back through
                        // setTicked. The result differs from the default choice by one part taken
                        // out and one put in.
                        RecipeParts ticked = sheet->sheet().ticked();
                        ticked.erase(RecipePart::curve);
                        sheet->sheet().setTicked(ticked);
                        ticked = sheet->sheet().ticked();
                        ticked.insert(RecipePart::whiteBalance);
                        sheet->sheet().setTicked(ticked);
                        settle(300);
                        return sheet;
                    },
                    [](LumivaleApp& app) {
                        app.model().setShowSavePreset(false);
                        app.model().setMode(AppModel::Mode::library);
                        app.model().selectAll();
                    }});
    return list;
}

std::vector<Shot> shots() {
    cloud(); // sharing set up before any window reads it
    // Makes a stage for a settings tab by its index: 0 account, 1 editing, 2 updates. The window
    // is shown first and the tab chosen afterwards, so whichever tab it last had does not matter.
    auto settingsTab = [](int index) {
        return [index](LumivaleApp& app) -> QWidget* {
            app.showSettings();
            app.settingsWindow().tabs()->setCurrentIndex(index);
            return &app.settingsWindow();
        };
    };
    auto closeSettings = [](LumivaleApp& app) { app.settingsWindow().hide(); };
    std::vector<Shot> list = {
        {"main-window", [](LumivaleApp& app) -> QWidget* { return &app.mainWindow(); }, {}},
        {"library-grid",
         [](LumivaleApp& app) -> QWidget* {
             // A few marks and a selection of two, the second focused, as after a first pass over a shoot.
             AppModel& m = app.model();
             // A copy of the visible list taken before any mark is set, so the indexes below keep
             // meaning the same photos even if a mark changes what the grid shows.
             const QList<Photo> photos = m.visiblePhotos();
             // The mark setters act on the current selection. Each photo is therefore made the
             // sole selected and focused one before its change runs.
             auto mark = [&m](const Photo& photo, std::function<void()> change) {
                 m.setSelection({photo.id});
                 m.setSelectedID(photo.id);
                 change();
             };
             mark(photos[0], [&m] { m.setFlag(1); m.setRating(4); });
             mark(photos[2], [&m] { m.setColorLabel(QString("green")); m.setRating(2); });
             mark(photos[5], [&m] { m.setFlag(-1); });
             mark(photos[7], [&m] { m.setColorLabel(QString("purple")); m.setFlag(1); m.setRating(5); });
             m.setSelection({photos[3].id, photos[4].id});
             m.setSelectedID(photos[4].id);
             return &app.mainWindow();
         },
         [](LumivaleApp& app) { app.model().selectAll(); }},
        {"library-panels",
         [](LumivaleApp& app) -> QWidget* {
             // A collection, a search, three stars and a pick, so every control shows something.
             app.model().createCollection(QStringLiteral("Portfolio"), {app.model().photos().first().id});
             PhotoFilter filter;
             filter.text = QStringLiteral("IMG");
             app.model().setFilter(filter);
             app.model().selectAll();
             app.model().setRatingAndAdvance(3);
             app.model().setFlagAndAdvance(1);
             return libraryPanels(app);
         },
         [](LumivaleApp& app) {
             // The filter is lifted before the marks are cleared, so photos hidden by it are
             // visible again for the shots that follow.
             app.model().setFilter(PhotoFilter());
             app.model().setRatingAndAdvance(0);
             app.model().setFlagAndAdvance(0);
             delete panelsWindow;
         }},
        {"main-photo-menu",
         [](LumivaleApp& app) -> QWidget* {
             QMenu* menu = app.mainWindow().commands().menu(MenuCommands::tr("Photo"));
             app.mainWindow().menuBar()->setActiveAction(menu->menuAction());
             // The open menu is a window of its own and would be missing from a grab of the main
             // window. Null makes take copy the screen within the main window's frame instead.
             return nullptr;
         },
         [](LumivaleApp& app) { app.mainWindow().commands().menu(MenuCommands::tr("Photo"))->hide(); }},
        {"main-file-menu",
         [](LumivaleApp& app) -> QWidget* {
             QMenu* menu = app.mainWindow().commands().menu(MenuCommands::tr("File"));
             app.mainWindow().menuBar()->setActiveAction(menu->menuAction());
             return nullptr;
         },
         [](LumivaleApp& app) { app.mainWindow().commands().menu(MenuCommands::tr("File"))->hide(); }},
        {"settings-account", settingsTab(0), closeSettings},
        {"settings-account-signed-in",
         [settingsTab](LumivaleApp& app) {
             signInToCloud(true);
             return settingsTab(0)(app);
         },
         [closeSettings](LumivaleApp& app) {
             closeSettings(app);
             signInToCloud(false);
         }},
        {"share-sheet-signed-out",
         [](LumivaleApp& app) {
             // Signs out explicitly, since the shots that share leave the user signed in and any
             // of them may have run before.
             signInToCloud(false);
             app.model().setShowShare(true);
             return firstSheet(app);
         },
         closeShareSheet},
        {"share-sheet-sharing",
         [](LumivaleApp& app) { return shareSheetAt(app, QStringLiteral("Finishing")); }, closeShareSheet},
        {"share-sheet-shared", [](LumivaleApp& app) { return shareSheetAt(app, QString()); },
         closeShareSheet},
        {"share-sheet-error", [](LumivaleApp& app) { return shareSheetAt(app, QString(), true); },
         closeShareSheet},
        {"shared-albums-sheet",
         [](LumivaleApp& app) -> QWidget* {
             ShareSheetView* view = sharedAlbumsList(app);
             settle(200);
             return view;
         },
         closeSharedAlbums},
        {"shared-albums-long-titles",
         [](LumivaleApp& app) -> QWidget* {
             signInToCloud(true);
             addAwkwardAlbums();
             ShareSheetView* view = sharedAlbumsList(app);
             settle(200);
             return view;
         },
         closeSharedAlbums},
        {"shared-albums-hostile-tooltip",
         [](LumivaleApp& app) -> QWidget* {
             // A title from the server naming a picture on this computer: its tooltip shows the text.
             signInToCloud(true);
             // The file truly exists at the path named in the title. If the tooltip read the title
             // as rich text, a picture would appear and the shot would give it away.
             const QString picture = QDir::temp().filePath(QStringLiteral("lumivale-shot-local.png"));
             fixtures::writeJPEG(picture, 64, 64);
             FakeCloud::AlbumRow row;
             row.id = QStringLiteral("hostile000000000000001");
             row.title = QStringLiteral("<img src=\"%1\"> came from the server as this album's title and shows as typed, "
                                        "never as a picture, however long it runs")
                             .arg(picture);
             row.folder = QStringLiteral("Trips\nLisbon");
             row.photoCount = -5;
             // Writes the row into the server's table directly, as its line break and negative
             // count are not what the app would send. It is done before the sheet opens, so the
             // first load brings it in.
             cloud().addAlbum(QStringLiteral("ana@example.com"), row);
             ShareSheetView* view = sharedAlbumsList(app);
             if (!view) return nullptr;
             settle(200);
             // The pointer resting on the drawn row's title.
             auto* list = view->findChild<QListView*>();
             if (!list || list->model()->rowCount() < 1) return nullptr;
             const QRect rect = list->visualRect(list->model()->index(0, 0));
             const QPoint at(rect.left() + 60, rect.top() + 14);
             // Item views answer tooltip events on their viewport, so the event goes there with a
             // position in viewport coordinates: 60 pixels into the first row and 14 below its
             // top, where the title is drawn.
             QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
             QCoreApplication::sendEvent(list->viewport(), &hover);
             settle(300);
             // Qt's tooltip window has a private class, so it can be recognised only by its class
             // name among the top-level widgets. It is a separate window and is composed over the
             // sheet.
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (top->inherits("QTipLabel") && top->isVisible()) return composedOver(view, top);
             return nullptr;
         },
         [](LumivaleApp& app) {
             QToolTip::hideText();
             delete composedShot;
             closeSharedAlbums(app);
         }},
        {"shared-albums-session-ended",
         [](LumivaleApp& app) -> QWidget* {
             ShareSheetView* view = sharedAlbumsList(app);
             if (!view) return nullptr;
             // The backend no longer takes the token and refuses to renew it.
             cloud().fail(QStringLiteral("GET /rest/v1/lv_albums"), {401, "{\"message\":\"JWT expired\"}", 0, false, 1, 0});
             cloud().fail(QStringLiteral("POST /auth/v1/token"), {400, "{\"msg\":\"Invalid Refresh Token\"}", 0, false, 1, 0});
             view->sheet().refreshAlbums();
             waitFor([&] { return !view->sheet().loadingAlbums(); });
             settle(200);
             return view;
         },
         closeSharedAlbums},
        {"shared-albums-many",
         [](LumivaleApp& app) -> QWidget* {
             // An account of its own with 20,000 albums.
             cloud();
             // The account and its 20,000 rows are made a single time, should the shot be staged
             // again in the same run.
             static const bool made = [] {
                 cloud().addUser(QStringLiteral("many@example.com"), QStringLiteral("many-password"));
                 cloud().addAlbums(QStringLiteral("many@example.com"), 20000);
                 return true;
             }();
             (void)made;
             Account::signInWithPassword(QStringLiteral("many@example.com"), QStringLiteral("many-password"));
             app.model().setShowSharedAlbums(true);
             ShareSheetView* view = shareSheet(app);
             // Also waits for the list to have rows: before the request has started, the sheet is
             // not loading either, and the test for that alone could pass too soon.
             if (view) waitFor([&] { return !view->sheet().loadingAlbums() && !view->sheet().albums().empty(); });
             settle(200);
             return view;
         },
         closeSharedAlbums},
        {"share-sheet-rollback-failed", shareSheetRollbackFailed, closeShareSheet},
        {"settings-account-forced-sign-out",
         [settingsTab](LumivaleApp& app) -> QWidget* {
             signInToCloud(true);
             QWidget* window = settingsTab(0)(app);
             // The server stops taking the session and refuses to renew it while the profile is saved.
             cloud().fail(QStringLiteral("POST /rest/v1/lv_profiles"), {401, "{\"message\":\"JWT expired\"}", 0, false, 1, 0});
             cloud().fail(QStringLiteral("POST /auth/v1/token"), {400, "{\"msg\":\"Invalid Refresh Token\"}", 0, false, 1, 0});
             // The button is found by its label, so this text has to match the settings window's
             // wording. If it doesn't, nothing is clicked and the next wait runs to its limit.
             for (QPushButton* b : window->findChildren<QPushButton*>())
                 if (b->text() == QStringLiteral("Save to Account")) b->click();
             waitFor([&] { return !Account::isSignedIn(); });
             settle(300);
             return window;
         },
         [closeSettings](LumivaleApp& app) {
             closeSettings(app);
             cloud().clearFaults();
             signInToCloud(false);
         }},
        {"settings-editing", settingsTab(1), closeSettings},
        {"settings-updates", settingsTab(2), closeSettings},
        {"shortcuts-sheet",
         [](LumivaleApp& app) {
             app.model().setShowShortcuts(true);
             return firstSheet(app);
         },
         [](LumivaleApp& app) { app.model().setShowShortcuts(false); }},
        {"lightroom-sheet",
         [](LumivaleApp& app) {
             app.model().setShowLightroom(true);
             return firstSheet(app);
         },
         [](LumivaleApp& app) { app.model().setShowLightroom(false); }},
        {"lightroom-roots", lightroomRoots, [](LumivaleApp& app) { app.model().setShowLightroom(false); }},
        {"lightroom-presets-folder", lightroomPresetFolder,
         [](LumivaleApp& app) { app.model().setShowLightroom(false); }},
        {"lightroom-presets-report", lightroomPresetsReport,
         [](LumivaleApp& app) { app.model().setShowLightroom(false); }},
        {"lightroom-presets-long-report", lightroomPresetsLongReport,
         [](LumivaleApp& app) { app.model().setShowLightroom(false); }},
        {"lightroom-whole-disk-root", lightroomWholeDiskRoot,
         [](LumivaleApp& app) { app.model().setShowLightroom(false); }},
        {"lightroom-left-out-report", lightroomLeftOutReport,
         [](LumivaleApp& app) { app.model().setShowLightroom(false); }},
        {"card-import-sheet",
         [](LumivaleApp& app) {
             app.model().setShowCardImport(true);
             return firstSheet(app);
         },
         [](LumivaleApp& app) { app.model().setShowCardImport(false); }},
        {"export-sheet",
         [](LumivaleApp& app) {
             app.model().selectAll();
             app.model().setShowExport(true);
             return firstSheet(app);
         },
         [](LumivaleApp& app) { app.model().setShowExport(false); }},
        {"error-alert",
         [](LumivaleApp& app) {
             app.model().setErrorMessage(QStringLiteral("The catalog couldn't be opened: file is not a database"));
             return firstSheet(app);
         },
         [](LumivaleApp& app) { app.model().setErrorMessage(std::nullopt); }},
        {"compare-view",
         [](LumivaleApp& app) -> QWidget* {
             // The middle photo carries marks, so its caption shows badges.
             const QList<Photo> visible = app.model().visiblePhotos();
             // The middle photo is marked while it is the sole selection, because flag and rating
             // go to the whole selection. The three photos are selected afterwards, with the first
             // one focused.
             app.model().setSelection({visible[1].id});
             app.model().setSelectedID(visible[1].id);
             app.model().setFlag(1);
             app.model().setRating(3);
             app.model().setSelection({visible[0].id, visible[1].id, visible[2].id});
             app.model().setSelectedID(visible[0].id);
             app.model().compareSelected();
             settle(2500); // the panes open and render their photos on workers
             return &app.mainWindow();
         },
         [](LumivaleApp& app) {
             // Marks are cleared on the middle photo alone, the one that received them, before
             // everything is selected again.
             app.model().setMode(AppModel::Mode::library);
             const QList<Photo> visible = app.model().visiblePhotos();
             app.model().setSelection({visible[1].id});
             app.model().setFlag(0);
             app.model().setRating(0);
             app.model().selectAll();
         }},
        {"map-sheet",
         [](LumivaleApp& app) {
             app.model().lookUpLocations();
             settle(1500);
             app.model().setShowMap(true);
             return firstSheet(app);
         },
         [](LumivaleApp& app) { app.model().setShowMap(false); }},
        {"cull-sheet",
         [](LumivaleApp& app) {
             QElapsedTimer clock;
             clock.start();
             // The cull sheet groups photos by the results of the background analysis, so it is
             // opened only when that is done or 30 seconds have passed.
             while (app.model().analysisDone() < app.model().analysisTotal() && clock.elapsed() < 30000)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
             app.model().setShowCull(true);
             return firstSheet(app);
         },
         [](LumivaleApp& app) { app.model().setShowCull(false); }},
        {"map-town",
         [](LumivaleApp& app) {
             // Nine photos a few hundred metres apart in one town.
             return mapOf(app, "Town", {{45.7612, 4.8352}, {45.7624, 4.8391}, {45.7641, 4.8330}, {45.7583, 4.8311},
                                        {45.7604, 4.8420}, {45.7662, 4.8362}, {45.7565, 4.8384}, {45.7633, 4.8290},
                                        {45.7594, 4.8452}});
         },
         backToMainFolder},
        {"map-one",
         [](LumivaleApp& app) {
             return mapOf(app, "One", {{43.2965, 5.3698}});
         },
         backToMainFolder},
        {"map-world",
         [](LumivaleApp& app) {
             // Around the world: the outlines near the 180° meridian (Fiji, Chukotka, Alaska) are in view.
             return mapOf(app, "World", {{48.8566, 2.3522}, {35.6762, 139.6503}, {-33.8688, 151.2093},
                                         {61.2181, -149.9003}, {-17.7134, 178.0650}, {40.7128, -74.0060}});
         },
         backToMainFolder},
        {"grid-broken-files",
         [](LumivaleApp& app) -> QWidget* {
             // A good photo, an empty file, a text file under a photo's name, and a RAW cut short.
             static QTemporaryDir root;
             const QDir folder(root.path());
             fixtures::writeJPEG(folder.filePath("IMG_0001.JPG"), 480, 320, {});
             // Opening for writing creates the file, and the temporary object closes it again at
             // once, leaving it with no bytes.
             QFile(folder.filePath("IMG_0002.JPG")).open(QIODevice::WriteOnly);
             QFile notes(folder.filePath("notes.jpg"));
             if (notes.open(QIODevice::WriteOnly)) notes.write("Shopping list, not a photo.\n");
             // Closed before the scan, so the text is on disk and not still in the file's buffer.
             notes.close();
             fixtures::DngOptions whole;
             whole.previewLongSide = 480;
             fixtures::writeDNG(folder.filePath("DSC_0003.DNG"), whole);
             fixtures::DngOptions cut = whole;
             cut.keepData = 0.4;
             fixtures::writeDNG(folder.filePath("DSC_0004.DNG"), cut);
             // Five files were written, and the broken ones are expected to appear in the grid as
             // well. Fewer would hold the wait for its full 20 seconds.
             openAndWait(app, root.path(), 5);
             settle(2500); // thumbnails and the look at the RAW data come back from workers
             return &app.mainWindow();
         },
         backToMainFolder},
        {"edit-damaged-raw",
         [](LumivaleApp& app) -> QWidget* {
             // A Canon RAW cut short on its way off the card: its preview shows, and the notice says the
             // file is damaged rather than the camera unknown.
             static QTemporaryDir root;
             const QDir folder(root.path());
             fixtures::DngOptions o;
             o.width = 1800;
             o.height = 1200;
             o.previewLongSide = 1200;
             o.dngTags = false;
             // The raw data is put at the end of the file, so cutting the file short loses picture
             // data and leaves the headers and the preview readable.
             o.dataLast = true;
             o.exif.make = QStringLiteral("Canon");
             o.exif.model = QStringLiteral("Canon EOS 5D Mark III");
             const QString whole = folder.filePath("whole.tmp");
             fixtures::writeDNG(whole, o);
             QFile in(whole);
             QFile out(folder.filePath("IMG_0815.CR2"));
             // Keeps the first third of the bytes under a CR2 name, which is what a broken copy
             // from a card looks like.
             if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.read(in.size() / 3));
             out.close();
             // The complete file must go before the folder is opened, so that the cut one is the
             // single photo there.
             in.remove();
             openAndWait(app, root.path(), 1);
             settle(1500);
             return openEditor(app, QStringLiteral("IMG_0815.CR2")) ? &app.mainWindow() : nullptr;
         },
         [](LumivaleApp& app) {
             // The edit screen is left before the folder changes, since the photo it shows belongs
             // to the folder being closed.
             app.model().setMode(AppModel::Mode::library);
             backToMainFolder(app);
         }},
        {"small-window",
         [](LumivaleApp& app) -> QWidget* {
             app.mainWindow().resize(1000, 640);
             PhotoFilter filter;
             // The place filter is a set of photo ids, so naming the first and last photo leaves
             // two in the grid and switches the filter's display on.
             filter.place = QSet<QString>{app.model().photos().first().id, app.model().photos().last().id};
             app.model().setFilter(filter);
             app.model().setStacksOn(true);
             settle(300);
             return &app.mainWindow();
         },
         [](LumivaleApp& app) {
             app.model().setFilter(PhotoFilter());
             app.model().setStacksOn(false);
             app.model().selectAll();
         }},
        {"small-window-export",
         [](LumivaleApp& app) -> QWidget* {
             app.mainWindow().resize(1000, 640);
             app.model().selectAll();
             app.model().setShowExport(true);
             settle(300);
             return nullptr; // the sheet is a window of its own, over the main window
         },
         [](LumivaleApp& app) { app.model().setShowExport(false); }},
        {"panel-raw",
         [](LumivaleApp& app) {
             using Mode = AdjustPanelRules::MixerMode;
             using Channel = AdjustPanelRules::CurveChannel;
             // Makes the setup of one panel from its curve channel, its mixer mode and whether a
             // point is selected. The clipping view is tied to Luminance mode, so of the four
             // panels below the third alone has it on.
             const auto setup = [](Channel channel, Mode mode, bool select) -> PanelSetup {
                 return [channel, mode, select](AdjustPanelState& state, AdjustPanel&) {
                     state.setChannel(channel);
                     state.setMixer(mode);
                     if (select) state.setSelectedPointID(state.model().currentRecipe().points.front().id);
                     state.setShowClipping(mode == Mode::luminance);
                 };
             };
             return panelsShot(app, everything, true,
                               {setup(Channel::rgb, Mode::saturation, true), setup(Channel::red, Mode::hue, false),
                                setup(Channel::green, Mode::luminance, false), setup(Channel::blue, Mode::saturation, false)});
         },
         resetPanels},
        {"panel-jpeg",
         [](LumivaleApp& app) {
             // Two panels on the same black and white photo: the first with both pickers active
             // and a value being typed, the second with its histogram taken away.
             return panelsShot(
                 app, [](EditRecipe& r) { r.tone.exposure = -0.35; r.color.monochrome = true; r.effects.vignette = 30; }, false,
                 {[](AdjustPanelState& state, AdjustPanel& panel) {
                      state.setPickingPoint(true);
                      state.setPickingWhite(true);
                      if (SliderRow* row = panel.row(AdjustPanelRules::Section::light, QStringLiteral("Exposure"))) {
                          row->beginTyping();
                          row->field()->setText(QStringLiteral("-0.3"));
                      }
                  },
                  [](AdjustPanelState& state, AdjustPanel&) { state.setHistogram(std::nullopt); }});
         },
         resetPanels},
        {"panel-preset-menu",
         [](LumivaleApp& app) -> QWidget* {
             // The panel needs a setup to be built at all, as their number sets the number of
             // panels, so an empty one is passed.
             panelsShot(app, [](EditRecipe&) {}, true, {[](AdjustPanelState&, AdjustPanel&) {}});
             auto* panel = panelWindow->findChild<AdjustPanel*>();
             auto* button = qobject_cast<QToolButton*>(panel->control(AdjustPanelRules::Section::whiteBalance, "preset"));
             if (!button || !button->menu()) return nullptr;
             // popup returns at once, whereas exec would block the stage until the menu is closed.
             // The menu is then returned as the target, being a window of its own.
             button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
             settle(200);
             return button->menu();
         },
         [](LumivaleApp& app) {
             // The window may be missing if the stage failed early. Open menus are hidden before
             // resetPanels deletes the panel that owns them.
             if (panelWindow)
                 for (QMenu* menu : panelWindow->findChildren<QMenu*>())
                     menu->hide();
             resetPanels(app);
         }},
        {"masks-empty", [](LumivaleApp& app) { return masksShot(app, EditRecipe(), nullptr, 360); },
         resetTabs},
        {"masks-three-placing",
         [](LumivaleApp& app) {
             return masksShot(app, threeMasks(), [](EditSession& session, const EditRecipe& recipe) {
                 // plus[1] is the "subject" shape of the radial mask, so the tab shows one of the
                 // added shapes waiting to be placed.
                 session.setSelectedMaskID(recipe.masks[0].id);
                 session.setPlacingShapeID(recipe.masks[0].plus[1].id);
             });
         },
         resetTabs},
        {"masks-brush",
         [](LumivaleApp& app) {
             EditRecipe recipe;
             Mask brush(QStringLiteral("brush"));
             brush.name = QStringLiteral("Dodge the face");
             brush.strokes.push_back({{0.2, 0.3, 0.4, 0.35}, 0.04, false, 100});
             brush.exposure = 0.3;
             recipe.masks = {brush};
             return masksShot(app, recipe, [](EditSession& session, const EditRecipe& r) {
                 session.setSelectedMaskID(r.masks[0].id);
                 session.setMaskErase(true);
             });
         },
         resetTabs},
        {"masks-color-range",
         [](LumivaleApp& app) {
             EditRecipe recipe;
             Mask color(QStringLiteral("color"));
             color.sample = {0.85, 0.45, 0.2};
             color.saturation = -30;
             Mask people(QStringLiteral("people"));
             people.person = 2;
             recipe.masks = {people, color};
             return masksShot(app, recipe, [](EditSession& session, const EditRecipe& r) {
                 // The colour mask is second in the list, after the people mask, so it is the one
                 // opened while the other stays a closed row.
                 session.setSelectedMaskID(r.masks[1].id);
                 session.setShowMaskOverlay(false);
             });
         },
         resetTabs},
        {"masks-sky-help",
         [](LumivaleApp& app) {
             // The sky mask's panel, with what the mask can and cannot be relied on for.
             EditRecipe recipe;
             Mask sky(QStringLiteral("sky"));
             sky.exposure = -0.4;
             recipe.masks = {sky};
             return masksShot(app, recipe, [](EditSession& session, const EditRecipe& r) {
                 session.setSelectedMaskID(r.masks[0].id);
                 session.setShowMaskOverlay(false);
             });
         },
         resetTabs},
        {"info-chips-long-name",
         [](LumivaleApp& app) -> QWidget* {
             static QTemporaryDir root;
             const QString folder = root.filePath(QStringLiteral("Wedding of Anna and Tom, Lake Constance 2024"));
             QDir().mkpath(folder);
             const QStringList names{
                 QStringLiteral("DSC_0001_final_edit_for_the_client_approved_by_anna_and_tom_version_three_print.jpg"),
                 QStringLiteral("DSC_0002.jpg"), QStringLiteral("DSC_0003.jpg")};
             for (int i = 0; i < names.size(); ++i) {
                 fixtures::ExifFields exif{.dateTimeOriginal = QString("2024:06:01 16:%1:00").arg(i, 2, 10, QChar('0'))};
                 exif.make = QStringLiteral("Lumivale");
                 exif.model = QStringLiteral("Test Camera");
                 exif.lens = QStringLiteral("Test Lens 35mm f/1.4");
                 exif.iso = 400;
                 exif.exposureTime = 1.0 / 250;
                 exif.fNumber = 2.8;
                 fixtures::writeJPEG(QDir(folder).filePath(names[i]), 480, 320, exif);
             }
             openAndWait(app, folder, names.size());
             AppModel& model = app.model();
             const QList<Photo> photos = model.visiblePhotos();
             // Keywords on the other two photos give the tab words to suggest for the first one,
             // whose own list is short.
             model.saveKeywords({photos[1].id}, QStringLiteral("wedding, ceremony, lake, Anna, Tom, rings, family, "
                                                                "golden hour, bride, groom, bouquet, toast, dance"));
             model.saveKeywords({photos[2].id}, QStringLiteral("wedding, lake, dance, guests, cake, speech"));
             QString first;
             // The photo with the long name is looked up by name, because its position in the list
             // depends on the sort order.
             for (const Photo& photo : photos)
                 if (photo.fileName == names[0]) first = photo.id;
             model.saveKeywords({first}, QStringLiteral("wedding, portrait"));
             // Focused before tabShot runs, which keeps an existing focus and would otherwise fall
             // back to the first visible photo.
             model.setSelection({first});
             model.setSelectedID(first);
             const Photo shown = *model.selectedPhoto();
             QWidget* window = tabShot(
                 app, model.currentRecipe(),
                 [](AppModel& m, EditSession& session) { return new InfoTab(m, session, nullptr); },
                 [shown](EditSession& session, const EditRecipe&) { session.load(shown); }, 900);
             settle(1500); // the original opens for the exposure line
             return window;
         },
         [](LumivaleApp& app) {
             // Does what resetTabs does up to the recipe, then returns to the main folder, since
             // this shot opened one of its own. The window goes before its session here too.
             delete tabWindow;
             tabSession.reset();
             app.model().setTypingInPanel(false);
             backToMainFolder(app);
         }},
        {"delete-dialog",
         [](LumivaleApp& app) {
             app.model().setConfirmDelete(true);
             return firstSheet(app);
         },
         [](LumivaleApp& app) { app.model().setConfirmDelete(false); }},
    };
    // The edit and side panel shots are moved in after the rest, and the list's order is the order
    // in which they are taken.
    for (Shot& shot : editShots()) list.push_back(std::move(shot));
    for (Shot& shot : sidePanelShots()) list.push_back(std::move(shot));
    return list;
}

// Waits for two things: the scan to have ended and the number of photos to be reached, as the flag
// alone could be down before the scan begins. If the count isn't reached it goes on after 20
// seconds. The last settle lets the views lay out the new photos.
void openAndWait(LumivaleApp& app, const QString& folder, qsizetype count) {
    app.model().openFolder(folder);
    QElapsedTimer clock;
    clock.start();
    while ((app.model().isScanning() || app.model().photos().size() < count) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle(300);
}

// Spends the whole time running events instead of sleeping, so timers, paints and results from
// workers arrive meanwhile. A slice lasts up to 20 ms, so it can end a little late, never early.
void settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Takes one shot from stage to reset and reports whether the file was written. The reset runs even
// if saving failed, so one bad picture does not spoil those after it.
bool take(const Shot& shot, LumivaleApp& app, const QDir& out) {
    QWidget* target = shot.stage(app);
    settle(400);
    QPixmap picture;
    if (target) {
        picture = target->grab();
    } else {
        // Window id 0 asks for the whole screen, including menus and sheets that are windows of
        // their own. The copy is cut to the main window's frame, so whatever reaches beyond it is
        // not in the picture.
        picture = QGuiApplication::primaryScreen()->grabWindow(0);
        const QRect frame = app.mainWindow().frameGeometry();
        picture = picture.copy(frame);
    }
    const QString file = out.filePath(shot.name + ".png");
    const bool saved = !picture.isNull() && picture.save(file);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
    std::fflush(stdout);
    if (shot.reset) shot.reset(app);
    settle(150);
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumivale-screenshots <folder> [shot ...]\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QStringList wanted;
    for (int i = 2; i < argc; ++i) wanted.append(QString::fromLocal8Bit(argv[i]));
    // Saving a pixmap does not create missing folders, so the output folder is made before the
    // first shot.
    QDir().mkpath(out.path());

    int failures = 0;
    // The app gets the program's name and nothing else. The folder and the shot names are this
    // driver's own arguments, and the app might take them for files to open.
    char* appArgs[] = {argv[0], nullptr};
    int appArgc = 1;
    const int status = LumivaleApp::main(appArgc, appArgs, [&](LumivaleApp& app) {
        // Deferred to the first turn of the event loop, so the app has finished starting and the
        // quit at the end has a running loop to stop; a quit before that would have no effect.
        QTimer::singleShot(0, &app, [&] {
            // A folder of twelve photos, all selected, so the menus show what they do with photos.
            static QTemporaryDir photos;
            // Most were taken in a few European cities; two carry no position.
            const std::pair<double, double> places[] = {{48.8566, 2.3522}, {41.9028, 12.4964}, {52.5200, 13.4050},
                                                        {38.7223, -9.1393}, {59.3293, 18.0686}};
            for (int i = 0; i < 12; ++i) {
                // The first three and the next two are bursts: look-alikes for the culling.
                const QString time = i < 3 ? QString("2024:05:10 10:00:0%1").arg(i)
                                   : i < 5 ? QString("2024:05:11 10:00:0%1").arg(i)
                                           : QString("2024:05:%1 10:00:00").arg(10 + i);
                // Photos 0 to 2 lie a second apart on 10 May, 3 and 4 a second apart on 11 May,
                // and the others have a day each: photo 7 gets 17 May.
                fixtures::ExifFields exif{.dateTimeOriginal = time};
                // Leaves out the photos 5 and 11. The others go through the five places in turn,
                // with 0.00001 degrees per index added to the latitude, about a metre, so two
                // photos from one city do not have the very same position.
                if (i % 6 != 5) {
                    exif.latitude = places[i % 5].first + 0.00001 * i;
                    exif.longitude = places[i % 5].second;
                }
                fixtures::writeJPEG(photos.filePath(QString("IMG_%1.JPG").arg(4200 + i, 4, 10, QChar('0'))), 480, 320, exif);
            }
            // Set before any shot is run, because backToMainFolder opens whatever is stored here.
            mainFolder = photos.path();
            openAndWait(app, mainFolder, 12);
            // A RAW for the edit screen, one photo whose file goes missing and one that cannot be read.
            fixtures::DngOptions raw;
            raw.width = 1200;
            raw.height = 800;
            raw.exif.dateTimeOriginal = QStringLiteral("2024:05:30 10:00:00");
            fixtures::writeDNG(photos.filePath(rawName()), raw);
            // Opened a second time so that the scan picks up the DNG just written: twelve JPEGs
            // and this one make the 13 waited for.
            app.model().openFolder(photos.path());
            QElapsedTimer clock;
            clock.start();
            while ((app.model().isScanning() || app.model().photos().size() < 13) && clock.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            app.model().selectAll();
            settle(300);
            // After the scan: one file gone, one broken, for the edit screen's notices.
            QFile::remove(photos.filePath(QStringLiteral("IMG_4201.JPG")));
            {
                QFile broken(photos.filePath(QStringLiteral("IMG_4202.JPG")));
                if (broken.open(QIODevice::WriteOnly | QIODevice::Truncate)) broken.write("not a photo");
            }
            // The list is built once, which also starts the sharing server. With names on the
            // command line the others are skipped, and a name that matches no shot has no effect.
            for (const Shot& shot : shots()) {
                if (!wanted.isEmpty() && !wanted.contains(shot.name)) continue;
                if (!take(shot, app, out)) ++failures;
            }
            QCoreApplication::quit();
        });
    });
    // The app's own exit status comes first if it is not zero. Otherwise a single failed picture
    // is enough for 1, while the remaining shots have still been taken.
    return status != 0 ? status : (failures ? 1 : 0);
}
