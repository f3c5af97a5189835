#include "model/AppModel.h"

#include "model/Settings.h"

#include <algorithm>
#include <tuple>

namespace lumivale {

namespace {

QSet<QString> idsOf(const QList<Photo>& photos) {
    QSet<QString> ids;
    ids.reserve(photos.size());
    for (const Photo& photo : photos) ids.insert(photo.id);
    return ids;
}

qsizetype position(const QList<Photo>& photos, const std::optional<QString>& id) {
    if (!id) return -1;
    for (qsizetype i = 0; i < photos.size(); ++i)
        if (photos[i].id == *id) return i;
    return -1;
}

} // namespace

void AppModel::pruneSelection() {
    const QList<Photo> visible = visiblePhotos();
    const QSet<QString> visibleIDs = idsOf(visible);
    setSelection(QSet<QString>(selection_).intersect(visibleIDs));
    if (selectedID_ && visibleIDs.contains(*selectedID_)) return;

    const qsizetype k = std::max<qsizetype>(0, indexOf(selectedID_.value_or(QString())));
    // The visible list keeps the order of photos_, so one walk finds the first visible photo at k or later.
    std::optional<QString> focus;
    qsizetype v = 0;
    for (qsizetype i = 0; i < photos_.size() && v < visible.size(); ++i) {
        if (std::as_const(photos_)[i].id != visible[v].id) continue;
        if (i >= k) {
            focus = visible[v].id;
            break;
        }
        ++v;
    }
    if (!focus && !visible.isEmpty()) focus = visible.last().id;
    setSelection(focus ? QSet<QString>{*focus} : QSet<QString>());
    setSelectedID(focus);
}

void AppModel::select(const Photo& photo, Qt::KeyboardModifiers modifiers) {
    const QString& id = photo.id;
    if (modifiers & Qt::ControlModifier) {
        if (selection_.contains(id) && selection_.size() > 1) {
            QSet<QString> selection = selection_;
            selection.remove(id);
            setSelection(selection);
            if (selectedID_ == id) {
                std::optional<QString> focus;
                for (const QList<Photo> shown = visiblePhotos(); const Photo& visible : shown) {
                    if (selection_.contains(visible.id)) {
                        focus = visible.id;
                        break;
                    }
                }
                setSelectedID(focus);
            }
        } else {
            setSelection(QSet<QString>(selection_) << id);
            setSelectedID(id);
        }
        return;
    }
    if ((modifiers & Qt::ShiftModifier) && selectedID_) {
        const QList<Photo> visible = visiblePhotos();
        const qsizetype i = position(visible, selectedID_), j = position(visible, id);
        if (i < 0 || j < 0) return;
        QSet<QString> range;
        for (qsizetype n = std::min(i, j); n <= std::max(i, j); ++n) range.insert(visible[n].id);
        setSelection(range);
        return;
    }
    setSelection({id});
    setSelectedID(id);
}

void AppModel::selectAll() {
    const QList<Photo> visible = visiblePhotos();
    const QSet<QString> ids = idsOf(visible);
    setSelection(ids);
    if (selectedID_ && ids.contains(*selectedID_)) return;
    setSelectedID(visible.isEmpty() ? std::nullopt : std::optional<QString>(visible.first().id));
}

void AppModel::compareSelected() {
    const QList<Photo> visible = visiblePhotos();
    QStringList ids;
    for (const Photo& photo : visible)
        if (selection_.contains(photo.id)) ids.append(photo.id);
    if (ids.size() < 2) {
        ids.clear();
        const qsizetype i = position(visible, selectedID_);
        if (i >= 0) {
            ids.append(visible[i].id);
            if (i + 1 < visible.size()) ids.append(visible[i + 1].id);
        }
    }
    if (ids.size() < 2) return;
    ids = ids.mid(0, 4);
    setCompareIDs(ids);
    if (!selectedID_ || !ids.contains(*selectedID_)) setSelectedID(ids.first());
    setMode(Mode::compare);
}

void AppModel::openInEditor(const Photo& photo) {
    setSelection({photo.id});
    setSelectedID(photo.id);
    setMode(Mode::edit);
}

QList<Photo> AppModel::targetPhotos() const {
    if (targetCache_) return *targetCache_;
    QList<Photo> targets;
    if (mode_ == Mode::library) {
        if (!selection_.isEmpty()) {
            const QList<Photo>& visible = visibleCache().visible;
            std::vector<qsizetype> picked;
            for (qsizetype i = 0; i < visible.size(); ++i)
                if (selection_.contains(visible[i].id)) picked.push_back(i);
            // Every visible photo selected (Select All): the visible list itself, shared, not copied.
            if (qsizetype(picked.size()) == visible.size()) {
                targets = visible;
            } else {
                targets.reserve(qsizetype(picked.size()));
                for (qsizetype i : picked) targets.append(visible[i]);
            }
        }
    } else if (auto photo = selectedPhoto()) {
        targets = {*photo};
    }
    targetCache_ = targets;
    return targets;
}

std::optional<Photo> AppModel::selectedPhoto() const {
    const qsizetype i = selectedID_ ? indexOf(*selectedID_) : -1;
    if (i < 0) return std::nullopt;
    return photos_[i];
}

void AppModel::setMark(const std::function<void(Photo&)>& change) {
    const QSet<QString> targets = idsOf(targetPhotos());
    if (targets.isEmpty()) return;
    const ChangedPhotos changed = changePhotos(targets, [&](Photo& photo) {
        const auto before = std::tie(photo.rating, photo.flag, photo.colorLabel);
        const auto kept = std::make_tuple(photo.rating, photo.flag, photo.colorLabel);
        change(photo);
        return before != kept;
    });
    if (!changed.isEmpty())
        writeCatalog([changed](Catalog& catalog) { catalog.saveMarks(changed.photos()); },
                     QStringLiteral("That couldn't be saved: "));
    if (!filter_.isDefault() || hideRejected_) pruneSelection();
    if (mode_ == Mode::edit && !selectedID_) setMode(Mode::library);
}

void AppModel::setRating(qint64 stars) {
    const qint64 rating = std::clamp<qint64>(stars, 0, 5);
    setMark([rating](Photo& photo) { photo.rating = rating; });
}

void AppModel::setFlag(qint64 flag) {
    const qint64 value = std::clamp<qint64>(flag, -1, 1);
    setMark([value](Photo& photo) { photo.flag = value; });
}

void AppModel::setColorLabel(const std::optional<QString>& label) {
    setMark([&label](Photo& photo) { photo.colorLabel = label; });
}

void AppModel::setRatingAndAdvance(qint64 stars) {
    setRating(stars);
    advance();
}

void AppModel::setFlagAndAdvance(qint64 flag) {
    const std::optional<QString> focused = selectedID_;
    setFlag(flag);
    if (selectedID_ != focused) return; // the photo left the grid and the focus has moved on already
    advance();
}

void AppModel::advance() {
    if (mode_ != Mode::edit || !settings_->boolValue(QStringLiteral("autoAdvance")).value_or(false)) return;
    const QList<Photo> visible = visiblePhotos();
    if (visible.isEmpty()) return;
    const qsizetype i = std::max<qsizetype>(0, position(visible, selectedID_));
    const QString next = visible[std::min(i + 1, visible.size() - 1)].id;
    setSelection({next});
    setSelectedID(next);
}

QString AppModel::deletionLabel() const {
    const QList<Photo> targets = targetPhotos();
    if (targets.size() == 1) return QStringLiteral("\u201C") + targets.first().fileName + QStringLiteral("\u201D");
    return QString::number(targets.size()) + QStringLiteral(" photos");
}

} // namespace lumivale
