#pragma once

#include "catalog/FolderCount.h"
#include "model/FolderRow.h"

#include <QList>
#include <QStringList>
#include <vector>

namespace lumivale::SidebarRows {

// The sidebar's folder tree, flattened: for each root in order, its row (count of every photo below it),
// then a row for each folder below it that holds photos itself, in the order of counts; a folder row counts
// the photos of its folder and every folder below it, and its depth is its distance from the root.
// rootExists gives, per root, whether something exists at its path now. Linear in the folders times their
// depth: each folder adds its count to the rows of its own ancestors.
QList<FolderRow> build(const QStringList& roots, const QList<FolderCount>& counts, const std::vector<bool>& rootExists);

} // namespace lumivale::SidebarRows
