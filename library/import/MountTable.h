#pragma once

#include "import/VolumeList.h"

#include <QByteArray>

namespace lumivale {

// The system's mounts as the kernel lists them (/proc/self/mountinfo): those under the folders where
// removable volumes are mounted, without network and pseudo file systems, in the kernel's order.
class MountTable : public VolumeList {
public:
    explicit MountTable(QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                        QStringList parents = cardParents());
    QStringList volumes() const override;

    // /media/<user>, /run/media/<user>, /media and /mnt.
    static QStringList cardParents();
    // The mount points of a mountinfo text that lie inside one of parents (not the parents themselves) and
    // are neither network nor pseudo file systems, in the text's order. Malformed lines are passed over.
    static QStringList cardMounts(const QByteArray& mountInfo, const QStringList& parents);

private:
    QString mountInfoPath_;
    QStringList parents_;
};

} // namespace lumivale
