/*
 * Flattens folder counts into sidebar rows, one root at a time. A first pass over the counts
 * totals the root and creates the folder rows with a count of zero; a second adds each folder's
 * photos to its own row and its ancestors' rows. Two passes are needed because an ancestor may
 * come later in counts than its subfolder.
 */
#include "model/SidebarRows.h"

#include "catalog/FolderPaths.h"

#include <QHash>

namespace lumivale::SidebarRows {

namespace {

QString lastComponent(const QString& path) {
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/')) view.chop(1);
    // "/a/Photos/" has lost its last slash by now and gives "Photos". Without any slash the index
    // is -1 and the whole text is returned.
    const qsizetype slash = view.lastIndexOf(u'/');
    return view.mid(slash + 1).toString();
}

} // namespace

QList<FolderRow> build(const QStringList& roots, const QList<FolderCount>& counts, const std::vector<bool>& rootExists) {
    QList<FolderRow> rows;
    for (qsizetype r = 0; r < roots.size(); ++r) {
        const QString& root = roots[r];
        // A root without an entry in rootExists is treated as one that does not exist.
        FolderRow rootRow{root, lastComponent(root), 0, 0, true, size_t(r) < rootExists.size() ? !rootExists[size_t(r)] : true};
        // An index, since appending may move the rows and break a reference.
        const qsizetype rootIndex = rows.size();
        rows.append(rootRow);

        // Rows of the folders below the root that hold photos themselves, by path.
        QHash<QString, qsizetype> rowOf;
        for (const FolderCount& pair : counts) {
            rows[rootIndex].count += isSameOrInside(pair.folder, root) ? pair.count : 0;
            if (pair.folder == root || !isSameOrInside(pair.folder, root) || rowOf.contains(pair.folder)) continue;
            // For root "/p", "/p/2024/05" leaves two parts: depth 2.
            const qint64 depth = pair.folder.mid(root.size()).split(u'/', Qt::SkipEmptyParts).size();
            rowOf.insert(pair.folder, rows.size());
            rows.append(FolderRow{pair.folder, lastComponent(pair.folder), 0, depth, false, false});
        }
        // Each folder's photos count in its own row and in the rows of its ancestors below the root.
        for (const FolderCount& pair : counts) {
            if (pair.folder == root || !isSameOrInside(pair.folder, root)) continue;
            QStringView folder(pair.folder);
            // With root "/p", "/p/a/b" adds to its own row, then to "/p/a", and stops at "/p",
            // which was totalled above. Ancestors without a row are skipped.
            while (folder.size() > root.size()) {
                const auto it = rowOf.constFind(folder.toString());
                if (it != rowOf.constEnd()) rows[*it].count += pair.count;
                const qsizetype slash = folder.lastIndexOf(u'/');
                if (slash <= 0) break;
                folder = folder.left(slash);
            }
        }
    }
    return rows;
}

} // namespace lumivale::SidebarRows
