#pragma once

#include "browser/CullBadges.h"
#include "browser/MarkBadges.h"
#include "catalog/Photo.h"

#include <QRectF>
#include <QString>
#include <functional>
#include <QStringList>
#include <optional>

class QImage;
class QMenu;
class QMimeData;
class QPainter;
class QWidget;

namespace lumivale {

class AppModel;
class FileManager;

// One cell of the photo grid: the thumbnail letterboxed in a 3:2 box with its badges and selection border,
// the file name under it, and what the mouse does to one photo (its drag, its context menu, its tooltips).
// The cell keeps no state: the grid paints it from the model each time.
class GridCell {
public:
    // The private drag type; the same ids also travel as plain text, one per line.
    static inline const QString photoIDsMimeType = QStringLiteral("application/x-lumivale-photo-ids");

    // What the cell shows of the model, read once per paint.
    struct Look {
        bool selected = false;
        bool focused = false;
        bool offline = false;
        bool edited = false;
        bool unreadable = false;    // the file gave no picture
        bool rawUnreadable = false; // a RAW shown from the picture saved inside it
        MarkBadges::Content marks;
        QList<CullBadges::Badge> cull;
    };
    // noPicture: the thumbnail's load came back without one.
    static Look look(const AppModel& model, const Photo& photo, bool noPicture = false);

    // The selection border's colour: accent when selected and focused, accent at 0.6 when only selected,
    // none otherwise (a focused photo outside the selection has no border).
    static std::optional<QColor> borderColour(bool selected, bool focused);
    // The thumbnail box's grey behind the picture.
    static double backingWhite(bool selected) { return selected ? 0.24 : 0.16; }

    // Draws the cell in rect (box on top, caption below); boxHeight is the 3:2 box's height. thumbnail gives
    // the picture for a size in device pixels (null: none yet).
    static void paint(QPainter& painter, const Photo& photo, const Look& look, const QRectF& cell, double boxHeight,
                      const std::function<const QImage*(QSize devicePixels)>& thumbnail);
    // The picture's size within the box (fitted whole), for an image of the given size.
    static QSizeF fittedSize(const QSizeF& image, const QSizeF& box);
    // Where the thumbnail sits inside the box: fitted whole, centred.
    static QRectF fittedRect(const QSizeF& image, const QRectF& box);

    // The help text under a point of the cell, or empty; box is the cell's thumbnail box.
    static QString toolTipAt(const Photo& photo, const Look& look, const QRectF& cell, double boxHeight, QPointF at);
    // What the file mark says: the file gave no picture, or its RAW data couldn't be read; empty otherwise.
    static QString fileProblem(const Photo& photo, const Look& look);
    // The stack button's rectangle in this cell, when it has one.
    static std::optional<QRectF> stackButton(const Look& look, const QRectF& cell);

    // The ids a drag of this cell carries: the whole selection when the photo is in a selection of two or
    // more, else the photo alone.
    static QStringList dragPayload(const AppModel& model, const Photo& photo);
    static QMimeData* mimeData(const QStringList& ids);

    // The ids the context menu acts on: the target photos when the photo is selected, else the photo alone.
    static QStringList menuTargets(AppModel& model, const Photo& photo);
    // The cell's context menu, its targets fixed now. fileManager may be null (no "Show in Files").
    static QMenu* contextMenu(AppModel& model, const Photo& photo, FileManager* fileManager, QWidget* parent);
    // Makes the photo the selection when it is not part of it, for the items that act on "this photo".
    static void actOnPhoto(AppModel& model, const Photo& photo);
};

} // namespace lumivale
