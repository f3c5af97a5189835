/*
 * Checks what a photo record derives from its plain members: the real file behind a virtual copy's
 * path, the date that stands for the photo, the keyword list, and the reach of applyAnalysis,
 * equality and hashing. The tests start from makePhoto and change a member or two at a time, so a
 * failed expectation points at one rule.
 */
#include "CatalogTestSupport.h"
#include "catalog/Photo.h"
#include "catalog/PhotoAnalysis.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

TEST(Photo, VirtualCopyReachesItsSourceFile) {
    Photo plain = makePhoto("/p/x.cr3");
    EXPECT_FALSE(plain.isVirtualCopy());
    EXPECT_EQ(plain.filePath(), "/p/x.cr3");
    EXPECT_EQ(plain.url(), "/p/x.cr3");

    Photo copy = plain;
    copy.path = "/p/x.cr3#copy-1A2B3C4D";
    EXPECT_TRUE(copy.isVirtualCopy());
    EXPECT_EQ(copy.filePath(), "/p/x.cr3");
    EXPECT_EQ(copy.url(), "/p/x.cr3");
    // The cut is made at the first "#copy-", not the last, which would leave
    // "/p/x.cr3#copy-1A2B3C4D".
    EXPECT_EQ(basePath("/p/x.cr3#copy-1A2B3C4D#copy-99"), "/p/x.cr3");
}

TEST(Photo, DateFallsBackToModificationTime) {
    Photo photo = makePhoto("/p/x.jpg", utc(2020, 5, 5));
    photo.modifiedAt = utc(2021, 1, 1);
    EXPECT_EQ(photo.date(), utc(2020, 5, 5));
    photo.captureDate.reset();
    EXPECT_EQ(photo.date(), utc(2021, 1, 1));
}

TEST(Photo, KeywordListSplitsTrimsAndKeepsDuplicates) {
    Photo photo = makePhoto("/p/x.jpg");
    photo.keywords = "sunset, beach,, , Family ";
    EXPECT_EQ(photo.keywordList(), (QStringList{"sunset", "beach", "Family"}));
    photo.keywords = "";
    EXPECT_TRUE(photo.keywordList().isEmpty());
    photo.keywords = "dog, dog";
    EXPECT_EQ(photo.keywordList(), (QStringList{"dog", "dog"}));
    // Trimming takes tabs, spaces and no-break spaces but keeps a newline, so QString::trimmed()
    // would not do here: it would turn "\nlake" into "lake".
    photo.keywords = "\ttree\u00A0, \nlake";
    EXPECT_EQ(photo.keywordList(), (QStringList{"tree", "\nlake"}));
}

TEST(Photo, ApplyAnalysisCopiesEveryResult) {
    Photo photo = makePhoto("/p/x.jpg");
    const Photo before = photo;
    PhotoAnalysis analysis;
    analysis.labels = {"dog", "grass"};
    analysis.sharpness = 0.7;
    analysis.faces = 2;
    analysis.faceQuality = 0.4;
    analysis.eyesClosed = true;
    analysis.print = QByteArray("print");
    photo.applyAnalysis(analysis);
    EXPECT_EQ(photo.autoKeywords, "dog, grass");
    EXPECT_EQ(photo.sharpness, 0.7);
    EXPECT_EQ(photo.faces, 2);
    EXPECT_EQ(photo.faceQuality, 0.4);
    EXPECT_TRUE(photo.eyesClosed);
    EXPECT_EQ(photo.featurePrint, QByteArray("print"));
    EXPECT_TRUE(photo.analyzed);
    EXPECT_EQ(photo.path, before.path);
    EXPECT_EQ(photo.rating, before.rating);

    // A second analysis replaces the first and does not merge with it: with no labels and no
    // print, the earlier keywords and feature print must go.
    photo.applyAnalysis(PhotoAnalysis{});
    EXPECT_EQ(photo.autoKeywords, "");
    EXPECT_FALSE(photo.featurePrint);
}

TEST(Photo, EqualityAndHashCoverEveryField) {
    const Photo base = makePhoto("/p/x.jpg");
    Photo other = base;
    EXPECT_EQ(base, other);
    EXPECT_EQ(qHash(base), qHash(other));
    other.gpsChecked = true;
    EXPECT_NE(base, other);
    other = base;
    other.featurePrint = QByteArray();
    EXPECT_NE(base, other); // empty bytes are not absent bytes
    other = base;
    // One millisecond is enough to make two photos differ, so a comparison by whole seconds would
    // fail here and also shrink the set below to one element.
    other.addedAt = other.addedAt.addMSecs(1);
    EXPECT_NE(base, other);
    QSet<Photo> set{base, base, other};
    EXPECT_EQ(set.size(), 2);
}
