#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace lumivale {

// The "lumivale:" link the program was started with. A sign-in link carries the account's tokens, and a
// process's arguments are readable by every local user (ps, /proc/PID/cmdline) for as long as it runs:
// the link is copied out and its bytes in the argument memory overwritten before anything else is done.
class LaunchLink {
public:
    // Takes every argument after the program's name that starts with "lumivale:" (any letter case),
    // leaving an empty string in its place.
    LaunchLink(int argc, char** argv);

    // Once Qt has taken its own options out of argv: the link, when it is the first argument left;
    // otherwise empty (the program takes no other argument).
    QString link(int argc, char** argv) const;

private:
    std::vector<std::pair<const char*, QByteArray>> taken_; // where each link stood, and its text
};

} // namespace lumivale
