#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QScrollArea;
class QWidget;

namespace lumivale {

// Keeps what lies under the pointer where it is on screen while the content of a scroll area changes
// height: a row that comes or goes higher up (a job's result, a rebuilt list, a clicked tab's rows) scrolls
// the content by as much, so the next click lands where the user aimed. Where the control under the
// pointer goes away, the nearest of its containers that stays holds the place. With the pointer elsewhere,
// or after the user scrolls, the scroll is left alone.
class ScrollAnchor : public QObject {
    Q_OBJECT
public:
    explicit ScrollAnchor(QScrollArea* area);

    // The scroll value that brings a control from `now` back to `then` (both from the viewport's top),
    // within 0...maximum.
    static int keep(int value, int then, int now, int maximum);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Mark {
        QPointer<QWidget> widget;
        int y = 0; // from the viewport's top
    };
    void hold();
    void restore();
    bool inside(const QWidget* widget) const;

    QScrollArea* area_;
    // Under the pointer when the content began to change, deepest first.
    QList<Mark> marks_;
    // A change arrives in several layout passes; they all aim at the place held before the first.
    QTimer settled_;
    bool restoring_ = false;
};

} // namespace lumivale
