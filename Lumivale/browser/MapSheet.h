#pragma once

#include "catalog/Photo.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <optional>

class QLabel;
class QStackedWidget;

namespace lumivale {

class AppModel;
class OfflineMapView;

// Where the visible photos were taken: one pin per place with its number of photos; a click on a pin
// shows those photos in the library. The places follow the visible list while the sheet is up.
class MapSheet : public QDialog {
    Q_OBJECT
public:
    // The photos at one rounded position, in visible order, pinned at the first one's exact position.
    struct Place {
        QString id;
        double latitude = 0;
        double longitude = 0;
        QStringList photoIDs;
        bool operator==(const Place&) const = default;
    };

    explicit MapSheet(AppModel& model, QWidget* parent = nullptr);

    // "48.857,2.352": each value rounded to three decimals with a full stop whatever the locale, a minus
    // sign kept on values that round to zero. None unless both are present, finite and on the globe.
    static std::optional<QString> placeKey(const std::optional<double>& latitude, const std::optional<double>& longitude);
    // The places of the photos, sorted by key.
    static QList<Place> places(const QList<Photo>& photos);
    // By key, in plain code-point order.
    static void sortPlaces(QList<Place>& places);
    // "37 of 120 photos have a location"; empty when none has one.
    static QString locatedText(qsizetype located, qsizetype visible);
    // "Show the photo taken here", "Show the 4 photos taken here".
    static QString pinHelp(qsizetype count);

    // Shows the place's photos in the library and closes the sheet.
    void openPlace(const Place& place);

    const QList<Place>& shownPlaces() const { return places_; }
    OfflineMapView* map() const { return map_; }
    bool showsEmptyState() const;

private:
    void build();
    void refresh();

    AppModel& model_;
    QList<Place> places_;
    QLabel* count_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* mapArea_ = nullptr;
    QWidget* emptyState_ = nullptr;
    OfflineMapView* map_ = nullptr;
};

} // namespace lumivale
