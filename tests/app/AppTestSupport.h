#pragma once

// The app's windows over a model on scratch files (the model tests' fixture), for wiring tests.

#include "model/ModelTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>

namespace lumivale::testing {

// Runs the event loop until `done` holds or five seconds have passed; gives `done` at the end.
template <typename Done> bool waitUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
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
