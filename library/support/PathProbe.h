#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace lumivale::PathProbe {

// Whether something exists at a path. Called on the probe's own thread.
using Check = std::function<bool(const QString& path)>;

// The plain file-system check (one stat, no listing).
bool exists(const QString& path);

// Checks every path on a thread of its own and waits at most timeoutMs in all: a stat on a dead network
// mount can hang for minutes, and the caller may be the UI thread. The answer for each path, in order;
// none for a path whose check had not answered in time (its check still runs on, and is then ignored).
std::vector<std::optional<bool>> check(const QStringList& paths, int timeoutMs = 200, const Check& check = exists);

// The same with a thread for each path, for paths on different volumes: one dead mount then holds up only
// its own answer.
std::vector<std::optional<bool>> checkApart(const QStringList& paths, int timeoutMs = 200,
                                            const Check& check = exists);

} // namespace lumivale::PathProbe
