/*
 * Orders analysed photos by shot time, cuts them into runs wherever the next one comes too late or
 * looks too different, and ranks the members of a set. The caller may supply the distance;
 * featureDistance, which restores and compares two stored prints, is the default. score and
 * bestShot share one formula, so both rank alike. softShots ignores the sets and measures against
 * the median of the list it gets. Nothing is kept between calls.
 */
#include "analysis/Culling.h"

#include "vision/FeaturePrinter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::Culling {

std::optional<double> featureDistance(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b) {
    if (!a || !b) return std::nullopt;
    const auto first = FeaturePrinter::restore(*a);
    if (!first) return std::nullopt;
    const auto second = FeaturePrinter::restore(*b);
    if (!second) return std::nullopt;
    return FeaturePrinter::distance(*first, *second);
}

QList<QList<Photo>> lookAlikeSets(const QList<Photo>& photos, const Distance& distance) {
    // Points into photos, so sorting moves only indices; times and order refer to positions in
    // this vector.
    std::vector<const Photo*> analysed;
    analysed.reserve(std::size_t(photos.size()));
    for (const Photo& photo : photos)
        if (photo.analyzed) analysed.push_back(&photo);
    std::vector<qint64> times(analysed.size());
    // Shot times once, in milliseconds, rather than at every comparison of the sort.
    std::vector<std::size_t> order(analysed.size());
    for (std::size_t i = 0; i < analysed.size(); ++i) {
        times[i] = analysed[i]->date().toMSecsSinceEpoch();
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (times[a] != times[b]) return times[a] < times[b];
        return analysed[a]->fileName < analysed[b]->fileName;
    });

    QList<QList<Photo>> sets;
    std::vector<std::size_t> run;
    // Ends the current run: two or more photos become a set, a single one is dropped.
    auto close = [&] {
        if (run.size() >= 2) {
            QList<Photo> set;
            set.reserve(qsizetype(run.size()));
            for (std::size_t i : run) set.append(*analysed[i]);
            sets.append(std::move(set));
        }
        run.clear();
    };
    for (std::size_t i : order) {
        if (!run.empty()) {
            // Only the previous photo counts, so a set can span more than longestGap: shots at 0,
            // 50 and 100 seconds may all join.
            const std::size_t last = run.back();
            const double gap = std::abs(double(times[i] - times[last])) / 1000.0;
            bool joins = false;
            if (gap <= longestGap) {
                const auto d = distance(analysed[last]->featurePrint, analysed[i]->featurePrint);
                // A missing distance breaks the run. A distance of 0.8 joins at a gap of 2 seconds
                // (limit 1.0) but not at 10 (limit 0.55).
                joins = d && *d < (gap <= burstGap ? burstDistanceLimit : distanceLimit);
            }
            if (!joins) close();
        }
        run.push_back(i);
    }
    // The last run has no later photo to end it.
    close();
    return sets;
}

namespace {

double sharpestOf(const QList<Photo>& set) {
    double top = leastSharpness;
    if (!set.isEmpty()) {
        top = set.first().sharpness;
        for (const Photo& p : set) top = std::max(top, p.sharpness);
    }
    return top;
}

double scoreAgainst(const Photo& photo, double top) {
    // The floor prevents dividing by zero when all sharpness is 0. Sharpness 0.5 against 1.0, face
    // quality 0.8 and closed eyes give 0.5 + 0.8 - 1 = 0.3.
    double value = photo.sharpness / std::max(top, leastSharpness);
    if (photo.faceQuality) value += *photo.faceQuality;
    if (photo.eyesClosed) value -= closedEyesPenalty;
    return value;
}

} // namespace

double score(const Photo& photo, const QList<Photo>& set) { return scoreAgainst(photo, sharpestOf(set)); }

std::optional<Photo> bestShot(const QList<Photo>& set) {
    if (set.isEmpty()) return std::nullopt;
    // The set's sharpest once, not once per member: a long burst is one large set.
    const double top = sharpestOf(set);
    qsizetype best = 0;
    double bestScore = scoreAgainst(set.first(), top);
    for (qsizetype i = 1; i < set.size(); ++i) {
        const double s = scoreAgainst(set[i], top);
        if (s > bestScore) {
            best = i;
            bestScore = s;
        }
    }
    return set[best];
}

QSet<QString> softShots(const QList<Photo>& photos) {
    std::vector<double> values;
    for (const Photo& photo : photos)
        if (photo.analyzed) values.push_back(photo.sharpness);
    if (values.size() < std::size_t(fewestForSoftShots)) return {};
    std::sort(values.begin(), values.end());
    // An even count takes the upper middle value: the fifth smallest of 8. A median of 0.2 gives a
    // limit of 0.09.
    const double limit = softFraction * values[values.size() / 2];
    QSet<QString> soft;
    for (const Photo& photo : photos)
        if (photo.analyzed && photo.sharpness < limit) soft.insert(photo.id);
    return soft;
}

} // namespace lumivale::Culling
