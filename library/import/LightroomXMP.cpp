/*
 * Finds the XMP packet that belongs to a photo and reads develop settings, rating, label and
 * keywords from it. packet looks for a sidecar first and then inside the photo; its text goes to
 * parse. When XMPProperties can read the text as XML, parsed maps the properties to an edit;
 * otherwise the scan functions and the text versions of ratingText, labelText and keywords look
 * for patterns in the raw text. presetName chooses between the same two ways. The pattern scanners
 * only move forward, and they share ForwardFind so that unclosed quotes or tags do not cause
 * repeated searches.
 */
#include "import/LightroomXMP.h"

#include "import/LightroomText.h"
#include "support/FileReading.h"
#include "support/XMPProperties.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace lumivale::LightroomXMP {

using namespace LightroomText;

namespace {

// "crs:(\w+)\s*=\s*"([^"]*)""
void scanAttributes(QStringView t, LightroomSettings& settings) {
    ForwardFind quote(t, u"\"");
    qsizetype from = 0;
    for (qsizetype s; (s = t.indexOf(u"crs:", from)) >= 0;) {
        // A failed match resumes one unit further on; only a full match jumps ahead.
        from = s + 1;
        const qsizetype nameEnd = skipWord(t, s + 4);
        if (nameEnd == s + 4) continue;
        const qsizetype open = afterEquals(t, nameEnd);
        if (open < 0 || open >= t.size() || t[open] != u'"') continue;
        const qsizetype close = quote.next(open + 1);
        if (close < 0) continue;
        // For crs:Exposure2012="+0.50" at s = 0, nameEnd is 16, open 17 and close 23, which gives
        // a name of 12 units and a value of 5. The value is stored as written, without decoding
        // XML entities.
        settings.insert(t.sliced(s + 4, nameEnd - s - 4).toString(), t.sliced(open + 1, close - open - 1).toString());
        // Going on after the closing quote keeps a "crs:" inside the value from being read as an
        // attribute.
        from = close + 1;
    }
}

// The end of the last code point of [from, to) that is not \s, or from when all are.
qsizetype trimSpaceBack(QStringView t, qsizetype from, qsizetype to) {
    while (to > from) {
        qsizetype start = to - 1;
        // Step back over a whole surrogate pair, so that codePointAt sees the full character and
        // not its second half.
        if (t[start].isLowSurrogate() && start > from && t[start - 1].isHighSurrogate()) --start;
        qsizetype length = 0;
        if (!isSpace(codePointAt(t, start, &length))) break;
        to = start;
    }
    return to;
}

// "<crs:(\w+)>\s*([^<]+?)\s*</crs:\1>"
void scanElements(QStringView t, LightroomSettings& settings) {
    ForwardFind lessThan(t, u"<");
    qsizetype from = 0;
    for (qsizetype s; (s = t.indexOf(u"<crs:", from)) >= 0;) {
        from = s + 1;
        const qsizetype nameEnd = skipWord(t, s + 5);
        if (nameEnd == s + 5 || nameEnd >= t.size() || t[nameEnd] != u'>') continue;
        const QStringView name = t.sliced(s + 5, nameEnd - s - 5);
        const qsizetype contentStart = nameEnd + 1;
        const qsizetype close = lessThan.next(contentStart);
        // The closing tag is looked for only at the next "<", so an element with other elements
        // inside never matches here.
        if (close <= contentStart) continue; // no closing tag, or no text before it
        const qsizetype nameAt = close + 6;
        // The length is tested before the name is sliced and the ">" read, as both would otherwise
        // reach past the end of the text.
        if (!hasAt(t, close, QLatin1StringView("</crs:")) || t.size() < nameAt + name.size() + 1 ||
            t.sliced(nameAt, name.size()) != name || t[nameAt + name.size()] != u'>')
            continue;
        qsizetype valueStart = skipSpace(t, contentStart);
        qsizetype valueEnd = trimSpaceBack(t, valueStart, close);
        // The pattern needs at least one character of value, so the white space before it has to
        // give one back: of two spaces, the second is the value. A surrogate pair is given back
        // whole.
        if (valueStart == close) { // all white space: the value is its last character
            valueEnd = close;
            valueStart = close - ((close - 2 >= contentStart && t[close - 1].isLowSurrogate() &&
                                   t[close - 2].isHighSurrogate()) ? 2 : 1);
        }
        // For "<crs:Tint> 5 </crs:Tint>" at s = 0, contentStart is 10 and close 13; trimming
        // leaves 11 to 12, the "5".
        settings.insert(name.toString(), t.sliced(valueStart, valueEnd - valueStart).toString());
        from = nameAt + name.size() + 1;
    }
}

// "<rdf:li[^>]*>([^<]*)</rdf:li>", every match.
QList<QStringView> listItems(QStringView t) {
    // The items are views into t; scanLists and keywords copy what they keep.
    QList<QStringView> items;
    ForwardFind greaterThan(t, u">");
    ForwardFind lessThan(t, u"<");
    qsizetype from = 0;
    for (qsizetype s; (s = t.indexOf(u"<rdf:li", from)) >= 0;) {
        from = s + 1;
        const qsizetype tagEnd = greaterThan.next(s + 7);
        if (tagEnd < 0) break; // no later opening can be closed either
        const qsizetype close = lessThan.next(tagEnd + 1);
        if (close < 0) break;
        // An entry with elements inside meets another tag first and is left out. If no plain item
        // is found, the list comes back empty.
        if (!hasAt(t, close, QLatin1StringView("</rdf:li>"))) continue;
        items.append(t.sliced(tagEnd + 1, close - tagEnd - 1));
        from = close + 9;
    }
    return items;
}

// i is the position after "rdf:". The three names are equally long, so callers step a fixed 4
// units past the tag: from p + 6 to p + 10, and from open + 5 to open + 9.
bool isListTag(QStringView t, qsizetype i) {
    return hasAt(t, i, QLatin1StringView("Seq>")) || hasAt(t, i, QLatin1StringView("Bag>")) ||
           hasAt(t, i, QLatin1StringView("Alt>"));
}

// "<crs:(\w+)>\s*<rdf:(?:Seq|Bag|Alt)>([\s\S]*?)</rdf:(?:Seq|Bag|Alt)>\s*</crs:\1>"
void scanLists(QStringView t, LightroomSettings& settings) {
    if (!t.contains(u"<crs:")) return;
    // Every list closing that a "</crs:NAME>" follows, by NAME in text order: an opening then finds its
    // end in one look-up instead of a search through the rest of the text.
    struct Closing {
        qsizetype at;  // of "</rdf:"
        qsizetype end; // after "</crs:NAME>"
    };
    // The keys are views into t. Each vector is filled in text order, so its positions ascend, as
    // the binary search below requires.
    QHash<QStringView, std::vector<Closing>> closings;
    for (qsizetype p = 0; (p = t.indexOf(u"</rdf:", p)) >= 0; ++p) {
        if (!isListTag(t, p + 6)) continue;
        const qsizetype tag = skipSpace(t, p + 10);
        if (!hasAt(t, tag, QLatin1StringView("</crs:"))) continue;
        const qsizetype nameEnd = skipWord(t, tag + 6);
        if (nameEnd == tag + 6 || nameEnd >= t.size() || t[nameEnd] != u'>') continue;
        closings[t.sliced(tag + 6, nameEnd - tag - 6)].push_back({p, nameEnd + 1});
    }
    if (closings.isEmpty()) return;
    qsizetype from = 0;
    for (qsizetype s; (s = t.indexOf(u"<crs:", from)) >= 0;) {
        from = s + 1;
        const qsizetype nameEnd = skipWord(t, s + 5);
        if (nameEnd == s + 5 || nameEnd >= t.size() || t[nameEnd] != u'>') continue;
        const qsizetype open = skipSpace(t, nameEnd + 1);
        if (!hasAt(t, open, QLatin1StringView("<rdf:")) || !isListTag(t, open + 5)) continue;
        const QStringView name = t.sliced(s + 5, nameEnd - s - 5);
        const auto found = closings.constFind(name);
        if (found == closings.cend()) continue;
        const qsizetype contentStart = open + 9;
        // The first closing at or after the content is where the shortest match of the pattern
        // ends. As in the pattern, its kind need not be that of the opening: a Bag may be closed
        // by a Seq tag.
        const auto closing = std::lower_bound(found->begin(), found->end(), contentStart,
                                              [](const Closing& c, qsizetype at) { return c.at < at; });
        if (closing == found->end()) continue;
        QStringList items;
        for (QStringView item : listItems(t.sliced(contentStart, closing->at - contentStart)))
            items.append(item.toString());
        // An empty list and one whose entries hold only nested elements look the same here, so
        // both become "list".
        settings.insert(name.toString(), items.isEmpty() ? QStringLiteral("list") : items.join(QStringLiteral(", ")));
        // Whatever lies inside the list is skipped, so fields nested in its entries are not read
        // as lists of their own.
        from = closing->end;
    }
}

// The horizontal white space that labels and keywords are trimmed of: tabs and the space separators.
bool isHorizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QStringView trimmedHorizontally(QStringView text) {
    // Line breaks are not trimmed and stay part of the label or keyword.
    qsizetype start = 0, end = text.size();
    while (start < end && isHorizontalSpace(text[start])) ++start;
    while (end > start && isHorizontalSpace(text[end - 1])) --end;
    return text.sliced(start, end - start);
}

// '-?\d+' at i, optionally followed by a point and zeros (a whole number written "5.0"); the digits
// without the zeros. *end is where the whole form ends.
std::optional<QStringView> signedDigits(QStringView t, qsizetype i, qsizetype* end) {
    // "5.0" gives "5" with *end at 3. For "5.5" no zero follows the point, so *end stays at 1, and
    // callers see the "." there and reject the number. A leading "-" is part of the result.
    qsizetype digits = i;
    if (digits < t.size() && t[digits] == u'-') ++digits;
    const qsizetype stop = skipDigits(t, digits);
    if (stop == digits) return std::nullopt;
    qsizetype after = stop;
    if (after < t.size() && t[after] == u'.') {
        qsizetype zeros = after + 1;
        while (zeros < t.size() && t[zeros] == u'0') ++zeros;
        if (zeros > after + 1) after = zeros;
    }
    *end = after;
    return t.sliced(i, stop - i);
}

// First match of 'xmp:Rating\s*=\s*"(-?\d+)"', else of '<xmp:Rating>\s*(-?\d+)\s*</xmp:Rating>'.
std::optional<QStringView> ratingText(QStringView t) {
    // An occurrence that does not hold a whole number is passed over and the search goes on with
    // the next one.
    for (qsizetype from = 0, s; (s = t.indexOf(u"xmp:Rating", from)) >= 0; from = s + 1) {
        const qsizetype open = afterEquals(t, s + 10);
        if (open < 0 || open >= t.size() || t[open] != u'"') continue;
        qsizetype end = 0;
        const auto digits = signedDigits(t, open + 1, &end);
        if (digits && end < t.size() && t[end] == u'"') return digits;
    }
    // Reached only when no attribute matched, so an attribute wins over an element even if it
    // stands later in the text.
    for (qsizetype from = 0, s; (s = t.indexOf(u"<xmp:Rating>", from)) >= 0; from = s + 1) {
        qsizetype end = 0;
        const auto digits = signedDigits(t, skipSpace(t, s + 12), &end);
        if (digits && hasAt(t, skipSpace(t, end), QLatin1StringView("</xmp:Rating>"))) return digits;
    }
    return std::nullopt;
}

std::optional<int> rating(std::optional<QStringView> text) {
    if (!text) return std::nullopt;
    for (QChar c : *text)
        if (c != u'-' && (c < u'0' || c > u'9')) return std::nullopt; // other scripts' digits do not read
    bool ok = false;
    // A number too large for 64 bits fails here and gives no rating instead of a clamped one.
    const qlonglong value = text->toLongLong(&ok);
    if (!ok) return std::nullopt;
    // Out-of-range values move to the nearest end: -1 becomes 0 and 7 becomes 5.
    return int(std::clamp<qlonglong>(value, 0, 5));
}

// First match of 'xmp:Label\s*=\s*"([^"]*)"', else of '<xmp:Label>\s*([^<]*)\s*</xmp:Label>'.
std::optional<QStringView> labelText(QStringView t) {
    // An empty attribute counts as a match too, so the element is then not looked at and label
    // gives none.
    if (auto label = firstQuoted(t, u"xmp:Label", false)) return label;
    ForwardFind lessThan(t, u"<");
    for (qsizetype from = 0, s; (s = t.indexOf(u"<xmp:Label>", from)) >= 0; from = s + 1) {
        const qsizetype start = skipSpace(t, s + 11);
        const qsizetype close = lessThan.next(start);
        // Without another "<", no later element can be closed either.
        if (close < 0) break;
        if (hasAt(t, close, QLatin1StringView("</xmp:Label>"))) return t.sliced(start, close - start);
    }
    return std::nullopt;
}

const QStringList& labelNames() {
    // Lower case, because label lowers its text before looking it up here.
    static const QStringList names{QStringLiteral("red"), QStringLiteral("yellow"), QStringLiteral("green"),
                                   QStringLiteral("blue"), QStringLiteral("purple")};
    return names;
}

// The items of the first '<dc:subject>\s*<rdf:Bag>([\s\S]*?)</rdf:Bag>'.
QStringList keywords(QStringView t) {
    ForwardFind bagEnd(t, u"</rdf:Bag>");
    for (qsizetype from = 0, s; (s = t.indexOf(u"<dc:subject>", from)) >= 0; from = s + 1) {
        const qsizetype open = skipSpace(t, s + 12);
        if (!hasAt(t, open, QLatin1StringView("<rdf:Bag>"))) continue;
        // Closing tags are searched for in one forward pass, so many openings without an end cost
        // a single search.
        const qsizetype close = bagEnd.next(open + 9);
        if (close < 0) break;
        QStringList list;
        for (QStringView item : listItems(t.sliced(open + 9, close - open - 9)))
            if (const QStringView trimmed = trimmedHorizontally(item); !trimmed.isEmpty())
                list.append(trimmed.toString());
        // Only the first bag counts, even when all its items are blank. Repeated keywords are
        // kept.
        return list;
    }
    return {};
}

std::optional<QString> label(std::optional<QStringView> text) {
    if (!text) return std::nullopt;
    // " Red " becomes "red"; a text that is none of the five names gives no label.
    const QString name = trimmedHorizontally(*text).toString().toLower();
    if (labelNames().contains(name)) return name;
    return std::nullopt;
}

// The white space (\s) at both ends of text removed.
QStringView trimmedSpace(QStringView text) {
    const qsizetype start = skipSpace(text, 0);
    return text.sliced(start, trimSpaceBack(text, start, text.size()) - start);
}

// The rating digits of the first xmp:Rating attribute, else element, that holds a whole number.
std::optional<QStringView> ratingText(const XMPProperties& p) {
    // The number must fill the whole trimmed value: "3.0" gives 3, while "3 stars" or "4.5" gives
    // nothing and the loops below go on to the next property.
    const auto whole = [](QStringView value) -> std::optional<QStringView> {
        value = trimmedSpace(value);
        qsizetype end = 0;
        const auto digits = signedDigits(value, 0, &end);
        return digits && end == value.size() ? digits : std::nullopt;
    };
    for (const auto& a : p.attributes)
        if (a.ns == XMPProperties::xmp && a.name == QLatin1StringView("Rating"))
            if (const auto digits = whole(a.value)) return digits;
    for (const auto& e : p.elements)
        if (e.ns == XMPProperties::xmp && e.name == QLatin1StringView("Rating"))
            if (const auto digits = whole(e.text)) return digits;
    return std::nullopt;
}

// The first xmp:Label attribute, else element (its leading white space skipped).
std::optional<QStringView> labelText(const XMPProperties& p) {
    // The first attribute is taken even if it is empty. The result is a view into p, so it must be
    // used while p lives.
    for (const auto& a : p.attributes)
        if (a.ns == XMPProperties::xmp && a.name == QLatin1StringView("Label")) return QStringView(a.value);
    for (const auto& e : p.elements)
        if (e.ns == XMPProperties::xmp && e.name == QLatin1StringView("Label"))
            return QStringView(e.text).sliced(skipSpace(e.text, 0));
    return std::nullopt;
}

LightroomEdit parsed(const XMPProperties& p) {
    LightroomEdit edit;
    // Attributes, then elements, then lists: a later one of a name wins.
    for (const auto& a : p.attributes)
        if (a.ns == XMPProperties::crs) edit.settings.insert(a.name, a.value);
    for (const auto& e : p.elements) {
        if (e.ns != XMPProperties::crs) continue;
        // A blank element is skipped, so it does not replace a value that an attribute gave.
        if (const QStringView value = trimmedSpace(e.text); !value.isEmpty()) edit.settings.insert(e.name, value.toString());
    }
    for (const auto& l : p.lists) {
        if (l.ns != XMPProperties::crs) continue;
        // A list of entries that are not text is "list"; an empty one is empty.
        edit.settings.insert(l.name, !l.items.isEmpty() ? l.items.join(QStringLiteral(", "))
                                     : l.entries > 0    ? QStringLiteral("list")
                                                        : QString());
    }
    edit.rating = rating(ratingText(p));
    edit.label = label(labelText(p));
    for (const auto& l : p.lists) {
        if (l.ns != XMPProperties::dc || l.name != QLatin1StringView("subject") || l.kind != QLatin1StringView("Bag"))
            continue;
        for (const QString& item : l.items)
            if (const QStringView trimmed = trimmedHorizontally(item); !trimmed.isEmpty())
                edit.keywords.append(trimmed.toString());
        // Later subject bags are ignored, even when this one gave no keyword.
        break;
    }
    return edit;
}

// The packet inside the first embeddedWindow bytes, read in blocks until its end is found.
std::optional<QString> embeddedPacket(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    static const QByteArray opening("<x:xmpmeta");
    static const QByteArray closing("</x:xmpmeta>");
    constexpr qint64 block = 256 * 1024;
    QByteArray data;
    qsizetype start = -1;
    // Moving this forward keeps the loop from searching all earlier blocks again after each read.
    qsizetype searched = 0; // where the next search for the missing tag may begin
    while (data.size() < embeddedWindow) {
        // The last block is cut short, so data never grows past embeddedWindow.
        const QByteArray more = file.read(std::min<qint64>(block, embeddedWindow - data.size()));
        if (file.error() != QFileDevice::NoError) return std::nullopt;
        // An empty read without an error is the end of the file.
        if (more.isEmpty()) break;
        data += more;
        if (start < 0) {
            start = data.indexOf(opening, searched);
            if (start < 0) {
                // The tag may be split between two blocks, so its length less one is searched
                // again: with 10 bytes of tag and 262144 read, the next search starts at 262135.
                searched = std::max<qsizetype>(0, data.size() - opening.size() + 1);
                continue;
            }
            // From here on only the closing tag is looked for, and never before the opening one.
            searched = start;
        }
        const qsizetype end = data.indexOf(closing, searched);
        if (end >= 0) return QString::fromUtf8(data.mid(start, end + closing.size() - start));
        // The same overlap for the closing tag: its last 11 bytes are searched again, but nothing
        // before start.
        searched = std::max(start, data.size() - closing.size() + 1);
    }
    // No opening tag, or a packet that is not closed within the window, gives nothing rather than
    // a part of it.
    return std::nullopt;
}

} // namespace

std::optional<QString> packet(const QString& photoPath) {
    const QFileInfo info(photoPath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // The folder part is kept as given: "/a/IMG.CR3" gives "/a/IMG" and so "/a/IMG.xmp". A name
    // whose only dot comes first is used whole.
    const QString stem = photoPath.left(photoPath.size() - name.size()) + (dot > 0 ? name.left(dot) : name);
    // Both spellings are tried because file names may be case-sensitive. The first sidecar that
    // can be read ends the search, whatever it holds; otherwise the photo itself is tried.
    for (const char* extension : {".xmp", ".XMP"})
        if (const auto bytes = readRegularFile(stem + QLatin1StringView(extension), maxSidecarSize - 1))
            return QString::fromUtf8(*bytes);
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    static const QStringList embedding{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("dng"),
                                       QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("heic")};
    // Photos of other types give nothing without a sidecar.
    if (!embedding.contains(extension) || !info.isFile()) return std::nullopt;
    return embeddedPacket(photoPath);
}

LightroomEdit parse(QStringView text) {
    if (const auto properties = XMPProperties::read(text)) return parsed(*properties);
    // Not well-formed XML: read what the patterns find in it.
    LightroomEdit edit;
    // The order matters: each scan replaces values of the same name, so elements win over
    // attributes and lists over both, as in parsed.
    scanAttributes(text, edit.settings);
    scanElements(text, edit.settings);
    scanLists(text, edit.settings);
    edit.rating = rating(ratingText(text));
    edit.label = label(labelText(text));
    edit.keywords = keywords(text);
    return edit;
}

std::optional<QString> presetName(QStringView t) {
    if (const auto p = XMPProperties::read(t)) {
        // The localised list comes before the attribute, and its first item is taken whatever its
        // language. An empty first item does not count.
        for (const auto& l : p->lists)
            if (l.ns == XMPProperties::crs && l.name == QLatin1StringView("Name") && l.kind == QLatin1StringView("Alt") &&
                !l.items.isEmpty() && !l.items.front().isEmpty())
                return l.items.front();
        for (const auto& a : p->attributes)
            if (a.ns == XMPProperties::crs && a.name == QLatin1StringView("Name") && !a.value.isEmpty()) return a.value;
        // Well-formed XML without a name ends here; the patterns below are only for text that
        // cannot be read as XML.
        return std::nullopt;
    }
    ForwardFind greaterThan(t, u">");
    ForwardFind lessThan(t, u"<");
    for (qsizetype from = 0, s; (s = t.indexOf(u"<crs:Name>", from)) >= 0; from = s + 1) {
        qsizetype i = skipSpace(t, s + 10);
        if (!hasAt(t, i, QLatin1StringView("<rdf:Alt>"))) continue;
        i = skipSpace(t, i + 9);
        if (!hasAt(t, i, QLatin1StringView("<rdf:li"))) continue;
        const qsizetype tagEnd = greaterThan.next(i + 7);
        if (tagEnd < 0) break;
        const qsizetype close = lessThan.next(tagEnd + 1);
        if (close < 0) break;
        // An empty item, or one with elements inside, is passed over and the next "<crs:Name>" is
        // tried.
        if (close > tagEnd + 1 && hasAt(t, close, QLatin1StringView("</rdf:li>")))
            return t.sliced(tagEnd + 1, close - tagEnd - 1).toString();
    }
    if (const auto name = firstQuoted(t, u"crs:Name", true)) return name->toString();
    return std::nullopt;
}

std::vector<QStringList> matches(const QString& pattern, const QString& text) {
    // The option makes \w, \d and \s follow Unicode properties instead of ASCII alone.
    const QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    // An invalid pattern gives the same empty result as one that matches nothing.
    if (!expression.isValid()) return {};
    const int groups = expression.captureCount();
    std::vector<QStringList> result;
    for (auto it = expression.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QStringList captured;
        captured.reserve(groups);
        // Group 0, the whole match, is left out. A group that took no part adds an empty string,
        // so each row has the same length and group n is at index n - 1.
        for (int group = 1; group <= groups; ++group) captured.append(match.captured(group));
        result.push_back(std::move(captured));
    }
    return result;
}

} // namespace lumivale::LightroomXMP
