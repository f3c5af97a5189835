#pragma once

// The app's windows over a model on scratch files (the model tests' fixture), for wiring tests.

#include "model/ModelTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace lumivale::testing {

// Runs the application's event loop as the program does; gives what exec() returns, or 99 when nothing
// ended it within ten seconds.
inline int runEventLoop() {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    return QCoreApplication::exec();
}

// A model with a folder of three photos open, all of them selected.
class AppTest : public ModelTest {
protected:
    AppModel& startWithPhotos() {
        start();
        open(makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg"}));
        model->selectAll();
        return *model;
    }

    QList<qint64> ratings() const {
        QList<qint64> list;
        for (const Photo& p : model->photos()) list.append(p.rating);
        return list;
    }
};

} // namespace lumivale::testing
