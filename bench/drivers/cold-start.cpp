// The app's start-up, to the main window's first paint: the same start as the program's, leaving the
// moment the window has painted. Prints the time from main() to that paint; bench_AppStartBench runs it.
#include "app/LumivaleApp.h"
#include "app/MainWindow.h"

#include <QElapsedTimer>
#include <QEvent>

#include <cstdio>
#include <cstdlib>

namespace {

// Leaves at once after the first paint: waiting for the background reads started at launch is not part
// of a start.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const QElapsedTimer& clock) : clock_(clock) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QMetaObject::invokeMethod(this, [this] {
                std::printf("first paint %.1f ms\n", clock_.nsecsElapsed() / 1e6);
                std::fflush(stdout);
                std::_Exit(0);
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& clock_;
};

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    FirstPaint* watcher = nullptr;
    return lumivale::LumivaleApp::main(argc, argv, [&](lumivale::LumivaleApp& app) {
        watcher = new FirstPaint(clock);
        app.mainWindow().installEventFilter(watcher);
    });
}
