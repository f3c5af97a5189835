/*
 * Converts between points in time and their stored UTC text, using integer arithmetic on
 * milliseconds since 1970 and Julian day numbers. Both parse overloads run one template, which
 * moves a single position through the text and builds a time only after the whole input has
 * matched. Input that doesn't fit gives nullopt rather than an exception.
 */
#include "db/DbDate.h"

#include <QDate>


namespace lumivale::DbDate {

namespace {

constexpr qint64 msPerDay = 86'400'000;
// The Julian day number QDate gives 1970-01-01; it shifts between QDate's day count and days since
// the epoch.
constexpr qint64 unixEpochJulianDay = 2'440'588;

// Fills exactly width characters from the right, zero-padded: 7 at width 3 becomes 007. Digits
// that don't fit are dropped, so the value must be in range.
void putDigits(QChar* out, qint64 value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(u'0' + int(value % 10));
        value /= 10;
    }
}

char16_t at(QStringView text, qsizetype pos) { return text[pos].unicode(); }
char16_t at(QByteArrayView text, qsizetype pos) { return char16_t(uchar(text[pos])); }

// Reads exactly `count` ASCII digits at `pos`.
template <typename Text>
bool readDigits(Text text, qsizetype& pos, int count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = at(text, pos + i);
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    // Moves only on success; after a failure value may hold part of a number.
    pos += count;
    return true;
}

template <typename Text>
bool expect(Text text, qsizetype& pos, char16_t c) {
    if (pos >= text.size() || at(text, pos) != c) return false;
    ++pos;
    return true;
}

} // namespace

// Written by hand rather than with QDateTime::toString: catalogs format and parse hundreds of thousands
// of these when a library is loaded.
QString format(const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    qint64 days = ms / msPerDay;
    qint64 msOfDay = ms % msPerDay;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms gives day 0 and
    // -1, corrected to day -1 and 86,399,999, which is 1969-12-31 23:59:59.999.
    if (msOfDay < 0) {
        msOfDay += msPerDay;
        --days;
    }
    const QDate date = QDate::fromJulianDay(unixEpochJulianDay + days);
    const int year = date.year();
    // The fixed layout below has room for four year digits and no sign.
    if (year < 0 || year > 9999) return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));

    // The characters start uninitialized, so the writes below must cover all 23 positions.
    QString text(23, Qt::Uninitialized);
    QChar* out = text.data();
    putDigits(out, year, 4);
    out[4] = u'-';
    putDigits(out + 5, date.month(), 2);
    out[7] = u'-';
    putDigits(out + 8, date.day(), 2);
    out[10] = u' ';
    putDigits(out + 11, msOfDay / 3'600'000, 2);
    out[13] = u':';
    putDigits(out + 14, msOfDay / 60'000 % 60, 2);
    out[16] = u':';
    putDigits(out + 17, msOfDay / 1000 % 60, 2);
    out[19] = u'.';
    putDigits(out + 20, msOfDay % 1000, 3);
    return text;
}

namespace {

template <typename Text>
std::optional<QDateTime> parseText(Text text) {
    qsizetype pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, u'-') || !readDigits(text, pos, 2, month) ||
        !expect(text, pos, u'-') || !readDigits(text, pos, 2, day))
        return std::nullopt;
    // The time is optional, but once a separator appears, hours and minutes are both required.
    if (pos < text.size() && (at(text, pos) == u' ' || at(text, pos) == u'T')) {
        ++pos;
        if (!readDigits(text, pos, 2, hour) || !expect(text, pos, u':') || !readDigits(text, pos, 2, minute))
            return std::nullopt;
        if (pos < text.size() && at(text, pos) == u':') {
            ++pos;
            if (!readDigits(text, pos, 2, second)) return std::nullopt;
            if (pos < text.size() && at(text, pos) == u'.') {
                ++pos;
                int digits = 0;
                // A tenth digit stays unread and fails the end-of-text check below.
                while (pos < text.size() && at(text, pos) >= u'0' && at(text, pos) <= u'9' && digits < 9) {
                    if (digits < 3) millisecond = millisecond * 10 + (at(text, pos) - u'0');
                    ++digits;
                    ++pos;
                }
                if (digits == 0) return std::nullopt;
                // Scales short fractions to milliseconds: ".5" reads 5, then becomes 500. Longer
                // ones are cut, not rounded: ".1239" gives 123.
                for (int d = digits; d < 3; ++d) millisecond *= 10;
            }
        }
    }
    if (pos < text.size() && at(text, pos) == u'Z') ++pos;
    // Leftover text, such as an offset like +02:00, rejects the whole input.
    if (pos != text.size()) return std::nullopt;

    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const qint64 ms = (date.toJulianDay() - unixEpochJulianDay) * msPerDay + hour * 3'600'000LL +
                      minute * 60'000LL + second * 1000LL + millisecond;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

std::optional<QDateTime> parse(QStringView text) { return parseText(text); }

std::optional<QDateTime> parse(QByteArrayView text) { return parseText(text); }

std::optional<QDateTime> fromSeconds(double seconds) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // bound also keeps the product below within qint64.
    if (!(seconds > -1e14 && seconds < 1e14)) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), Qt::UTC);
}

} // namespace lumivale::DbDate
