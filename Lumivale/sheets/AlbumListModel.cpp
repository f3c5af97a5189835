/*
 * Joins two lists of a ShareSheet into one flat run of rows and holds no rows itself. Each row
 * number is resolved against the sheet's current lists, so reload() has to follow a change to them
 * before a view asks again. data() checks its index; the accessors that take a row expect one from
 * 0 to rowCount() - 1.
 */
#include "sheets/AlbumListModel.h"

#include "sheets/ShareSheet.h"
#include "support/OneLine.h"

namespace lumivale {

AlbumListModel::AlbumListModel(const ShareSheet& sheet, QObject* parent) : QAbstractListModel(parent), sheet_(sheet) {}

void AlbumListModel::reload() {
    beginResetModel();
    endResetModel();
}

int AlbumListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(sheet_.leftOnline().size() + sheet_.albums().size());
}

const SharedAlbum& AlbumListModel::album(int row) const {
    const auto left = int(sheet_.leftOnline().size());
    // With 2 albums left online, row 1 is the second of those and row 4 is albums()[2].
    return row < left ? sheet_.leftOnline()[std::size_t(row)] : sheet_.albums()[std::size_t(row - left)];
}

bool AlbumListModel::leftOnline(int row) const { return row < int(sheet_.leftOnline().size()); }

QString AlbumListModel::detail(int row) const {
    return leftOnline(row) ? ShareSheet::leftOnlineDetail(album(row)) : ShareSheet::albumDetail(album(row));
}

QString AlbumListModel::titleLine(int row) const { return oneLineText(album(row).title); }

QString AlbumListModel::detailLine(int row) const { return oneLineText(detail(row)); }

QString AlbumListModel::copyTitle(int row) const { return sheet_.copyTitle(album(row)); }

QVariant AlbumListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return titleLine(index.row());
    if (role == Qt::AccessibleDescriptionRole) return detailLine(index.row());
    return {};
}

} // namespace lumivale
