#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace lumivale {

// The delayed save's clock: one wait per photo id that a newer start restarts and a cancel stops, and the
// time of day for names the model makes. Tests replace it with a clock they move by hand. UI thread only.
class SaveScheduler {
public:
    using Handler = std::function<void(const QString& id)>;

    // How long a photo's save waits after its last change.
    static constexpr int waitMs = 400;

    virtual ~SaveScheduler();

    // Called with the id when its wait ends (never for a cancelled or restarted wait).
    virtual void setHandler(Handler handler) = 0;
    // Starts the id's wait, or starts it again from now.
    virtual void start(const QString& id) = 0;
    virtual void cancel(const QString& id) = 0;
    virtual QDateTime now() const = 0;
};

// One single-shot precise QTimer per id, kept for reuse.
class TimerSaveScheduler : public SaveScheduler {
public:
    TimerSaveScheduler();
    ~TimerSaveScheduler() override;

    void setHandler(Handler handler) override;
    void start(const QString& id) override;
    void cancel(const QString& id) override;
    QDateTime now() const override;

private:
    QObject owner_; // parent of the timers
    QHash<QString, QTimer*> timers_;
    Handler handler_;
};

} // namespace lumivale
