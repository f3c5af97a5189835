#include "app/MainWindow.h"

#include "app/MenuCommands.h"
#include "app/RootView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>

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
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Through quit(), like File › Quit, so the quit hook writes every pending edit.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace lumivale
