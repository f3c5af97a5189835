#pragma once

#include "model/EditRules.h"

#include <QStringList>
#include <QWidget>

class QProgressBar;

namespace lumivale {

// The pills at the top of the photo ("Before", "After", "Finding the mask…", the zoom) and at most one
// notice at the bottom: a sentence, or a small spinner while the photo opens. Takes no pointer input.
class StatusLayer : public QWidget {
    Q_OBJECT
public:
    explicit StatusLayer(QWidget* parent = nullptr);

    void show(const QStringList& leading, const QStringList& trailing, const EditRules::Notice& notice);
    const QStringList& leading() const { return leading_; }
    const QStringList& trailing() const { return trailing_; }
    const EditRules::Notice& notice() const { return notice_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QStringList leading_, trailing_;
    EditRules::Notice notice_;
    QProgressBar* spinner_ = nullptr;
};

} // namespace lumivale
