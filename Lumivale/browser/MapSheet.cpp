/*
 * Groups the visible photos by rounded position and shows the groups as pins on an offline map, or
 * an empty page when there are none. A change in the model runs refresh, which regroups the
 * photos, updates the count and replaces the pins only if the places differ. A clicked pin comes
 * back as a place id, is looked up in places_ and goes through openPlace to the model, after which
 * the dialog closes. build has to run before refresh, which uses its widgets.
 */
#include "browser/MapSheet.h"

#include "browser/OfflineMapView.h"
#include "controls/Icons.h"
#include "controls/Theme.h"
#include "model/AppModel.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace lumivale {

namespace {

// "%.3f" without the C library's locale: std::to_chars always writes a full stop.
QString threeDecimals(double value) {
    // to_chars writes no terminating zero, so the length comes from result.ptr. placeKey passes
    // nothing beyond ±180, so the longest text is eight characters, as in "-180.000".
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Plain text keeps Qt from reading markup into the string. The label has no parent until a layout
// takes it in.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour = Theme::text()) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    Theme::setTextColour(label, colour);
    return label;
}

} // namespace

std::optional<QString> MapSheet::placeKey(const std::optional<double>& latitude, const std::optional<double>& longitude) {
    if (!latitude || !longitude) return std::nullopt;
    // A position off the globe is a broken file, not a place.
    if (!std::isfinite(*latitude) || !std::isfinite(*longitude)) return std::nullopt;
    // The limits themselves are allowed: the poles and longitude ±180 count as places, though 180
    // and -180 get different keys.
    if (std::abs(*latitude) > 90 || std::abs(*longitude) > 180) return std::nullopt;
    // 48.8566, 2.3522 becomes "48.857,2.352", so photos within about a hundred metres can share a
    // pin. Close positions on either side of a rounding step still get two, as do "-0.000" and
    // "0.000".
    return threeDecimals(*latitude) + QLatin1Char(',') + threeDecimals(*longitude);
}

// One pass over the photos: the first with a new key creates the place, and later ones only add
// their id. Photos without a usable position are left out.
QList<MapSheet::Place> MapSheet::places(const QList<Photo>& photos) {
    QList<Place> list;
    // Maps a key to an index in list, not to a pointer, because appending may move the elements.
    QHash<QString, qsizetype> byKey;
    for (const Photo& photo : photos) {
        const std::optional<QString> key = placeKey(photo.latitude, photo.longitude);
        if (!key) continue;
        auto found = byKey.constFind(*key);
        if (found == byKey.constEnd()) {
            found = byKey.insert(*key, list.size());
            list.append(Place{*key, *photo.latitude, *photo.longitude, {}});
        }
        list[*found].photoIDs.append(photo.id);
    }
    // Sorting comes last because it makes the indexes in byKey invalid.
    sortPlaces(list);
    return list;
}

// This is text order, not numeric: "10.000" sorts before "9.000". places yields one entry per key,
// so the result is fully determined and refresh can compare two lists directly.
void MapSheet::sortPlaces(QList<Place>& places) {
    // QString's operator< compares UTF-16 code units, which for these ASCII keys is code-point order.
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) { return a.id < b.id; });
}

// The singular form says "1 of 1", which relies on located not exceeding visible; refresh counts a
// photo at most once.
QString MapSheet::locatedText(qsizetype located, qsizetype visible) {
    if (located <= 0) return {};
    if (visible == 1) return tr("1 of 1 photo has a location");
    return tr("%1 of %2 photos have a location").arg(located).arg(visible);
}

QString MapSheet::pinHelp(qsizetype count) {
    if (count == 1) return tr("Show the photo taken here");
    return tr("Show the %1 photos taken here").arg(count);
}

MapSheet::MapSheet(AppModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(tr("Map"));
    setFixedSize(760, 560);
    build();
    // Connected after build, since refresh writes to the label, the map and the stack created
    // there.
    connect(&model_, &AppModel::visiblePhotosChanged, this, &MapSheet::refresh);
    connect(&model_, &AppModel::photosChanged, this, &MapSheet::refresh);
    refresh();
}

void MapSheet::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(textLabel(tr("Map"), Theme::titleFont()), 0, Qt::AlignVCenter);
    count_ = textLabel({}, Theme::calloutFont(), Theme::secondaryText());
    header->addWidget(count_, 0, Qt::AlignVCenter);
    header->addStretch();
    auto* done = new QPushButton(tr("Done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    body_ = new QStackedWidget;
    mapArea_ = new QWidget;
    auto* mapLayout = new QVBoxLayout(mapArea_);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(12);
    map_ = new OfflineMapView;
    // An id that is no longer in places_ matches nothing, and the click then has no effect.
    connect(map_, &OfflineMapView::pinClicked, this, [this](const QString& id) {
        // A copy: showing the place changes the visible list, which rebuilds places_.
        for (const Place& place : std::as_const(places_))
            if (place.id == id) return openPlace(Place(place));
    });
    mapLayout->addWidget(map_, 1);
    mapLayout->addWidget(textLabel(tr("Click a pin to see the photos taken there."), Theme::captionFont(),
                                   Theme::secondaryText()));
    // The first page added is the one a QStackedWidget shows, so the map is up until refresh
    // chooses.
    body_->addWidget(mapArea_);

    emptyState_ = new QWidget;
    auto* empty = new QVBoxLayout(emptyState_);
    empty->setSpacing(8);
    empty->addStretch();
    auto* symbol = new QLabel;
    symbol->setPixmap(Icons::symbol(QStringLiteral("mappin.slash"), Theme::secondaryText()).pixmap(40, 40));
    symbol->setAlignment(Qt::AlignCenter);
    empty->addWidget(symbol);
    QLabel* headline = textLabel(tr("None of these photos say where they were taken."), Theme::headlineFont());
    headline->setAlignment(Qt::AlignCenter);
    empty->addWidget(headline);
    QLabel* note = textLabel(tr("Phones record a location; most cameras don't unless paired with one."),
                             Theme::calloutFont(), Theme::secondaryText());
    note->setAlignment(Qt::AlignCenter);
    empty->addWidget(note);
    empty->addStretch();
    body_->addWidget(emptyState_);
    layout->addWidget(body_, 1);
}

// Recomputes everything from the model, so it can be called at any time once build has run.
void MapSheet::refresh() {
    const QList<Photo> visible = model_.visiblePhotos();
    QList<Place> now = places(visible);
    qsizetype located = 0;
    for (const Place& place : now) located += place.photoIDs.size();
    // Set before the early return: another visible photo without a location turns "3 of 10" into
    // "3 of 11" while the places stay the same.
    count_->setText(locatedText(located, visible.size()));
    // An empty list never returns here. On the first run both lists may be empty, and the empty
    // page must still be chosen below.
    if (now == places_ && !places_.isEmpty()) return;
    places_ = std::move(now);
    QList<OfflineMapView::Pin> pins;
    for (const Place& place : std::as_const(places_))
        pins.append({place.id, place.latitude, place.longitude, place.photoIDs.size(), pinHelp(place.photoIDs.size())});
    map_->setPins(pins);
    body_->setCurrentWidget(places_.isEmpty() ? emptyState_ : mapArea_);
}

// Asks the stack rather than the widget's visibility, so the answer also holds while the dialog is
// hidden.
bool MapSheet::showsEmptyState() const { return body_->currentWidget() == emptyState_; }

void MapSheet::openPlace(const Place& place) {
    const QStringList ids = place.photoIDs; // place may live in places_, which showing it rebuilds
    model_.showPlace(ids);
    accept();
}

} // namespace lumivale
