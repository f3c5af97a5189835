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
#include "edit/EditCanvas.h"
#include "edit/EditView.h"
#include "fixtures/FixtureImages.h"
#include "fixtures/SyntheticDng.h"
#include "model/EditController.h"
#include "model/EditSession.h"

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
#include <QMouseEvent>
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

// The photos the edit screen shots open, by file name; written with the rest of the folder.
QString rawName() { return QStringLiteral("IMG_4300.DNG"); }

// Opens the named photo on the edit screen and waits for its original and first frame.
EditView* openEditor(LumivaleApp& app, const QString& fileName) {
    AppModel& m = app.model();
    for (const Photo& photo : m.visiblePhotos())
        if (photo.fileName == fileName) m.openInEditor(photo);
    QElapsedTimer clock;
    clock.start();
    EditView* view = nullptr;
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
    return {name,
            [fileName, change](LumivaleApp& app) -> QWidget* {
                EditView* view = openEditor(app, fileName);
                if (!view) return nullptr;
                if (change) change(*view);
                view->refreshNow();
                QElapsedTimer clock;
                clock.start();
                while (clock.elapsed() < 15000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    if (!view->controller().renderer().busy() && app.model().pendingWork() == 0) break;
                }
                return &app.mainWindow();
            },
            [](LumivaleApp& app) {
                app.model().setMode(AppModel::Mode::library);
                app.model().selectAll();
            }};
}

// Moves the pointer over the canvas, for the tools that draw a cursor.
void hover(EditView& view, QPointF at) {
    QWidget* tool = view.canvas().tool();
    if (!tool) return;
    QMouseEvent move(QEvent::MouseMove, at, tool->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tool, &move);
}

std::vector<Shot> editShots() {
    std::vector<Shot> list;
    list.push_back(editShot("edit-fitted", rawName(), [](EditView& v) {
        EditRecipe r = v.controller().model().currentRecipe();
        r.tone.exposure = 0.3;
        r.tone.contrast = 20;
        r.color.vibrance = 25;
        v.controller().model().setRecipe(r, *v.controller().model().selectedID());
    }));
    list.push_back(editShot("edit-100", rawName(), [](EditView& v) { v.controller().toggleZoom(); }));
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
    for (const auto& [name, guide] : guides)
        list.push_back(editShot(name, rawName(), [guide = guide](EditView& v) {
            v.controller().setCrop(CropRect{0.1, 0.08, 0.75, 0.8});
            v.session().setCropGuide(guide);
            v.controller().toggleCrop();
        }));
    list.push_back(editShot("edit-mask-handles", rawName(), [](EditView& v) {
        v.controller().openTab(PanelTab::masks);
        v.controller().addMask(QStringLiteral("radial"));
        Mask m = v.controller().shapeMask();
        m.x0 = 0.45;
        m.y0 = 0.5;
        m.x1 = 0.22;
        m.y1 = 0.3;
        m.exposure = 1;
        v.controller().setShapeMask(m);
    }));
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
        v.refreshNow();
        hover(v, QPointF(v.canvas().width() * 0.5, v.canvas().height() * 0.45));
    }));
    list.push_back(editShot("edit-eyedropper", rawName(), [](EditView& v) {
        v.controller().toggleWhitePicker();
        v.refreshNow();
        hover(v, QPointF(v.canvas().width() * 0.4, v.canvas().height() * 0.5));
    }));
    list.push_back(editShot("edit-notice-missing", QStringLiteral("IMG_4201.JPG"), [](EditView& v) {
        Q_UNUSED(v);
    }));
    list.push_back(editShot("edit-notice-unreadable", QStringLiteral("IMG_4202.JPG"), [](EditView& v) {
        Q_UNUSED(v);
    }));
    return list;
}

std::vector<Shot> shots() {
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
    for (Shot& shot : editShots()) list.push_back(std::move(shot));
    return list;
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
            // A RAW for the edit screen, one photo whose file goes missing and one that cannot be read.
            fixtures::DngOptions raw;
            raw.width = 1200;
            raw.height = 800;
            raw.exif.dateTimeOriginal = QStringLiteral("2024:05:30 10:00:00");
            fixtures::writeDNG(photos.filePath(rawName()), raw);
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
            for (const Shot& shot : shots()) {
                if (!wanted.isEmpty() && !wanted.contains(shot.name)) continue;
                if (!take(shot, app, out)) ++failures;
            }
            QCoreApplication::quit();
        });
    });
    return status != 0 ? status : (failures ? 1 : 0);
}
