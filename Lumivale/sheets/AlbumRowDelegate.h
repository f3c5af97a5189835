#pragma once

#include <QRect>
#include <QStyledItemDelegate>

namespace lumivale {

class AlbumListModel;

// Paints one album row of the share sheet (title and detail, shortened in the middle; "Copy Link", open
// and take-offline buttons) and turns clicks on its buttons into signals. Rows are drawn, not made of
// widgets, so a list of any length costs only the rows on screen.
class AlbumRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AlbumRowDelegate(const AlbumListModel& model, QObject* parent = nullptr);

    enum class Part { none, copy, open, remove };
    // Where a row's parts lie in its rectangle; a row left online has only the take-offline button.
    struct Parts {
        QRect background, texts, copy, open, remove;
    };
    static Parts parts(const QRect& row, const QString& copyTitle, bool leftOnline);
    static int rowHeight();
    static constexpr int gap = 6; // between rows
    static QString openHelp();
    static QString removeHelp();
    // A row's title and detail as drawn in texts `width` wide: one line each, shortened in the middle.
    struct Lines {
        QString title, detail;
    };
    Lines lines(int row, int width) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;

Q_SIGNALS:
    void copyClicked(int row);
    void openClicked(int row);
    void removeClicked(int row);

private:
    Part partAt(const QPoint& at, const QRect& row, int index) const;

    const AlbumListModel& model_;
};

} // namespace lumivale
