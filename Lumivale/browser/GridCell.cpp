/*
 * Draws one photo's cell in the grid and works out which tooltip a point has and which photos a
 * drag or a menu acts on. look() gathers the model's state for the photo, and paint(),
 * stackButton() and toolTipAt() work from that and the cell's rectangle without asking the model
 * again. Drawing and tooltips take the badge rectangles from the same helpers, so a badge that is
 * moved there still answers where it is seen. The menu reads the selection as it is built, and its
 * actions call the model later.
 */
#include "browser/GridCell.h"

#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/AppModel.h"
#include "model/FileManager.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace lumivale {

namespace {

constexpr double inset = 5, radius = 4, borderWidth = 2.5, badgeMargin = 4, captionSpacing = 4;

double iconSide(const QFont& font) { return QFontMetricsF(font).height(); }

QRectF offlineBadge(const QRectF& box) {
    // The icon is as tall as a line of the font, with the margin on each side: a height of 14
    // gives a square of 22. drawSymbolBadge() takes the margin off again to place the icon.
    const double side = iconSide(Theme::captionFont()) + 2 * badgeMargin;
    return {box.right() - inset - side, box.top() + inset, side, side};
}

// Below the offline badge when both show.
QRectF fileBadge(const QRectF& box, bool offline) {
    QRectF frame = offlineBadge(box);
    // Both badges can show: look() keeps `unreadable` off for an offline photo, but not
    // `rawUnreadable`. A badge 22 high then moves down by 25.
    if (offline) frame.translate(0, frame.height() + 3);
    return frame;
}

QRectF editedBadge(const QRectF& box) {
    const double side = iconSide(Theme::badgeFont(10)) + 2 * badgeMargin;
    return {box.right() - inset - side, box.bottom() - inset - side, side, side};
}

void drawSymbolBadge(QPainter& painter, const QRectF& frame, const QString& symbol, const QColor& tint, double alpha) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(alpha * 255)));
    painter.drawRoundedRect(frame, radius, radius);
    Icons::draw(painter, symbol, tint, frame.adjusted(badgeMargin, badgeMargin, -badgeMargin, -badgeMargin));
}

struct Tag {
    QString text;
    bool filled;
};

QList<Tag> tags(const Photo& photo) {
    QList<Tag> list;
    // COPY has to come first, because toolTipAt() looks for it right after the name.
    if (photo.isVirtualCopy()) list.append({QStringLiteral("COPY"), true});
    if (photo.isRaw) list.append({QStringLiteral("RAW"), false});
    return list;
}

double tagWidth(const QString& text) { return QFontMetricsF(Theme::badgeFont(8)).horizontalAdvance(text) + 6; }

} // namespace

GridCell::Look GridCell::look(const AppModel& model, const Photo& photo, bool noPicture) {
    Look look;
    look.selected = model.selection().contains(photo.id);
    look.focused = model.selectedID() == photo.id;
    look.offline = model.offlineFolders().contains(photo.folder);
    look.edited = model.isEdited(photo);
    // Offline files give no picture either; the offline badge already says why.
    look.unreadable = noPicture && !look.offline;
    look.rawUnreadable = model.rawUnreadable().contains(photo.id);
    look.marks = MarkBadges::content(photo);
    look.cull = CullBadges::badges(model, photo.id);
    return look;
}

std::optional<QColor> GridCell::borderColour(bool selected, bool focused) {
    // A photo that is focused but not selected gets no border. Among the selected ones, the
    // focused photo has the full accent and the others a fainter one.
    if (!selected) return std::nullopt;
    QColor colour = Theme::accent();
    if (!focused) colour.setAlphaF(0.6f);
    return colour;
}

QRectF GridCell::fittedRect(const QSizeF& image, const QRectF& box) {
    // An empty size has no proportions to keep and gives an empty rectangle. Otherwise the picture
    // is scaled, up as well as down, and centred: 3000 by 2000 in a box of 150 by 150 becomes 150
    // by 100, placed 25 below the top.
    if (image.isEmpty() || box.isEmpty()) return {};
    const QSizeF fitted = image.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
            fitted.height()};
}

QSizeF GridCell::fittedSize(const QSizeF& image, const QSizeF& box) {
    if (image.isEmpty() || box.isEmpty()) return {};
    return image.scaled(box, Qt::KeepAspectRatio);
}

void GridCell::paint(QPainter& painter, const Photo& photo, const Look& look, const QRectF& cell, double boxHeight,
                     const std::function<const QImage*(QSize devicePixels)>& thumbnail) {
    const QRectF box(cell.left(), cell.top(), cell.width(), boxHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The picture and its backing, both with rounded corners; a rejected photo's are dimmed, its badges and
    // border are not. The picture is a texture of a rounded rectangle: clipping every cell to a path would
    // cost more than the rest of the frame.
    painter.save();
    painter.setOpacity(photo.flag == -1 ? 0.4 : 1.0);
    painter.setPen(Qt::NoPen);
    const double white = backingWhite(look.selected);
    painter.setBrush(QColor::fromRgbF(float(white), float(white), float(white)));
    painter.drawRoundedRect(box, radius, radius);
    if (thumbnail) {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The size is given in device pixels: a box 150 wide at a ratio of 2 asks for 300. A null
        // answer leaves just the backing.
        if (const QImage* image = thumbnail(QSize(int(box.width() * ratio), int(box.height() * ratio)))) {
            // The loader hands the picture at its device size in the box, so it is drawn 1:1.
            const QRectF target = fittedRect(image->size().toSizeF() / ratio, box);
            QBrush texture(*image);
            // A texture starts at the painter's origin, not at the shape it fills, so it is moved
            // to the picture's corner. The scale turns image pixels into the painter's units: 300
            // pixels at a ratio of 2 cover 150.
            QTransform place = QTransform::fromTranslate(target.left(), target.top());
            place.scale(1 / ratio, 1 / ratio);
            texture.setTransform(place);
            painter.setBrush(texture);
            painter.drawRoundedRect(target, radius, radius);
        }
    }
    painter.restore();

    MarkBadges::paint(painter, look.marks, QPointF(box.left() + inset, box.bottom() - inset));
    CullBadges::paint(painter, look.cull, QPointF(box.left() + inset, box.top() + inset));
    if (look.offline)
        drawSymbolBadge(painter, offlineBadge(box), QStringLiteral("externaldrive.badge.xmark"), Theme::orange(), 0.55);
    if (look.unreadable || look.rawUnreadable)
        drawSymbolBadge(painter, fileBadge(box, look.offline), QStringLiteral("exclamationmark.triangle"), Theme::orange(),
                        0.55);
    if (look.edited) drawSymbolBadge(painter, editedBadge(box), QStringLiteral("slider.horizontal.3"), Qt::white, 0.6);

    if (const auto border = borderColour(look.selected, look.focused)) {
        painter.setPen(QPen(*border, borderWidth));
        painter.setBrush(Qt::NoBrush);
        // A pen draws half its width on each side of the path. Moved in by 1.25, the line of 2.5
        // stays inside the box, and the radius shrinks by as much so that the outer edge keeps the
        // box's corners.
        const double half = borderWidth / 2;
        painter.drawRoundedRect(box.adjusted(half, half, -half, -half), radius - half, radius - half);
    }

    // Caption: the name shortened in the middle, then the COPY and RAW tags, centred under the box.
    const QFont font = Theme::captionFont();
    const QFontMetricsF metrics(font);
    const QList<Tag> tagList = tags(photo);
    double tagsWidth = 0;
    for (const Tag& tag : tagList) tagsWidth += captionSpacing + tagWidth(tag.text);
    // The tags keep their width and the name gets the rest. In a cell 150 wide with tags of 30 and
    // 24, the tags and their gaps take 62 and the name at most 88. If the tags alone are wider
    // than the cell, the room is 0 and not negative.
    const double nameRoom = std::max(0.0, cell.width() - tagsWidth);
    const QString name = metrics.elidedText(photo.fileName, Qt::ElideMiddle, nameRoom);
    const double nameWidth = metrics.horizontalAdvance(name);
    const QRectF caption(cell.left(), box.bottom() + 6, cell.width(), metrics.height());
    // Name and tags are centred as one line: a name of 60 with 62 of tags starts 14 from the left
    // of a cell 150 wide. toolTipAt() repeats this sum, so the two have to change together.
    double x = caption.center().x() - (nameWidth + tagsWidth) / 2;
    painter.setFont(font);
    painter.setPen(look.selected ? Theme::text() : Theme::secondaryText());
    painter.drawText(QRectF(x, caption.top(), nameWidth + 1, caption.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += nameWidth;
    painter.setFont(Theme::badgeFont(8));
    const double tagHeight = QFontMetricsF(Theme::badgeFont(8)).height() + 2;
    for (const Tag& tag : tagList) {
        x += captionSpacing;
        const QRectF frame(x, caption.center().y() - tagHeight / 2, tagWidth(tag.text), tagHeight);
        if (tag.filled) {
            QColor fill = Theme::accent();
            fill.setAlphaF(0.6f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(frame, 2, 2);
            painter.setPen(Theme::text());
        } else {
            painter.setPen(QPen(Theme::secondaryText(), 0.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), 2, 2);
            painter.setPen(Theme::secondaryText());
        }
        painter.drawText(frame, Qt::AlignCenter, tag.text);
        x += frame.width();
    }
    painter.restore();
}

std::optional<QRectF> GridCell::stackButton(const Look& look, const QRectF& cell) {
    // The same corner that paint() hands to the cull badges, so the button answers where it is
    // drawn.
    return CullBadges::stackButtonRect(look.cull, QPointF(cell.left() + inset, cell.top() + inset));
}

QString GridCell::toolTipAt(const Photo& photo, const Look& look, const QRectF& cell, double boxHeight, QPointF at) {
    const QRectF box(cell.left(), cell.top(), cell.width(), boxHeight);
    // The first hit wins. The badges below are tested only if the look shows them, so a spot where
    // one is missing doesn't answer for it.
    if (const QString cull = CullBadges::helpAt(look.cull, QPointF(cell.left() + inset, cell.top() + inset), at);
        !cull.isEmpty())
        return cull;
    if (look.offline && offlineBadge(box).contains(at)) return QStringLiteral("This photo's card or drive isn't connected");
    if ((look.unreadable || look.rawUnreadable) && fileBadge(box, look.offline).contains(at))
        return fileProblem(photo, look);
    if (look.edited && editedBadge(box).contains(at)) return QStringLiteral("Edited");
    if (photo.isVirtualCopy() && at.y() > box.bottom()) {
        // The COPY tag sits right after the name; the caption row is short, so its whole tag area answers.
        const QFontMetricsF metrics(Theme::captionFont());
        double tagsWidth = 0;
        for (const Tag& tag : tags(photo)) tagsWidth += captionSpacing + tagWidth(tag.text);
        const double nameWidth =
            metrics.horizontalAdvance(metrics.elidedText(photo.fileName, Qt::ElideMiddle, std::max(0.0, cell.width() - tagsWidth)));
        // The tag's left edge as paint() reaches it. In a cell from 0 to 150, with a name of 60
        // and 62 of tags, that is 75 - 61 + 60 + 4 = 78.
        const double left = cell.center().x() - (nameWidth + tagsWidth) / 2 + nameWidth + captionSpacing;
        if (at.x() >= left && at.x() <= left + tagWidth(QStringLiteral("COPY")))
            return QStringLiteral("A virtual copy: another edit of the same photo");
    }
    return {};
}

QString GridCell::fileProblem(const Photo& photo, const Look& look) {
    // A missing picture is reported first, because the RAW text says that a picture is being
    // shown.
    if (look.unreadable) return QStringLiteral("\u201C") + photo.fileName + QStringLiteral("\u201D couldn't be opened.");
    if (look.rawUnreadable)
        return QStringLiteral("The RAW data couldn't be read. This is the picture saved inside the file.");
    return {};
}

QStringList GridCell::dragPayload(const AppModel& model, const Photo& photo) {
    const QSet<QString>& selection = model.selection();
    // A photo outside the selection is dragged alone, whatever else is selected. When the whole
    // selection goes along, the IDs come in the set's order, which is arbitrary.
    if (selection.contains(photo.id) && selection.size() >= 2) return QStringList(selection.begin(), selection.end());
    return {photo.id};
}

QMimeData* GridCell::mimeData(const QStringList& ids) {
    auto* data = new QMimeData;
    const QByteArray text = ids.join(u'\n').toUtf8();
    data->setText(QString::fromUtf8(text));
    data->setData(photoIDsMimeType, text);
    return data;
}

QStringList GridCell::menuTargets(AppModel& model, const Photo& photo) {
    if (!model.selection().contains(photo.id)) return {photo.id};
    QStringList ids;
    for (const QList<Photo> targeted = model.targetPhotos(); const Photo& target : targeted) ids.append(target.id);
    return ids;
}

void GridCell::actOnPhoto(AppModel& model, const Photo& photo) {
    // Remove, copy and delete are called without naming a photo, so an unselected one is made the
    // selection first. A photo already selected leaves the selection as it is, with the others in
    // it.
    if (model.selection().contains(photo.id)) return;
    model.setSelection({photo.id});
    model.setSelectedID(photo.id);
}

QMenu* GridCell::contextMenu(AppModel& model, const Photo& photo, FileManager* fileManager, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // Taken once, as the menu is built: the collection actions carry this list with them even if
    // the selection changes before one is chosen.
    const QStringList targets = menuTargets(model, photo);
    AppModel* m = &model;

    QMenu* add = menu->addMenu(QStringLiteral("Add to Collection"));
    for (const PhotoCollection& collection : model.collections()) {
        // The menu is the context of the lambda, so the connection ends with it. The IDs are
        // captured by value, because these locals are gone by the time an action is chosen.
        add->addAction(collection.name, menu, [m, targets, id = collection.id] { m->addToCollection(targets, id); });
    }
    if (!model.collections().isEmpty()) add->addSeparator();
    add->addAction(QStringLiteral("New Collection…"), menu, [m, targets] { m->setPendingCollectionIDs(targets); });

    if (model.scope().isCollection()) {
        menu->addAction(QStringLiteral("Remove from This Collection"), menu, [m, photo] {
            actOnPhoto(*m, photo);
            m->removeFromCollection();
        });
    }
    menu->addAction(QStringLiteral("Make Virtual Copy"), menu, [m, photo] {
        actOnPhoto(*m, photo);
        m->makeVirtualCopy();
    });
    // Offered only when this photo is one of at least two selected, so merging can use the
    // selection without actOnPhoto().
    if (model.selection().contains(photo.id) && model.selection().size() >= 2) {
        QMenu* merge = menu->addMenu(QStringLiteral("Merge %1 Photos").arg(model.selection().size()));
        merge->addAction(QStringLiteral("To HDR (a bracket of exposures)"), menu, [m] { m->mergeSelection(false); });
        merge->addAction(QStringLiteral("To a Panorama (overlapping frames, in order)"), menu,
                         [m] { m->mergeSelection(true); });
    }
    if (photo.isVirtualCopy()) {
        menu->addAction(QStringLiteral("Delete Virtual Copy"), menu, [m, photo] {
            actOnPhoto(*m, photo);
            m->deleteVirtualCopy();
        });
    }
    menu->addAction(QStringLiteral("Delete…"), menu, [m, photo] {
        actOnPhoto(*m, photo);
        // Deletes nothing here; it only sets the model's flag for the confirmation.
        m->setConfirmDelete(true);
    });
    if (fileManager) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Show in Files"), menu,
                        [fileManager, path = photo.url()] { fileManager->revealFile(path); });
    }
    return menu;
}

} // namespace lumivale
