/*
 * Finds the mount points below the card folders that sit on local, real file systems. volumes()
 * reads the kernel's table afresh on each call and hands the text to cardMounts(), which needs no
 * state of its own. There a line must pass a shape check, a file system check and a location check
 * before its decoded path is kept.
 */
#include "import/MountTable.h"

#include "catalog/FolderPaths.h"
#include "support/VolumePaths.h"

#include <QFile>
#include <QSet>

namespace lumivale {

namespace {

// The kernel escapes space, tab, newline and backslash in paths as three octal digits.
QByteArray unescaped(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // The bound leaves room for three digits after the backslash; a shorter tail is copied as
        // it stands. For \040 the loop below gives 0·64 + 4·8 + 0 = 32, a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool octal = true;
            int value = 0;
            for (int d = 1; d <= 3; ++d) {
                const char c = field[i + d];
                if (c < '0' || c > '7') octal = false;
                value = value * 8 + (c - '0');
            }
            // Three octal digits can reach 511, which does not fit a byte, so a value of 256 or
            // more stays in the output as plain text, like a sequence with a wrong digit.
            if (octal && value < 256) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool isNetworkOrPseudo(const QByteArray& type) {
    static const QSet<QByteArray> skipped = {
        // network
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph", "glusterfs", "lustre", "gfs2",
        "ocfs2", "davfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gvfsd-fuse", "fuse.davfs2",
        "fuse.glusterfs", "fuse.cephfs",
        // pseudo and memory
        "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "autofs", "mqueue",
        "debugfs", "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "binfmt_misc",
        "efivarfs", "rpc_pipefs", "nsfs", "overlay", "squashfs", "selinuxfs", "nfsd", "fuse.portal"};
    return skipped.contains(type);
}

} // namespace

MountTable::MountTable(QString mountInfoPath, QStringList parents)
    : mountInfoPath_(std::move(mountInfoPath)), parents_(std::move(parents)) {}

QStringList MountTable::volumes() const {
    QFile file(mountInfoPath_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The table of a busy machine runs to some hundred kilobytes; more is not a mount table.
    return cardMounts(file.read(16 << 20), parents_);
}

QStringList MountTable::cardParents() {
    QStringList parents = VolumePaths::mountParents();
    parents.insert(parents.size() - 1, QStringLiteral("/media"));
    return parents;
}

QStringList MountTable::cardMounts(const QByteArray& mountInfo, const QStringList& parents) {
    QStringList mounts;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id parent major:minor root mountpoint options [optional fields...] - type source superoptions
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        // Six fixed fields come first, so a lone "-" before index 6 cannot be the separator, and
        // the type has to follow it. The empty piece after the last newline is dropped here too.
        if (fields.size() < 5 || separator < 6 || separator + 1 >= fields.size()) continue;
        if (isNetworkOrPseudo(fields[separator + 1])) continue;
        const QString point = QFile::decodeName(unescaped(fields[4]));
        if (!point.startsWith(u'/')) continue;
        const QString mount = standardizedPath(point);
        for (const QString& parent : parents) {
            // Parents may nest: a card under /media/<user> is also inside /media, and the break
            // keeps it from being listed twice.
            if (mount != standardizedPath(parent) && isSameOrInside(mount, parent)) {
                mounts << mount;
                break;
            }
        }
    }
    return mounts;
}

} // namespace lumivale
