/*
 * Checks the text form in which dates are stored: format writes UTC with three digits of
 * milliseconds, and parse accepts that form and some shorter ones, or gives nothing.
 */
#include "db/DbDate.h"

#include <gtest/gtest.h>

using namespace lumivale;

TEST(DbDate, WritesUtcWithMillisecondsAlways) {
    // 18:05:09.007 at two hours ahead of UTC is stored as 16:05:09.007.
    const QDateTime local(QDate(2023, 7, 14), QTime(18, 5, 9, 7), Qt::OffsetFromUTC, 2 * 3600);
    EXPECT_EQ(DbDate::format(local), "2023-07-14 16:05:09.007");
    EXPECT_EQ(DbDate::format(QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC)), "1969-12-31 23:59:59.999");
}

TEST(DbDate, ReadsItsOwnFormAndTheShorterForms) {
    const struct {
        const char* text;
        // -1 is also a real time, the millisecond before 1970 formatted above, so this table
        // cannot hold that date as a valid case.
        qint64 ms; // -1: not a date
    } cases[] = {
        {"2023-07-14 16:05:09.007", 1689350709007},
        {"2023-07-14 16:05:09", 1689350709000},
        {"2023-07-14T16:05:09.5Z", 1689350709500},
        {"2023-07-14 16:05:09.123456789", 1689350709123},
        {"2023-07-14 16:05", 1689350700000},
        {"2023-07-14", 1689292800000},
        {"2023-02-30 00:00:00.000", -1},
        {"2023-07-14 24:00:00", -1},
        {"2023-07-14 16:05:09.", -1},
        {"2023:07:14 16:05:09", -1},
        {"", -1},
        {"2023-07-14 16:05:09.007 extra", -1},
    };
    for (const auto& c : cases) {
        const auto parsed = DbDate::parse(QString::fromLatin1(c.text));
        if (c.ms < 0) {
            EXPECT_FALSE(parsed) << c.text;
        } else {
            ASSERT_TRUE(parsed) << c.text;
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.ms) << c.text;
        }
    }
}
