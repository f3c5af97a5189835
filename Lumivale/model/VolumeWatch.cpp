#include "model/VolumeWatch.h"

#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>

namespace lumivale {

VolumeWatch::VolumeWatch(QObject* parent) : QObject(parent) {}

VolumeWatch::~VolumeWatch() = default;

void VolumeWatch::install() {
    // The kernel flags the mount table as exceptional (POLLPRI) after every mount or unmount, until the
    // table is read again.
    mountTable_ = new QFile(QStringLiteral("/proc/self/mountinfo"), this);
    if (mountTable_->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        mountTable_->readAll();
        notifier_ = new QSocketNotifier(mountTable_->handle(), QSocketNotifier::Exception, this);
        connect(notifier_, &QSocketNotifier::activated, this, &VolumeWatch::mountTableChanged);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) Q_EMIT changed();
        });
    }
}

void VolumeWatch::mountTableChanged() {
    mountTable_->seek(0);
    mountTable_->readAll();
    Q_EMIT changed();
}

} // namespace lumivale
