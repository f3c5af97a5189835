#include "catalog/XMPSidecar.h"

#include "catalog/ColorLabel.h"
#include "support/XMPProperties.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace lumivale::XMPSidecar {

namespace {

// Every repetition is possessive, so matching is linear in the text and a hostile file cannot make it
// backtrack. The element label takes the longest run up to the next "<", trailing white space included,
// exactly as greedy matching would. \s is Unicode white space, line breaks included.
const QRegularExpression& pattern(int which) {
    static const QRegularExpression patterns[4] = {
        QRegularExpression(QStringLiteral(R"re(xmp:Rating\s*+=\s*+"(-?\d++)(?:\.0++)?")re"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral(R"re(<xmp:Rating>\s*+(-?\d++)(?:\.0++)?\s*+</xmp:Rating>)re"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral(R"re(xmp:Label\s*+=\s*+"([^"]*+)")re"),
                           QRegularExpression::UseUnicodePropertiesOption),
        QRegularExpression(QStringLiteral(R"re(<xmp:Label>\s*+([^<]*+)</xmp:Label>)re"),
                           QRegularExpression::UseUnicodePropertiesOption),
    };
    return patterns[which];
}

enum { ratingAttribute, ratingElement, labelAttribute, labelElement };

// The captured value of the first form that matches, attribute form first.
std::optional<QString> capture(const QString& text, int attribute, int element) {
    for (int which : {attribute, element}) {
        const QRegularExpressionMatch match = pattern(which).match(text);
        if (match.hasMatch() && match.lastCapturedIndex() >= 1) return match.captured(1);
    }
    return std::nullopt;
}

QString trimSpacesAndTabs(const QString& value) {
    const auto isSpace = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = value.size();
    while (begin < end && isSpace(value[begin])) ++begin;
    while (end > begin && isSpace(value[end - 1])) --end;
    return value.mid(begin, end - begin);
}

// The whole file when it is a readable file below the size limit.
std::optional<QByteArray> readSmallFile(const QString& path) {
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() >= maxFileSize) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Read no more than the limit even if the file grew since it was measured.
    QByteArray bytes = file.read(maxFileSize);
    if (bytes.size() >= maxFileSize || file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// A whole number, also written with a point and zeros ("5.0"): its digits.
const QRegularExpression& wholeNumber() {
    static const QRegularExpression pattern(QStringLiteral(R"re(^\s*+(-?\d++)(?:\.0++)?\s*+$)re"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The same values read from well-formed XMP: the first xmp:Rating (xmp:Label) attribute that fits, else
// the first element.
std::optional<QString> rating(const XMPProperties& p) {
    for (const auto& a : p.attributes)
        if (a.ns == XMPProperties::xmp && a.name == QLatin1StringView("Rating"))
            if (const auto match = wholeNumber().match(a.value); match.hasMatch()) return match.captured(1);
    for (const auto& e : p.elements)
        if (e.ns == XMPProperties::xmp && e.name == QLatin1StringView("Rating"))
            if (const auto match = wholeNumber().match(e.text); match.hasMatch()) return match.captured(1);
    return std::nullopt;
}

std::optional<QString> label(const XMPProperties& p) {
    for (const auto& a : p.attributes)
        if (a.ns == XMPProperties::xmp && a.name == QLatin1StringView("Label")) return a.value;
    for (const auto& e : p.elements)
        if (e.ns == XMPProperties::xmp && e.name == QLatin1StringView("Label")) {
            qsizetype start = 0; // leading white space, as the pattern skips it
            while (start < e.text.size() && e.text[start].isSpace()) ++start;
            return e.text.mid(start);
        }
    return std::nullopt;
}

} // namespace

Marks parseMarks(const QString& text) {
    Marks marks;
    const auto properties = XMPProperties::read(text);
    const auto ratingText = properties ? rating(*properties) : capture(text, ratingAttribute, ratingElement);
    const auto labelText = properties ? label(*properties) : capture(text, labelAttribute, labelElement);
    if (ratingText) {
        bool ok = false;
        const qint64 value = ratingText->toLongLong(&ok);
        marks.rating = ok ? std::clamp<qint64>(value, 0, 5) : 0;
    }
    if (labelText) {
        const QString name = trimSpacesAndTabs(*labelText).toLower();
        if (colorLabelNames().contains(name)) marks.colorLabel = name;
    }
    return marks;
}

Marks readMarks(const QString& photoPath) {
    const QFileInfo photo(photoPath);
    const QString name = photo.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = photo.path() + u'/' + (dot > 0 ? name.left(dot) : name);
    for (const char* extension : {".xmp", ".XMP"}) {
        if (const auto bytes = readSmallFile(base + QLatin1String(extension)))
            return parseMarks(QString::fromUtf8(*bytes));
    }
    return {};
}

} // namespace lumivale::XMPSidecar
