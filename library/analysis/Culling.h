#pragma once

#include "catalog/Photo.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace lumivale::Culling {

// The distance of two stored feature prints; none when either is absent or cannot be read.
using Distance = std::function<std::optional<double>(const std::optional<QByteArray>&, const std::optional<QByteArray>&)>;

constexpr double longestGap = 60;        // seconds: neighbours further apart are never look-alikes
constexpr double burstGap = 3;           // seconds: neighbours this close use the burst limit
constexpr double burstDistanceLimit = 1.0;
constexpr double distanceLimit = 0.55;
constexpr double leastSharpness = 0.0001;
constexpr double closedEyesPenalty = 1;
constexpr int fewestForSoftShots = 8;
constexpr double softFraction = 0.45;

std::optional<double> featureDistance(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b);

// Runs of analysed photos, in shot-time order (capture date, else modification time; then file name),
// in which each photo is close in time and look to the one before it; only runs of two or more.
QList<QList<Photo>> lookAlikeSets(const QList<Photo>& photos, const Distance& distance = featureDistance);

// Sharpness relative to the set's sharpest, plus face quality, less a penalty for closed eyes.
double score(const Photo& photo, const QList<Photo>& set);
// The highest scoring photo, the earliest on a tie; none for an empty set.
std::optional<Photo> bestShot(const QList<Photo>& set);
// Ids of analysed photos far below the median sharpness; none with fewer than 8 analysed photos.
QSet<QString> softShots(const QList<Photo>& photos);

} // namespace lumivale::Culling
