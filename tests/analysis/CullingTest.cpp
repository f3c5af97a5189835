#include "analysis/Culling.h"

#include "catalog/CatalogTestSupport.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// A print is a position on a line; two prints lie as far apart as their positions. "x" reads as nothing.
std::optional<double> lineDistance(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b) {
    if (!a || !b) return std::nullopt;
    bool okA = false, okB = false;
    const double x = a->toDouble(&okA), y = b->toDouble(&okB);
    if (!okA || !okB) return std::nullopt;
    return std::abs(x - y);
}

Photo shot(const QString& name, double seconds, std::optional<QByteArray> print) {
    Photo p = makePhoto("/p/" + name, utc(2024, 1, 1, 10).addMSecs(qint64(seconds * 1000)));
    p.analyzed = true;
    p.featurePrint = std::move(print);
    return p;
}

QList<QStringList> names(const QList<QList<Photo>>& sets) {
    QList<QStringList> list;
    for (const auto& set : sets) {
        QStringList n;
        for (const Photo& p : set) n.append(p.fileName);
        list.append(n);
    }
    return list;
}

} // namespace

TEST(Culling, LookAlikeSetsFollowTheGapAndDistanceLimits) {
    struct Case {
        const char* name;
        double gap;
        double distance;
        bool joined;
    };
    const Case cases[] = {
        {"60 s apart, close", 60, 0.5, true},
        {"61 s apart, identical", 61, 0, false},
        {"3 s apart, burst limit", 3, 0.9, true},
        {"3.5 s apart, beyond the burst", 3.5, 0.9, false},
        {"3.5 s apart, at the limit", 3.5, 0.55, false},
        {"2 s apart, at the burst limit", 2, 1.0, false},
        {"same time", 0, 0.99, true},
    };
    for (const Case& c : cases) {
        const QList<Photo> photos{shot("a.jpg", 0, "0"), shot("b.jpg", c.gap, QByteArray::number(c.distance))};
        const auto sets = Culling::lookAlikeSets(photos, lineDistance);
        EXPECT_EQ(sets.size(), c.joined ? 1 : 0) << c.name;
    }
}

TEST(Culling, RunsChainOrderAndSplit) {
    // A chain of neighbours 50 s apart spans 100 s.
    EXPECT_EQ(names(Culling::lookAlikeSets({shot("a", 0, "0"), shot("b", 50, "0.3"), shot("c", 100, "0.6")}, lineDistance)),
              (QList<QStringList>{{"a", "b", "c"}}));

    // A photo without a print, or with an unreadable one, splits the run it falls into.
    for (const std::optional<QByteArray>& broken : {std::optional<QByteArray>(), std::optional<QByteArray>("x")})
        EXPECT_EQ(names(Culling::lookAlikeSets(
                      {shot("a", 0, "0"), shot("b", 1, "0"), shot("c", 2, broken), shot("d", 3, "0"), shot("e", 4, "0")},
                      lineDistance)),
                  (QList<QStringList>{{"a", "b"}, {"d", "e"}}));

    // Unanalysed photos are ignored whatever they hold; the given order does not matter; equal times go by
    // name; a photo without a capture date sorts by its modification time.
    Photo late = shot("z", 0, "0");
    late.analyzed = false;
    Photo undated = shot("m", 0, "0");
    undated.captureDate.reset();
    undated.modifiedAt = utc(2024, 1, 1, 10).addSecs(1);
    EXPECT_EQ(names(Culling::lookAlikeSets({shot("c", 2, "0"), undated, late, shot("b", 0, "0"), shot("a", 0, "0")},
                                           lineDistance)),
              (QList<QStringList>{{"a", "b", "m", "c"}}));

    // One photo or none: no sets. The real distance of unreadable bytes: none.
    EXPECT_TRUE(Culling::lookAlikeSets({shot("a", 0, "0")}, lineDistance).isEmpty());
    EXPECT_TRUE(Culling::lookAlikeSets({}, lineDistance).isEmpty());
    EXPECT_FALSE(Culling::featureDistance(QByteArray("0"), QByteArray("0")));
    EXPECT_FALSE(Culling::featureDistance(std::nullopt, QByteArray("0")));
}

TEST(Culling, BestShotRanksBySharpnessFaceAndEyes) {
    auto photo = [](const char* name, double sharpness, std::optional<double> face = {}, bool closed = false) {
        Photo p = shot(name, 0, {});
        p.sharpness = sharpness;
        p.faceQuality = face;
        p.eyesClosed = closed;
        return p;
    };
    struct Case {
        const char* name;
        QList<Photo> set;
        QString best;
    };
    const Case cases[] = {
        {"sharpest wins", {photo("a", 0.2), photo("b", 0.4), photo("c", 0.3)}, "b"},
        {"all alike: the first", {photo("a", 0.4), photo("b", 0.4)}, "a"},
        {"nothing sharp: the face decides", {photo("a", 0, 0.2), photo("b", 0, 0.6), photo("c", 0, {}, true)}, "b"},
        {"closed eyes lose to an equal sharp photo", {photo("a", 0.4, 0.9, true), photo("b", 0.4, 0.1)}, "b"},
        {"a better face outweighs less sharpness", {photo("a", 0.4, 0.1), photo("b", 0.3, 0.5)}, "b"},
    };
    for (const Case& c : cases) {
        const auto best = Culling::bestShot(c.set);
        ASSERT_TRUE(best) << c.name;
        EXPECT_EQ(best->fileName, c.best) << c.name;
    }
    EXPECT_FALSE(Culling::bestShot({}));
    EXPECT_DOUBLE_EQ(Culling::score(photo("a", 0.2, 0.5, true), {photo("a", 0.2), photo("b", 0.4)}), 0.5 + 0.5 - 1);
}

TEST(Culling, SoftShotsAreFarBelowTheMedian) {
    auto photos = [](const QList<double>& values) {
        QList<Photo> list;
        for (double v : values) {
            Photo p = shot(QString("p%1").arg(list.size()), 0, {});
            p.sharpness = v;
            list.append(p);
        }
        return list;
    };
    auto softNames = [](const QList<Photo>& list) {
        QStringList n;
        const QSet<QString> soft = Culling::softShots(list);
        for (const Photo& p : list)
            if (soft.contains(p.id)) n.append(p.fileName);
        return n;
    };
    EXPECT_TRUE(softNames(photos({1, 1, 1, 1, 1, 1, 0.01})).isEmpty()); // seven: too few
    EXPECT_EQ(softNames(photos({1, 1, 1, 1, 1, 1, 1, 0.4})), QStringList{"p7"});
    EXPECT_TRUE(softNames(photos({1, 1, 1, 1, 1, 1, 1, 0.45})).isEmpty()); // exactly 0.45 of the median
    EXPECT_EQ(softNames(photos({0, 1, 1, 1, 1, 1, 1, 1})), QStringList{"p0"}); // unmeasured counts as soft
    // An even count takes the upper middle value; unanalysed photos are neither counted nor called soft.
    QList<Photo> list = photos({0.1, 0.2, 0.3, 0.4, 1, 2, 3, 4});
    Photo unanalysed = shot("u", 0, {});
    unanalysed.analyzed = false;
    list.append(unanalysed);
    EXPECT_EQ(softNames(list), (QStringList{"p0", "p1", "p2", "p3"})); // median 1, limit 0.45
}
