#pragma once

#include <QObject>

class QFile;
class QSocketNotifier;

namespace lumivale {

// Tells the model when mounted volumes may have changed: on every mount or unmount (the kernel's mount
// table, /proc/self/mountinfo) and when the app becomes active again. Tests replace install() and emit
// changed() themselves. UI thread only.
class VolumeWatch : public QObject {
    Q_OBJECT
public:
    explicit VolumeWatch(QObject* parent = nullptr);
    ~VolumeWatch() override;

    // Starts watching; the model calls it once.
    virtual void install();

Q_SIGNALS:
    void changed();

private:
    void mountTableChanged();

    QFile* mountTable_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace lumivale
