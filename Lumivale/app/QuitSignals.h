#pragma once

#include <QObject>

namespace lumivale::QuitSignals {

// SIGTERM and SIGINT end the app through QCoreApplication::quit(), like File › Quit, so the quit hook
// writes every pending edit. The handler only writes a byte to a pipe; the event loop does the rest.
// Call once, after the application object exists.
void install();

} // namespace lumivale::QuitSignals
