#include "recipe/JSONReader.h"

#include <charconv>
#include <system_error>

namespace lumivale::JSONReader {

namespace {

// U+FFFF is a noncharacter: no real text holds it, so the stand-in cannot be mistaken for a user's string.
const char marker[] = "\"\\uffff(number out of range)\"";

// Fewer characters than a double's largest or smallest value written without an exponent.
constexpr qsizetype shortNumber = 300;

bool isNumberChar(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether an unsigned out-of-range number token is huge rather than tiny: the decimal exponent of its
// first significant digit is positive.
bool overflows(const char* p, const char* end) {
    long long integerDigits = 0;   // significant digits before the point
    long long zerosAfterPoint = 0; // zeros between the point and the first significant digit
    bool significant = false;
    bool afterPoint = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (!afterPoint) {
            if (significant || *p != '0') {
                significant = true;
                ++integerDigits;
            }
        } else if (!significant) {
            if (*p == '0')
                ++zerosAfterPoint;
            else
                significant = true;
        }
    }
    long long exponent = 0;
    if (p != end) {
        ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+')) ++p;
        for (; p != end && *p >= '0' && *p <= '9'; ++p)
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (*p - '0'); // saturates, sign is all we need
        if (negative) exponent = -exponent;
    }
    const long long lead = integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1);
    return lead + exponent > 0;
}

} // namespace

QJsonDocument parse(const QByteArray& bytes, QJsonParseError* error) {
    QByteArray repaired;
    qsizetype copiedUpTo = 0;
    bool inString = false;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        qsizetype end = i;
        bool exponent = false;
        while (end < size && isNumberChar(data[end])) {
            exponent = exponent || data[end] == 'e' || data[end] == 'E';
            ++end;
        }
        // Without an exponent a number needs hundreds of digits to leave a double's range; short ones, as
        // recipes hold them by the hundred, are not converted twice.
        if (!exponent && end - i < shortNumber) {
            i = end - 1;
            continue;
        }
        double value;
        const auto result = std::from_chars(data + i, data + end, value);
        if (result.ec == std::errc::result_out_of_range) {
            repaired.append(data + copiedUpTo, i - copiedUpTo);
            if (overflows(data + i + (c == '-'), data + end))
                repaired.append(marker);
            else
                repaired.append(c == '-' ? "-0" : "0");
            copiedUpTo = end;
        }
        i = end - 1;
    }
    if (copiedUpTo == 0) return QJsonDocument::fromJson(bytes, error);
    repaired.append(data + copiedUpTo, size - copiedUpTo);
    return QJsonDocument::fromJson(repaired, error);
}

bool isUnreadable(const QJsonValue& value) {
    static const QString text = QStringLiteral(u"\uffff(number out of range)");
    return value.isString() && value.toString() == text;
}

} // namespace lumivale::JSONReader
