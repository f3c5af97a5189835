/*
 * Keeps track of which photos are selected and which one has the focus, and applies marks to them.
 * selection_ holds ids and selectedID_ the focus, while the visible and target lists hold
 * positions in photos_ in rising order, which the binary searches depend on. Marks go through
 * setMark, which changes the targets, writes what really changed and prunes the selection if a
 * filter may now hide some photos. Code that changes photos must copy the target positions first,
 * because the change drops their cache.
 */
#include "model/AppModel.h"

#include "model/Settings.h"

#include <algorithm>
#include <tuple>

namespace lumivale {

void AppModel::pruneSelection() {
    const std::vector<qsizetype>& visible = visiblePositions();
    // A photo counts as shown if it is in photos_ and its position is among the visible ones.
    const auto shown = [&](const QString& id) {
        const qsizetype at = indexOf(id);
        return at >= 0 && std::binary_search(visible.begin(), visible.end(), at);
    };
    QSet<QString> kept;
    for (const QString& id : selection_)
        if (shown(id)) kept.insert(id);
    if (kept.size() != selection_.size()) setSelection(kept);
    if (selectedID_ && shown(*selectedID_)) return;

    // The visible list keeps the order of photos_: the first visible photo at the focus's place or later.
    const qsizetype k = std::max<qsizetype>(0, indexOf(selectedID_.value_or(QString())));
    std::optional<QString> focus;
    const auto next = std::lower_bound(visible.begin(), visible.end(), k);
    if (next != visible.end()) focus = std::as_const(photos_)[*next].id;
    else if (!visible.empty()) focus = std::as_const(photos_)[visible.back()].id;
    // When the focus had to move, the new one becomes the whole selection, replacing even selected
    // photos that are still visible.
    setSelection(focus ? QSet<QString>{*focus} : QSet<QString>());
    setSelectedID(focus);
}

// Control adds or removes one photo and is tested before Shift. Shift selects the rows between
// focus and click and leaves the focus as the anchor: from row 5 to row 2 it selects 2 to 5, and a
// next Shift click starts from 5 again. Shift without a focus acts like a plain click.
void AppModel::select(const Photo& photo, Qt::KeyboardModifiers modifiers) {
    const QString& id = photo.id;
    if (modifiers & Qt::ControlModifier) {
        // The last selected photo can't be removed: it takes the other branch, which keeps it
        // selected and gives it the focus.
        if (selection_.contains(id) && selection_.size() > 1) {
            QSet<QString> selection = selection_;
            selection.remove(id);
            setSelection(selection);
            if (selectedID_ == id) {
                std::optional<QString> focus;
                // The focus was on the removed photo, so it passes to the first visible one that
                // is still selected.
                for (qsizetype at : visiblePositions()) {
                    if (selection_.contains(std::as_const(photos_)[at].id)) {
                        focus = std::as_const(photos_)[at].id;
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
        const qsizetype i = visibleRow(*selectedID_), j = visibleRow(id);
        // A hidden end has no row, so there is no range to build.
        if (i < 0 || j < 0) return;
        QSet<QString> range;
        for (qsizetype n = std::min(i, j); n <= std::max(i, j); ++n) range.insert(visibleAt(n).id);
        setSelection(range);
        return;
    }
    setSelection({id});
    setSelectedID(id);
}

void AppModel::selectAll() {
    const std::vector<qsizetype>& visible = visiblePositions();
    QSet<QString> ids;
    ids.reserve(qsizetype(visible.size()));
    for (qsizetype i : visible) ids.insert(std::as_const(photos_)[i].id);
    const std::optional<QString> first =
        visible.empty() ? std::nullopt : std::optional<QString>(std::as_const(photos_)[visible.front()].id);
    setSelection(ids);
    // A focus inside the new selection stays where it is; otherwise it goes to the first visible
    // photo, or to none.
    if (selectedID_ && ids.contains(*selectedID_)) return;
    setSelectedID(first);
}

// Compares the visible selected photos in list order, at most four. With fewer than two, the
// focused photo and the next visible one are taken instead; if the focus is on the last row there
// is no pair and nothing happens.
void AppModel::compareSelected() {
    QStringList ids;
    for (qsizetype at : visiblePositions())
        if (selection_.contains(std::as_const(photos_)[at].id)) ids.append(std::as_const(photos_)[at].id);
    if (ids.size() < 2) {
        ids.clear();
        const qsizetype i = selectedID_ ? visibleRow(*selectedID_) : -1;
        if (i >= 0) {
            ids.append(visibleAt(i).id);
            if (i + 1 < visibleCount()) ids.append(visibleAt(i + 1).id);
        }
    }
    if (ids.size() < 2) return;
    ids = ids.mid(0, 4);
    setCompareIDs(ids);
    // The focus must be among the compared photos: with the fifth selected one focused, it moves
    // to the first.
    if (!selectedID_ || !ids.contains(*selectedID_)) setSelectedID(ids.first());
    setMode(Mode::compare);
}

void AppModel::openInEditor(const Photo& photo) {
    setSelection({photo.id});
    setSelectedID(photo.id);
    setMode(Mode::edit);
}

QList<Photo> AppModel::targetPhotos() const { return photosAt(targetPositions()); }

// Gives the positions that marks and removals act on: the visible selected photos in library mode,
// just the focused photo in other modes. The result is cached and handed out by reference, so it
// holds only until the cache is dropped.
const std::vector<qsizetype>& AppModel::targetPositions() const {
    if (targetCache_) return *targetCache_;
    std::vector<qsizetype> targets;
    if (mode_ == Mode::library) {
        const std::vector<qsizetype>& visible = visibleCache().visible;
        // With 100 photos shown, 24 selected give 96 and are looked up one by one; 25 give 100 and
        // the visible list is walked.
        if (selection_.size() * 4 < qsizetype(visible.size())) {
            // A few selected among many shown: each looked up, rather than every shown photo.
            for (const QString& id : selection_) {
                const qsizetype at = indexOf(id);
                if (at >= 0 && std::binary_search(visible.begin(), visible.end(), at)) targets.push_back(at);
            }
            // A QSet has no order, while callers such as removeFromCollection need rising
            // positions, which the walk below yields by itself.
            std::sort(targets.begin(), targets.end());
        } else {
            for (qsizetype i : visible)
                if (selection_.contains(photos_[i].id)) targets.push_back(i);
        }
    } else if (const qsizetype at = selectedID_ ? indexOf(*selectedID_) : -1; at >= 0) {
        targets.push_back(at);
    }
    targetCache_ = std::move(targets);
    return *targetCache_;
}

// Returns a copy, and finds the focused photo even if the filter hides it.
std::optional<Photo> AppModel::selectedPhoto() const {
    const qsizetype i = selectedID_ ? indexOf(*selectedID_) : -1;
    if (i < 0) return std::nullopt;
    return photos_[i];
}

void AppModel::setMark(const std::function<void(Photo&)>& change) {
    // A copy: the change below drops the cached targets.
    const std::vector<qsizetype> targets = targetPositions();
    if (targets.empty()) return;
    const ChangedPhotos changed = changePhotosAt(targets, [&](Photo& photo) {
        // std::tie holds references and make_tuple holds copies, so after the change "before"
        // shows the new marks and "kept" the old ones. Setting a rating of 3 on a photo that has 3
        // counts as no change.
        const auto before = std::tie(photo.rating, photo.flag, photo.colorLabel);
        const auto kept = std::make_tuple(photo.rating, photo.flag, photo.colorLabel);
        change(photo);
        return before != kept;
    });
    if (!changed.isEmpty())
        writeCatalog([changed](Catalog& catalog) { catalog.saveMarks(changed.photos()); },
                     QStringLiteral("That couldn't be saved: "));
    // A new mark can take a photo out of the filter, so selection and focus are brought back to
    // visible photos. If that leaves no focus, edit mode has nothing to show and is left.
    if (!filter_.isDefault() || hideRejected_) pruneSelection();
    if (mode_ == Mode::edit && !selectedID_) setMode(Mode::library);
}

void AppModel::setRating(qint64 stars) {
    // Out of range values are pulled in: 7 becomes 5 and -1 becomes 0.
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
    // Kept from before the change, because setFlag may prune the selection and move the focus
    // itself.
    const std::optional<QString> focused = selectedID_;
    setFlag(flag);
    if (selectedID_ != focused) return; // the photo left the grid and the focus has moved on already
    advance();
}

// Works only in edit mode with the setting on; a setting that was never stored counts as off. With
// 10 visible photos, row 4 leads to row 5, and row 9 stays at 9.
void AppModel::advance() {
    if (mode_ != Mode::edit || !settings_->boolValue(QStringLiteral("autoAdvance")).value_or(false)) return;
    if (visibleCount() == 0) return;
    const qsizetype i = std::max<qsizetype>(0, selectedID_ ? visibleRow(*selectedID_) : -1);
    const QString next = visibleAt(std::min(i + 1, visibleCount() - 1)).id;
    setSelection({next});
    setSelectedID(next);
}

QString AppModel::deletionLabel() const {
    const std::vector<qsizetype>& targets = targetPositions();
    if (targets.size() == 1) return QStringLiteral("\u201C") + photos_[targets.front()].fileName + QStringLiteral("\u201D");
    return QString::number(qsizetype(targets.size())) + QStringLiteral(" photos");
}

} // namespace lumivale
