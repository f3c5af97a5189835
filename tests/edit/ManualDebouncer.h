#pragma once

// A debouncer the test moves by hand: waits run only when the test says so.

#include "model/Debouncer.h"

#include <QHash>

namespace lumivale::testing {

class ManualDebouncer : public Debouncer {
public:
    void start(const QString& name, int ms, std::function<void()> action) override {
        waits[name] = {ms, std::move(action)};
        ++starts[name];
    }
    void cancel(const QString& name) override { waits.remove(name); }
    bool waiting(const QString& name) const { return waits.contains(name); }
    // Ends the wait of name now; false when none was running.
    bool fire(const QString& name) {
        const auto it = waits.find(name);
        if (it == waits.end()) return false;
        const auto action = it->second;
        waits.erase(it);
        action();
        return true;
    }

    QHash<QString, std::pair<int, std::function<void()>>> waits;
    QHash<QString, int> starts;
};

} // namespace lumivale::testing
