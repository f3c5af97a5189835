#pragma once

#include "sharing/SharedAlbum.h"

#include <QAbstractListModel>

namespace lumivale {

class ShareSheet;

// The share sheet's album rows for a list view: the albums left online first, then the listed albums.
// Rows read the sheet's own lists (nothing is copied), so tens of thousands of albums cost one reset.
class AlbumListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AlbumListModel(const ShareSheet& sheet, QObject* parent = nullptr);

    // After the sheet's lists changed.
    void reload();
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const SharedAlbum& album(int row) const;
    bool leftOnline(int row) const;
    QString detail(int row) const;
    // The title and detail as shown: one line each (line breaks folded, direction controls removed).
    QString titleLine(int row) const;
    QString detailLine(int row) const;
    QString copyTitle(int row) const;

private:
    const ShareSheet& sheet_;
};

} // namespace lumivale
