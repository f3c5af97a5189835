/*
 * Turns SIGTERM and SIGINT into an ordinary quit: the handler writes a byte to one end of a socket
 * pair, and a notifier on the other end wakes the event loop, which quits.
 */
#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivale::QuitSignals {

namespace {

// Written by the signal handler, read by the notifier on the UI thread; set once by install().
int pipeEnds[2] = {-1, -1};

// Limited to write(), since a signal handler may call only async-signal-safe functions.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
}

} // namespace

void install() {
    if (pipeEnds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) return;
    auto* notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buffer[16];
        // Drained so the notifier does not fire again; the non-blocking read fails once empty,
        // ending the loop.
        while (::read(pipeEnds[1], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace lumivale::QuitSignals
