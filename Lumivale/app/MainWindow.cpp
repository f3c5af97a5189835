#include "app/MainWindow.h"

#include "app/MenuCommands.h"
#include "app/RootView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace lumivale {

MainWindow::MainWindow(AppModel& model, std::function<void(const QString&)> hooks, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Lumivale"));
    setMinimumSize(1000, 640);
    resize(1440, 900);
    rootView_ = new RootView(model, this);
    setCentralWidget(rootView_);
    commands_ = new MenuCommands(model, menuBar(), std::move(hooks), MenuCommands::table(), this);
    // A menu closed with Esc leaves the bar holding the keyboard with its title lit, so the next Esc or
    // arrow would go to the bar: the bar lets go once no menu of it is open, and the screen has its keys.
    for (QAction* action : menuBar()->actions())
        if (QMenu* menu = action->menu())
            connect(menu, &QMenu::aboutToHide, this, [this] {
                QTimer::singleShot(0, this, [this] {
                    if (menuBar()->hasFocus() && !QApplication::activePopupWidget()) menuBar()->clearFocus();
                });
            });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Through quit(), like File › Quit, so the quit hook writes every pending edit.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace lumivale
