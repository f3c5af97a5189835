/*
 * Rewrites the keywords of chosen photos, ranks the keywords in use, and changes the focused
 * photo's recipe as a whole. Both ways of saving keywords end in one pass over list positions,
 * which changes the photos in memory, drops the cached ranking and then hands the changed photos
 * to the catalog. The recipe commands either pass a function to changeRecipe or build a recipe and
 * give it to setRecipe; resetting and turning the crop push their undo checkpoint first, because a
 * checkpoint records the recipe as it stands at that moment.
 */
#include "model/AppModel.h"

#include "model/SaveScheduler.h"
#include "recipe/CropShape.h"

#include <QLocale>

#include <algorithm>

namespace lumivale {

namespace {

// The piece without spaces and tabs at either end; line breaks stay.
QString trimmedOfBlanks(QStringView piece) {
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // A piece of blanks alone ends with start equal to end and gives an empty string.
    qsizetype start = 0, end = piece.size();
    while (start < end && blank(piece[start])) ++start;
    while (end > start && blank(piece[end - 1])) --end;
    return piece.mid(start, end - start).toString();
}

} // namespace

// ---- Keywords ------------------------------------------------------------------------------------------------

void AppModel::saveKeywords(const QString& text) {
    // A copy: the change drops the cached targets.
    saveKeywordsAt(std::vector<qsizetype>(targetPositions()), text);
}

void AppModel::saveKeywords(const QStringList& targets, const QString& text) {
    std::vector<qsizetype> positions;
    // The set drops repeated ids, and ids no longer in the list are skipped. A set has no fixed
    // order, so the positions are sorted afterwards.
    for (const QString& id : QSet<QString>(targets.begin(), targets.end()))
        if (const qsizetype at = indexOf(id); at >= 0) positions.push_back(at);
    std::sort(positions.begin(), positions.end());
    saveKeywordsAt(positions, text);
}

void AppModel::saveKeywordsAt(const std::vector<qsizetype>& positions, const QString& text) {
    QStringList pieces;
    for (QStringView piece : QStringView(text).split(u',', Qt::SkipEmptyParts)) {
        // Skipping empty parts catches ",," but not ", ,", hence the second test after trimming: "
        // sky , ,sea" becomes "sky, sea". Text without a keyword clears the field.
        const QString keyword = trimmedOfBlanks(piece);
        if (!keyword.isEmpty()) pieces.append(keyword);
    }
    const QString joined = pieces.join(QStringLiteral(", "));

    const ChangedPhotos changed = changePhotosAt(positions, [&](Photo& photo) {
        // False reports the photo as unchanged; when that holds for all of them, the ranking stays
        // cached and nothing is written.
        if (photo.keywords == joined) return false;
        photo.keywords = joined;
        return true;
    });
    if (changed.isEmpty()) return;
    keywordCounts_.reset();
    writeCatalog([changed](Catalog& catalog) { catalog.setKeywords(changed.photos()); },
                 QStringLiteral("That couldn't be saved: "));
}

const QStringList& AppModel::keywordCounts() const {
    // The ranking is kept until a keyword change resets it, so the returned reference must not be
    // held across one.
    if (keywordCounts_) return *keywordCounts_;
    QHash<QString, qint64> counts;
    for (const Photo& photo : photos_)
        for (const QString& keyword : photo.keywordList()) ++counts[keyword];
    struct Entry {
        QString keyword;
        QList<uint> scalars; // plain string order is by code point, not by UTF-16 unit
        qint64 count;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(counts.size()));
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        entries.push_back({it.key(), it.key().toUcs4(), it.value()});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.count != b.count) return a.count > b.count;
        // U+1F600 starts with the unit D83D and would sort before U+FF5E by UTF-16 unit; by code
        // point it comes after.
        return a.scalars < b.scalars;
    });
    QStringList keywords;
    keywords.reserve(qsizetype(entries.size()));
    for (const Entry& entry : entries) keywords.append(entry.keyword);
    keywordCounts_ = std::move(keywords);
    return *keywordCounts_;
}

// ---- Versions -------------------------------------------------------------------------------------------------

void AppModel::saveVersion() {
    if (relocating_ || !selectedPhoto()) return;
    EditRecipe changed = currentRecipe();
    const QString name = QStringLiteral("Version ") + QString::number(changed.snapshots.size() + 1) +
                         QStringLiteral(" \u00B7 ") +
                         QLocale::system().toString(saveScheduler_->now().time(), QLocale::ShortFormat);
    // Built before the list grows, so the version doesn't contain itself.
    Snapshot version(name, changed);
    changed.snapshots.push_back(std::move(version));
    setRecipe(changed, *selectedID_);
}

void AppModel::restoreVersion(const Snapshot& snapshot) {
    // Going back to the state the photo is already in is no step at all.
    changeRecipe([&snapshot](EditRecipe& recipe) {
        EditRecipe restored = snapshot.recipe;
        // The current version list is carried over, so versions saved after this one survive going
        // back to it.
        restored.snapshots = std::move(recipe.snapshots);
        recipe = std::move(restored);
    });
}

void AppModel::deleteVersion(const QString& id) {
    // An undo step of its own, so Undo brings back this version alone.
    changeRecipe([&id](EditRecipe& recipe) {
        // Matched by id, since names are numbered from the list's size and can repeat after a
        // deletion.
        std::erase_if(recipe.snapshots, [&](const Snapshot& version) { return version.id == id; });
    });
}

// ---- Recipe commands -------------------------------------------------------------------------------------------

void AppModel::replaceRecipe(const EditRecipe& replacement) {
    changeRecipe([&replacement](EditRecipe& recipe) {
        EditRecipe changed = replacement;
        changed.snapshots = std::move(recipe.snapshots);
        recipe = std::move(changed);
    });
}

void AppModel::resetAll() {
    if (relocating_ || !selectedID_) return;
    const QString id = *selectedID_;
    // The default recipe carries nothing over, the versions included; this checkpoint is what lets
    // Undo bring them back.
    pushUndo(id);
    setRecipe(EditRecipe(), id);
    if (mode_ == Mode::library) refreshThumbnail(id);
}

void AppModel::applyCropAspect() {
    if (relocating_ || mode_ != Mode::edit || !cropFrameAspect_ || !selectedID_) return;
    const QString id = *selectedID_;
    const Geometry geometry = recipe(id).geometry;
    const CropShape::Turned turned =
        CropShape::applyAspect(geometry.aspect, cropPhotoAspect_, geometry.crop.clamped(), *cropFrameAspect_);
    if (turned.key == geometry.aspect && turned.crop == geometry.crop) return; // a square stays as it is
    pushUndo(id);
    EditRecipe changed = recipe(id);
    changed.geometry.aspect = turned.key;
    setRecipe(changed, id);
    // Read again so that the crop is set on top of what the first call stored. One checkpoint
    // covers both calls, so a single Undo takes back aspect and crop together.
    changed = recipe(id);
    changed.geometry.crop = turned.crop;
    setRecipe(changed, id);
}

} // namespace lumivale
