#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace lumivale {

// Named waits for the edit screen's settle-then-act work (a sharper decode once the zoom rests, the
// histogram once the recipe rests, the full preview after a drag): starting a name again restarts its
// wait, so only the last of a burst acts. Tests replace it with one they move by hand. UI thread only.
class Debouncer {
public:
    virtual ~Debouncer();
    // Runs action once `ms` have passed without another start of the same name.
    virtual void start(const QString& name, int ms, std::function<void()> action) = 0;
    virtual void cancel(const QString& name) = 0;
};

// One single-shot precise QTimer per name.
class TimerDebouncer : public Debouncer {
public:
    TimerDebouncer();
    ~TimerDebouncer() override;
    void start(const QString& name, int ms, std::function<void()> action) override;
    void cancel(const QString& name) override;

private:
    QObject owner_; // parent of the timers
    QHash<QString, QTimer*> timers_;
    QHash<QString, std::function<void()>> actions_;
};

} // namespace lumivale
