#pragma once

#include "catalog/Photo.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <deque>
#include <optional>

namespace lumivale {

class AppModel;

// Loads the thumbnails of the grid's cells on screen and a few about to come, from the model (which
// decodes on its own pools and keeps the memory cache). Each cell's load is keyed by "id-version", the
// version being the model's thumbVersion of the photo (0 when it has none), so a re-rendered photo loads
// again and no other does. At most a few loads are out at a time; one whose cell scrolled away before its
// turn is never asked for. A cell keeps its last image until a newer one arrives.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailLoader(AppModel& model, QObject* parent = nullptr);

    static QString key(const QString& id, qint64 version);
    QString key(const QString& id) const;

    // The cells wanted now, the ones on screen first, then the prefetch. Loads what they lack and forgets
    // the images of cells no longer wanted.
    void setWanted(const QList<Photo>& photos);
    // The image a cell shows, or null when it has none (not loaded yet, or the model had none).
    const QImage* image(const QString& id) const;
    // Whether the cell's load came back without a picture (the file gave none); false while it runs.
    bool failed(const QString& id) const;
    // The same, scaled once to size (device pixels) in the painter's own format, so a frame only copies it.
    const QImage* scaled(const QString& id, const QSize& size);

    // How many loads were asked of the model since the loader was made.
    qint64 requestsMade() const { return requestsMade_; }
    int inFlight() const { return int(inFlight_.size()); }

Q_SIGNALS:
    // A load came back for this cell: repaint it.
    void loaded(const QString& id);

private:
    struct Shown {
        QString key;   // the key of the load that gave image (or is giving it)
        QImage image;  // null while none came back yet, or the model had none
        QImage scaled; // image at the size last painted
    };

    void versionsChanged();
    void pump();
    void start(const Photo& photo, const QString& key);
    void finish(const QString& id, const QString& key, std::optional<QImage> image);

    AppModel& model_;
    QList<Photo> wanted_;          // in priority order
    QHash<QString, qsizetype> wantedIndex_; // id to its place in wanted_
    QHash<QString, Shown> shown_;  // wanted cells only
    QHash<QString, QString> inFlight_; // id to the key asked
    std::deque<QString> queue_;    // ids waiting for their turn, in priority order
    qint64 requestsMade_ = 0;
    int maxInFlight_ = 8;
};

} // namespace lumivale
