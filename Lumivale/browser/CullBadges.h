#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace lumivale {

class AppModel;

// The row of small badges over a thumbnail that tells what the photo analysis found for it ("Best of
// set", "Similar", "Blink", "Soft"), or, for the leader of a stack while stacks are on, the button with the
// stack's size that opens or closes it. Reads the model's findings; never makes any of its own.
class CullBadges {
public:
    enum class Kind { stack, best, similar, blink, soft };
    struct Badge {
        Kind kind;
        QString text;     // the badge's words, or the stack's count
        qint64 count = 0; // the stack's size, the leader included
        bool open = false;
        bool operator==(const Badge&) const = default;
    };

    // The badges of the photo, in order: the stack button, else "Best of set", else "Similar"; then "Blink",
    // then "Soft". Empty when nothing was found.
    static QList<Badge> badges(const AppModel& model, const QString& id);
    static QColor colour(Kind kind);
    // The stack button's symbol and help text.
    static QString stackSymbol(bool open);
    static QString stackHelp(qint64 count, bool open);
    // What a finding's badge means, in the cull sheet's words.
    static QString help(Kind kind);
    // The help text of the badge or stack button under a point, for the row drawn at topLeft; empty when none.
    static QString helpAt(const QList<Badge>& badges, QPointF topLeft, QPointF at);

    // Draws the row with its top-left corner at topLeft; returns the stack button's rectangle when drawn.
    static std::optional<QRectF> paint(QPainter& painter, const QList<Badge>& badges, QPointF topLeft);
    // Where the stack button would be drawn, without drawing.
    static std::optional<QRectF> stackButtonRect(const QList<Badge>& badges, QPointF topLeft);
};

} // namespace lumivale
