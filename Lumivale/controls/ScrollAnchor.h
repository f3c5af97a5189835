#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <optional>

class QScrollArea;
class QWidget;

namespace lumivale {

// Keeps what lies under the pointer where it is on screen while the content of a scroll area changes
// height: a row that comes or goes higher up (a job's result, a rebuilt list, a clicked tab's rows) scrolls
// the content by as much, so the next click lands where the user aimed. Where the control under the
// pointer goes away, the nearest of its containers that stays holds the place. With the pointer elsewhere
// the scroll is left alone; a scroll or a move of the pointer takes the new place as the one to keep.
class ScrollAnchor : public QObject {
    Q_OBJECT
public:
    explicit ScrollAnchor(QScrollArea* area);

    // The scroll value that shows a control lying at `top` in the content at `onScreen` from the viewport's
    // top again, within 0...maximum.
    static int keep(int top, int onScreen, int maximum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Mark {
        QPointer<QWidget> widget;
        int y = 0; // from the viewport's top when held
    };
    void hold();
    void restore();
    bool inside(const QWidget* widget) const;
    // Where the pointer is while it lies over the viewport.
    std::optional<QPoint> pointer() const;

    QScrollArea* area_;
    // Under the pointer as the user last saw it, deepest first.
    QList<Mark> marks_;
    QPoint heldAt_;
    bool queued_ = false;
    bool restoring_ = false;
};

} // namespace lumivale
