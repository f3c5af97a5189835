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
#include "fixtures/FixtureImages.h"
#include "FakeCloud.h"
#include "sharing/Account.h"
#include "sharing/ShareConfig.h"
#include "sheets/ShareSheetView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <vector>

using namespace lumivale;

namespace {

// One picture: `stage` brings the app to the screen and returns the window to take (null: the whole
// screen, for menus, which are windows of their own); `reset` puts the app back for the next shot.
struct Shot {
    QString name;
    std::function<QWidget*(LumivaleApp&)> stage;
    std::function<void(LumivaleApp&)> reset;
};

// The library's sidebar, filter bar and marks bar on their own, around an empty stand-in for the grid.
// Made by the shot, deleted by its reset; UI thread only.
QPointer<QWidget> panelsWindow;

QWidget* libraryPanels(LumivaleApp& app) {
    delete panelsWindow;
    auto* window = new QWidget;
    auto* row = new QHBoxLayout(window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new LibrarySidebar(app.model()));
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(new FilterBar(app.model()));
    column->addStretch(1);
    column->addWidget(new MarksBar(app.model()));
    row->addLayout(column, 1);
    window->resize(1200, 520);
    window->show();
    panelsWindow = window;
    return window;
}

QWidget* firstSheet(LumivaleApp& app) {
    const QList<QDialog*> up = app.mainWindow().rootView().presentedSheets();
    return up.isEmpty() ? nullptr : up.first();
}

void settle(int milliseconds);

// The stand-in sharing backend the sharing shots talk to; made on first use, for the life of the driver.
FakeCloud& cloud() {
    static FakeCloud* made = [] {
        auto* c = new FakeCloud;
        c->addUser(QStringLiteral("ana@example.com"), QStringLiteral("ana-password"));
        ShareConfig::useValues({c->baseURL(), c->baseURL(), c->baseURL(), c->publishableKey(), 0});
        return c;
    }();
    return *made;
}

void signInToCloud(bool in) {
    cloud();
    if (in) Account::signInWithPassword(QStringLiteral("ana@example.com"), QStringLiteral("ana-password"));
    else Account::signOut();
    QCoreApplication::processEvents();
}

template <class Done>
void waitFor(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

ShareSheetView* shareSheet(LumivaleApp& app) {
    for (QDialog* dialog : app.mainWindow().rootView().presentedSheets())
        if (auto* view = qobject_cast<ShareSheetView*>(dialog)) return view;
    return nullptr;
}

// The share sheet for the selection: publishing, stopped on stage `until` ("" for the finished album).
QWidget* shareSheetAt(LumivaleApp& app, const QString& until) {
    signInToCloud(true);
    app.model().selectAll();
    app.model().setShowShare(true);
    ShareSheetView* view = shareSheet(app);
    if (!view) return nullptr;
    waitFor([&] { return !view->sheet().loadingAlbums(); });
    view->sheet().setBy(QStringLiteral("Ana Lima"));
    if (!until.isEmpty()) cloud().fail(QStringLiteral("PATCH /rest/v1/lv_albums"), {204, "", 4, false, 1, 0});
    view->sheet().startSharing();
    if (until.isEmpty()) waitFor([&] { return !view->sheet().working() && !view->sheet().loadingAlbums(); });
    else waitFor([&] { return view->sheet().progress() && view->sheet().progress()->stage == until; });
    settle(200);
    return view;
}

void closeShareSheet(LumivaleApp& app) {
    if (ShareSheetView* view = shareSheet(app)) {
        view->sheet().stopSharing();
        waitFor([&] { return !view->sheet().working(); });
    }
    app.model().setShowShare(false);
    app.model().setShowSharedAlbums(false);
    cloud().clearFaults();
    settle(100);
}

std::vector<Shot> shots() {
    cloud(); // sharing set up before any window reads it
    auto settingsTab = [](int index) {
        return [index](LumivaleApp& app) -> QWidget* {
            app.showSettings();
            app.settingsWindow().tabs()->setCurrentIndex(index);
            return &app.settingsWindow();
        };
    };
    auto closeSettings = [](LumivaleApp& app) { app.settingsWindow().hide(); };
    return {
        {"main-window", [](LumivaleApp& app) -> QWidget* { return &app.mainWindow(); }, {}},
        {"library-grid",
         [](LumivaleApp& app) -> QWidget* {
             // A few marks and a selection of two, the second focused, as after a first pass over a shoot.
             AppModel& m = app.model();
             const QList<Photo> photos = m.visiblePhotos();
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
             app.model().setFilter(PhotoFilter());
             app.model().setRatingAndAdvance(0);
             app.model().setFlagAndAdvance(0);
             delete panelsWindow;
         }},
        {"main-photo-menu",
         [](LumivaleApp& app) -> QWidget* {
             QMenu* menu = app.mainWindow().commands().menu(MenuCommands::tr("Photo"));
             app.mainWindow().menuBar()->setActiveAction(menu->menuAction());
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
             signInToCloud(false);
             app.model().setShowShare(true);
             return firstSheet(app);
         },
         closeShareSheet},
        {"share-sheet-sharing", [](LumivaleApp& app) { return shareSheetAt(app, QStringLiteral("Finishing")); }, closeShareSheet},
        {"share-sheet-shared", [](LumivaleApp& app) { return shareSheetAt(app, QString()); }, closeShareSheet},
        {"shared-albums-sheet",
         [](LumivaleApp& app) -> QWidget* {
             signInToCloud(true);
             app.model().setShowSharedAlbums(true);
             ShareSheetView* view = shareSheet(app);
             if (view) waitFor([&] { return !view->sheet().loadingAlbums(); });
             settle(200);
             return view;
         },
         [](LumivaleApp& app) {
             closeShareSheet(app);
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
             while (app.model().analysisDone() < app.model().analysisTotal() && clock.elapsed() < 30000)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
             app.model().setShowCull(true);
             return firstSheet(app);
         },
         [](LumivaleApp& app) { app.model().setShowCull(false); }},
        {"delete-dialog",
         [](LumivaleApp& app) {
             app.model().setConfirmDelete(true);
             return firstSheet(app);
         },
         [](LumivaleApp& app) { app.model().setConfirmDelete(false); }},
    };
}

void settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool take(const Shot& shot, LumivaleApp& app, const QDir& out) {
    QWidget* target = shot.stage(app);
    settle(400);
    QPixmap picture;
    if (target) {
        picture = target->grab();
    } else {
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
    QDir().mkpath(out.path());

    int failures = 0;
    char* appArgs[] = {argv[0], nullptr};
    int appArgc = 1;
    const int status = LumivaleApp::main(appArgc, appArgs, [&](LumivaleApp& app) {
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
                fixtures::ExifFields exif{.dateTimeOriginal = time};
                if (i % 6 != 5) {
                    exif.latitude = places[i % 5].first + 0.00001 * i;
                    exif.longitude = places[i % 5].second;
                }
                fixtures::writeJPEG(photos.filePath(QString("IMG_%1.JPG").arg(4200 + i, 4, 10, QChar('0'))), 480, 320, exif);
            }
            app.model().openFolder(photos.path());
            QElapsedTimer clock;
            clock.start();
            while ((app.model().isScanning() || app.model().photos().size() < 12) && clock.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            app.model().selectAll();
            settle(300);
            for (const Shot& shot : shots()) {
                if (!wanted.isEmpty() && !wanted.contains(shot.name)) continue;
                if (!take(shot, app, out)) ++failures;
            }
            QCoreApplication::quit();
        });
    });
    return status != 0 ? status : (failures ? 1 : 0);
}
