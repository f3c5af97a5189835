#include "support/XMPProperties.h"

#include <algorithm>

namespace lumivale {

const QString XMPProperties::rdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString XMPProperties::xmp = QStringLiteral("http://ns.adobe.com/xap/1.0/");
const QString XMPProperties::dc = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString XMPProperties::crs = QStringLiteral("http://ns.adobe.com/camera-raw-settings/1.0/");

// A strict reader of XML without a document type, made for XMP: the general readers (Qt's, expat) took
// two to three times as long as reading a 5 KB sidecar of 120 attributes by text patterns had. It checks
// what a conforming reader checks (names, characters, references, tags, namespaces, attributes given
// twice) and takes every text as a slice of the input, copying only what it keeps.
namespace {

using List = XMPProperties::List;

const QString xmlURI = QStringLiteral("http://www.w3.org/XML/1998/namespace");
const QString xmlnsURI = QStringLiteral("http://www.w3.org/2000/xmlns/");

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool isNameStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u':' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD);
}

bool isNameChar(char16_t c) {
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

// A character XML allows, other than the surrogates (checked in pairs).
bool isPlainChar(char16_t c) {
    return c >= 0x20 ? c < 0xFFFE && !QChar::isSurrogate(c) : c == u'\t' || c == u'\n' || c == u'\r';
}

bool isCodePoint(char32_t c) {
    return c >= 0x10000 ? c <= 0x10FFFF : isPlainChar(char16_t(c)) && c != 0;
}

// The namespace as a shared copy of a well-known one where it is one: no text is copied per property.
QString namespaceOf(const QString& ns) {
    for (const QString* known : {&XMPProperties::crs, &XMPProperties::xmp, &XMPProperties::dc, &XMPProperties::rdf})
        if (ns == *known) return *known;
    return ns;
}

bool isContainer(QStringView name) {
    return name == QLatin1StringView("Seq") || name == QLatin1StringView("Bag") || name == QLatin1StringView("Alt");
}

// One open element.
struct Frame {
    QStringView qualified;
    QString ns;                  // empty: in no namespace
    QStringView local;
    qsizetype bindings = 0;      // bindings in force before its own
    bool property = false;       // in a namespace other than RDF's
    bool item = false;           // an rdf:li
    int children = 0;            // child elements so far
    bool spaceOnly = true;       // its text so far is white space
    int holds = -1;              // the list whose container is its first child (a property)
    int container = -1;          // the list it is the container of (an rdf:Seq, Bag or Alt)
    int within = -1;             // the innermost list it lies in
    QString text;
};

struct Binding {
    QStringView prefix; // empty: the default namespace
    QString uri;        // empty: none (an undeclared default)
};

struct Attribute {
    QStringView qualified;
    QString value;
    bool declaration = false; // of a namespace
    QString ns;               // empty: in no namespace
    QStringView local;
};

class Reader {
public:
    explicit Reader(QStringView text) : t_(text) {}

    // False when the text is not read (see XMPProperties::read).
    bool run() {
        if (!prolog()) return false;
        if (!startTag()) return false;
        while (!open_.empty()) {
            if (i_ >= t_.size()) return false;
            const QChar c = t_[i_];
            bool ok = true;
            if (c == u'<') {
                const QChar next = i_ + 1 < t_.size() ? t_[i_ + 1] : QChar();
                if (next == u'/') ok = endTag();
                else if (next != u'!' && next != u'?') ok = startTag();
                else if (at(u"<!--")) ok = comment();
                else if (at(u"<![CDATA[")) ok = cdata();
                else if (at(u"<?")) ok = instruction();
                else ok = false;
            } else {
                ok = text();
            }
            if (!ok) return false;
        }
        return true;
    }

    XMPProperties properties;
    std::vector<bool> broken; // by list: a list property with more than its container in it

private:
    bool at(QStringView s) const { return t_.sliced(i_).startsWith(s); }

    void skipSpace() {
        while (i_ < t_.size() && isSpace(t_[i_])) ++i_;
    }

    // A name at i_ (XML's Name production); empty when none.
    QStringView name() {
        const qsizetype start = i_;
        while (i_ < t_.size()) {
            const char16_t c = t_[i_].unicode();
            if (QChar::isHighSurrogate(c)) {
                // Beyond the basic plane: name characters up to U+EFFFF.
                if (c > 0xDB7F || i_ + 1 >= t_.size() || !t_[i_ + 1].isLowSurrogate()) break;
                i_ += 2;
                continue;
            }
            if (i_ == start ? !isNameStart(c) : !isNameChar(c)) break;
            ++i_;
        }
        return t_.sliced(start, i_ - start);
    }

    // Checks [from, to) holds only XML characters.
    bool validChars(qsizetype from, qsizetype to) const {
        for (qsizetype k = from; k < to; ++k) {
            const char16_t c = t_[k].unicode();
            if (isPlainChar(c)) continue;
            if (!QChar::isHighSurrogate(c) || k + 1 >= to || !t_[k + 1].isLowSurrogate()) return false;
            ++k;
        }
        return true;
    }

    // Skips to after `end`, checking the characters passed; false when there is no end.
    bool skipPast(QStringView end) {
        const qsizetype found = t_.indexOf(end, i_);
        if (found < 0 || !validChars(i_, found)) return false;
        i_ = found + end.size();
        return true;
    }

    // The XML declaration, comments, processing instructions and white space up to the first element.
    bool prolog() {
        if (at(u"<?xml") && i_ + 5 < t_.size() && isSpace(t_[i_ + 5])) {
            const qsizetype start = i_;
            if (!skipPast(u"?>")) return false;
            if (!t_.sliced(start, i_ - start).contains(u"version")) return false;
        }
        for (;;) {
            skipSpace();
            if (at(u"<!--")) {
                if (!comment()) return false;
            } else if (at(u"<?")) {
                if (!instruction()) return false;
            } else {
                // A document type may declare entities of the file's own: such a file is not read at all.
                return i_ < t_.size() && t_[i_] == u'<' && !at(u"<!");
            }
        }
    }

    bool comment() {
        i_ += 4;
        const qsizetype dashes = t_.indexOf(u"--", i_);
        if (dashes < 0 || dashes + 2 >= t_.size() || t_[dashes + 2] != u'>' || !validChars(i_, dashes)) return false;
        i_ = dashes + 3;
        return true;
    }

    bool instruction() {
        i_ += 2;
        const QStringView target = name();
        if (target.isEmpty() || target.compare(u"xml", Qt::CaseInsensitive) == 0) return false;
        if (at(u"?>")) {
            i_ += 2;
            return true;
        }
        if (i_ >= t_.size() || !isSpace(t_[i_])) return false;
        return skipPast(u"?>");
    }

    bool cdata() {
        i_ += 9;
        const qsizetype end = t_.indexOf(u"]]>", i_);
        if (end < 0 || !validChars(i_, end)) return false;
        Frame& frame = open_.back();
        markText(frame);
        if (frame.children == 0) appendNormalised(frame.text, i_, end, false);
        i_ = end + 3;
        return true;
    }

    // A reference at i_ (after '&') appended to out.
    bool reference(QString& out) {
        ++i_;
        const qsizetype semicolon = t_.indexOf(u';', i_);
        if (semicolon < 0) return false;
        const QStringView body = t_.sliced(i_, semicolon - i_);
        i_ = semicolon + 1;
        if (body.startsWith(u'#')) {
            const bool hex = body.size() > 1 && body[1] == u'x';
            const QStringView digits = body.sliced(hex ? 2 : 1);
            if (digits.isEmpty() || digits.size() > 8) return false;
            char32_t code = 0;
            for (QChar d : digits) {
                int v = -1;
                if (d >= u'0' && d <= u'9') v = d.unicode() - u'0';
                else if (hex && d >= u'a' && d <= u'f') v = d.unicode() - u'a' + 10;
                else if (hex && d >= u'A' && d <= u'F') v = d.unicode() - u'A' + 10;
                if (v < 0) return false;
                code = code * (hex ? 16 : 10) + char32_t(v);
            }
            if (!isCodePoint(code)) return false;
            out.append(QStringView(QChar::fromUcs4(code)));
            return true;
        }
        static constexpr std::pair<const char16_t*, char16_t> entities[] = {
            {u"lt", u'<'}, {u"gt", u'>'}, {u"amp", u'&'}, {u"apos", u'\''}, {u"quot", u'"'}};
        for (const auto& [entity, c] : entities)
            if (body == QStringView(entity)) {
                out.append(QChar(c));
                return true;
            }
        return false; // no entity of the file's own is ever read
    }

    // [from, to) with its line ends made "\n" (or, in attribute values, every white space made " ").
    void appendNormalised(QString& out, qsizetype from, qsizetype to, bool attribute) const {
        qsizetype run = from;
        for (qsizetype k = from; k < to; ++k) {
            const QChar c = t_[k];
            if (c == u'\r' || (attribute && (c == u'\n' || c == u'\t'))) {
                out.append(t_.sliced(run, k - run));
                out.append(attribute ? u' ' : u'\n');
                if (c == u'\r' && k + 1 < to && t_[k + 1] == u'\n') ++k;
                run = k + 1;
            }
        }
        out.append(t_.sliced(run, to - run));
    }

    // A quoted attribute value at i_, decoded.
    bool attributeValue(QString& value) {
        if (i_ >= t_.size() || (t_[i_] != u'"' && t_[i_] != u'\'')) return false;
        const QChar quote = t_[i_++];
        for (;;) {
            qsizetype k = i_;
            bool plain = true; // printable characters of the basic plane only
            for (; k < t_.size() && t_[k] != quote && t_[k] != u'&' && t_[k] != u'<'; ++k)
                plain = plain && t_[k] >= u' ' && t_[k] < QChar(0xD800);
            if (k >= t_.size() || t_[k] == u'<' || (!plain && !validChars(i_, k))) return false;
            if (plain && value.isEmpty() && t_[k] == quote)
                value = t_.sliced(i_, k - i_).toString(); // the common case: one piece, nothing to change
            else
                appendNormalised(value, i_, k, true);
            i_ = k;
            if (t_[k] == quote) {
                ++i_;
                return true;
            }
            if (!reference(value)) return false;
        }
    }

    // The namespace bound to prefix (empty: none); false when the prefix is not bound.
    bool resolve(QStringView prefix, QString& ns) const {
        if (prefix == u"xml") {
            ns = xmlURI;
            return true;
        }
        for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b)
            if (b->prefix == prefix) {
                ns = b->uri;
                return true;
            }
        ns.clear();
        return prefix.isEmpty(); // no default namespace: in none
    }

    static size_t hash(QStringView s) {
        size_t h = size_t(s.size());
        for (QChar c : s) h = h * 31 + c.unicode();
        return h;
    }

    // Whether the keys (a hash and an index) name different things. Sorted by hash, then by what they
    // name (less(m, n)): names made to share a hash cost a comparison each, never a comparison per pair.
    template <class Less>
    static bool distinct(std::vector<std::pair<size_t, size_t>>& keys, Less less) {
        const auto before = [&less](const auto& a, const auto& b) {
            return a.first != b.first ? a.first < b.first : less(a.second, b.second);
        };
        std::sort(keys.begin(), keys.end(), before);
        for (size_t k = 1; k < keys.size(); ++k)
            if (!before(keys[k - 1], keys[k])) return false;
        return true;
    }

    // Splits a qualified name; false when it is no name of the namespaces' form.
    static bool split(QStringView qualified, QStringView& prefix, QStringView& local) {
        const qsizetype colon = qualified.indexOf(u':');
        if (colon < 0) {
            prefix = {};
            local = qualified;
            return true;
        }
        prefix = qualified.first(colon);
        local = qualified.sliced(colon + 1);
        return !prefix.isEmpty() && !local.isEmpty() && !local.contains(u':') && isNameStart(local[0].unicode());
    }

    bool startTag() {
        ++i_;
        Frame frame;
        frame.qualified = name();
        if (frame.qualified.isEmpty()) return false;
        attributes_.clear();
        for (;;) {
            const qsizetype before = i_;
            skipSpace();
            if (i_ >= t_.size()) return false;
            if (t_[i_] == u'>' || (t_[i_] == u'/' && i_ + 1 < t_.size() && t_[i_ + 1] == u'>')) break;
            if (i_ == before) return false; // attributes are set apart by white space
            Attribute a;
            a.qualified = name();
            if (a.qualified.isEmpty()) return false;
            skipSpace();
            if (i_ >= t_.size() || t_[i_] != u'=') return false;
            ++i_;
            skipSpace();
            if (!attributeValue(a.value)) return false;
            attributes_.push_back(std::move(a));
        }
        const bool empty = t_[i_] == u'/';
        i_ += empty ? 2 : 1;
        if (int(open_.size()) >= XMPProperties::maxDepth) return false;

        // Namespace declarations first: they hold for the element's own name and attributes.
        frame.bindings = qsizetype(bindings_.size());
        for (Attribute& a : attributes_) {
            QStringView prefix;
            if (a.qualified[0] != u'x' || !a.qualified.startsWith(u"xmlns")) {
                continue;
            } else if (a.qualified.size() == 5) {
                prefix = {};
            } else if (a.qualified[5] == u':') {
                prefix = a.qualified.sliced(6);
                if (prefix.isEmpty() || prefix.contains(u':') || prefix == u"xmlns" || a.value.isEmpty()) return false;
            } else {
                continue;
            }
            // xml is bound to its own namespace only, and that namespace and xmlns's to no other prefix.
            if ((prefix == u"xml") != (a.value == xmlURI) || a.value == xmlnsURI) return false;
            a.declaration = true;
            if (prefix != u"xml") bindings_.push_back({prefix, namespaceOf(a.value)});
        }
        QStringView prefix;
        if (!split(frame.qualified, prefix, frame.local) || prefix == u"xmlns" || !resolve(prefix, frame.ns))
            return false;
        for (Attribute& a : attributes_) {
            if (a.declaration) continue;
            QStringView attributePrefix;
            if (!split(a.qualified, attributePrefix, a.local)) return false;
            if (attributePrefix.isEmpty()) continue; // in no namespace
            if (!resolve(attributePrefix, a.ns) || a.ns.isEmpty()) return false;
        }
        // No attribute twice, by name or by namespace and local name.
        if (attributes_.size() > 1) {
            names_.clear();
            spaced_.clear();
            for (size_t k = 0; k < attributes_.size(); ++k) {
                const Attribute& a = attributes_[k];
                names_.push_back({hash(a.qualified), k});
                // Equal namespaces are equally long: their lengths stand in for hashing them.
                if (!a.ns.isEmpty()) spaced_.push_back({hash(a.local) ^ (size_t(a.ns.size()) << 32), k});
            }
            const auto& all = attributes_;
            const auto byName = [&all](size_t m, size_t n) { return all[m].qualified < all[n].qualified; };
            const auto byNamespace = [&all](size_t m, size_t n) {
                const int local = all[m].local.compare(all[n].local);
                return local != 0 ? local < 0 : all[m].ns < all[n].ns;
            };
            if (!distinct(names_, byName) || !distinct(spaced_, byNamespace)) return false;
        }

        const bool inRDF = frame.ns == XMPProperties::rdf;
        frame.property = !frame.ns.isEmpty() && !inRDF;
        frame.item = inRDF && frame.local == u"li";
        if (!open_.empty()) {
            Frame& parent = open_.back();
            ++parent.children;
            frame.within = parent.within;
            if (parent.holds >= 0) broken[size_t(parent.holds)] = true; // a second child
            if (parent.property && parent.children == 1 && parent.spaceOnly && inRDF && isContainer(frame.local)) {
                // The parent's name and namespace are read back from the list when it closes.
                parent.holds = frame.container = frame.within = int(properties.lists.size());
                properties.lists.push_back({{}, {}, frame.local.toString(), 0, {}});
                broken.push_back(false);
            }
            if (frame.item && parent.container >= 0) ++properties.lists[size_t(parent.container)].entries;
        }
        for (Attribute& a : attributes_)
            if (!a.ns.isEmpty()) properties.attributes.push_back({a.ns, a.local.toString(), std::move(a.value)});
        open_.push_back(std::move(frame));
        return empty ? close() : true;
    }

    bool endTag() {
        i_ += 2;
        const QStringView qualified = name();
        skipSpace();
        if (i_ >= t_.size() || t_[i_] != u'>' || qualified != open_.back().qualified) return false;
        ++i_;
        return close();
    }

    // Ends the innermost open element.
    bool close() {
        Frame frame = std::move(open_.back());
        open_.pop_back();
        if (frame.holds >= 0) {
            List& list = properties.lists[size_t(frame.holds)];
            list.ns = frame.ns;
            list.name = frame.local.toString();
        } else if (frame.children == 0) {
            if (frame.item && frame.within >= 0)
                properties.lists[size_t(frame.within)].items.append(std::move(frame.text));
            else if (frame.property)
                properties.elements.push_back({frame.ns, frame.local.toString(), std::move(frame.text)});
        }
        bindings_.resize(size_t(frame.bindings));
        return true;
    }

    void markText(Frame& frame) {
        frame.spaceOnly = false;
        if (frame.holds >= 0) broken[size_t(frame.holds)] = true;
    }

    // Character data and references up to the next markup.
    bool text() {
        Frame& frame = open_.back();
        for (;;) {
            const qsizetype start = i_;
            bool space = true, bracket = false;
            while (i_ < t_.size() && t_[i_] != u'<' && t_[i_] != u'&') {
                if (space && !isSpace(t_[i_])) space = false;
                bracket = bracket || t_[i_] == u']';
                ++i_;
            }
            if (!space) {
                if ((bracket && t_.sliced(start, i_ - start).contains(u"]]>")) || !validChars(start, i_)) return false;
                markText(frame);
            }
            if (frame.children == 0) appendNormalised(frame.text, start, i_, false);
            if (i_ >= t_.size() || t_[i_] == u'<') return true;
            scratch_.clear();
            if (!reference(frame.children == 0 ? frame.text : scratch_)) return false;
            markText(frame); // a reference is text even when it stands for white space
        }
    }

    QStringView t_;
    qsizetype i_ = 0;
    std::vector<Frame> open_;
    std::vector<Binding> bindings_;
    std::vector<Attribute> attributes_;
    std::vector<std::pair<size_t, size_t>> names_, spaced_; // duplicate checks
    QString scratch_;
};

} // namespace

std::optional<XMPProperties> XMPProperties::read(QStringView text) {
    if (text.startsWith(QChar(0xFEFF))) text = text.sliced(1);
    Reader reader(text);
    if (!reader.run()) return std::nullopt; // what follows the first top-level element is not read
    XMPProperties& properties = reader.properties;
    // Lists with more than their container in them are no lists.
    std::vector<List> lists;
    lists.reserve(properties.lists.size());
    for (size_t i = 0; i < properties.lists.size(); ++i)
        if (!reader.broken[i]) lists.push_back(std::move(properties.lists[i]));
    properties.lists = std::move(lists);
    return std::move(properties);
}

} // namespace lumivale
