/*
 * Contrasts the two orders for file names: a natural one that reads digit runs as numbers and
 * ignores case, and a plain one by code point.
 */
#include "catalog/PhotoOrder.h"

#include <QCollatorSortKey>
#include <gtest/gtest.h>

using namespace lumivale;

TEST(PhotoOrder, NameOrderComparesDigitRunsByValueAndIgnoresCase) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"IMG_9.CR3", "IMG_10.CR3", -1},
        {"IMG_10.CR3", "IMG_9.CR3", 1},
        {"img_0042.jpg", "IMG_0042.JPG", 0},
        {"a.jpg", "B.jpg", -1},
        {"DSC_100.NEF", "DSC_20.NEF", 1},
        {"photo", "photo 2", -1},
    };
    for (const Case& c : cases) {
        const int byName = PhotoOrder::compareNames(c.a, c.b);
        const int byKey = PhotoOrder::nameSortKey(c.a).compare(PhotoOrder::nameSortKey(c.b));
        // The size of a comparison result has no meaning, so both are reduced to -1, 0 or 1.
        // Direct comparison and sort keys must agree, or lists sorted by one would disagree with
        // the other.
        EXPECT_EQ((byName > 0) - (byName < 0), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ((byKey > 0) - (byKey < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(PhotoOrder, TextOrderIsCodePointOrderOfTheComposedForms) {
    // The reverse of the name order: "1" comes before "9", and capital "B" (U+0042) before "a"
    // (U+0061).
    EXPECT_LT(PhotoOrder::compareText("IMG_10.CR3", "IMG_9.CR3"), 0);
    EXPECT_LT(PhotoOrder::compareText("B.jpg", "a.jpg"), 0);
    // "é" written as e + combining acute equals the precomposed letter.
    EXPECT_EQ(PhotoOrder::compareText(QString::fromUtf8("e\xCC\x81.jpg"), QString::fromUtf8("\xC3\xA9.jpg")), 0);
    // A character beyond the BMP sorts after U+FFFD, as code points do (not as UTF-16 units).
    EXPECT_GT(PhotoOrder::compareText(QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xEF\xBF\xBD")), 0);
}
