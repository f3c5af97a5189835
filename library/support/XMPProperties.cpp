#include "support/XMPProperties.h"

#include <QXmlStreamReader>

namespace lumivale {

const QString XMPProperties::rdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString XMPProperties::xmp = QStringLiteral("http://ns.adobe.com/xap/1.0/");
const QString XMPProperties::dc = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString XMPProperties::crs = QStringLiteral("http://ns.adobe.com/camera-raw-settings/1.0/");

namespace {

// One open element.
struct Frame {
    bool property = false;  // in a namespace other than RDF's
    bool item = false;      // an rdf:li
    int children = 0;       // child elements so far
    bool spaceOnly = true;  // its text so far is white space
    int holds = -1;         // the list whose container is its first child (a property)
    int container = -1;     // the list it is the container of (an rdf:Seq, Bag or Alt)
    int within = -1;        // the innermost list it lies in
    QString text;
};

// The namespace as a shared copy of a well-known one where it is one: no text is copied per property.
QString namespaceOf(QStringView ns) {
    for (const QString* known : {&XMPProperties::crs, &XMPProperties::xmp, &XMPProperties::dc, &XMPProperties::rdf})
        if (ns == *known) return *known;
    return ns.toString();
}

bool isContainer(QStringView name) {
    return name == QLatin1StringView("Seq") || name == QLatin1StringView("Bag") || name == QLatin1StringView("Alt");
}

} // namespace

std::optional<XMPProperties> XMPProperties::read(QStringView text) {
    if (text.startsWith(QChar(0xFEFF))) text = text.sliced(1);
    QXmlStreamReader reader(text.toString());
    XMPProperties properties;
    std::vector<bool> broken; // by list: a list property with more than its container in it
    std::vector<Frame> open;
    bool done = false;
    while (!done && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            if (int(open.size()) >= maxDepth) return std::nullopt;
            const QStringView ns = reader.namespaceUri();
            const QStringView name = reader.name();
            const bool inRDF = ns == rdf;
            Frame frame;
            frame.property = !ns.isEmpty() && !inRDF;
            frame.item = inRDF && name == QLatin1StringView("li");
            if (!open.empty()) {
                Frame& parent = open.back();
                ++parent.children;
                frame.within = parent.within;
                if (parent.holds >= 0) broken[size_t(parent.holds)] = true; // a second child
                if (parent.property && parent.children == 1 && parent.spaceOnly && inRDF && isContainer(name)) {
                    // The parent's name and namespace are read back from the list when it closes.
                    parent.holds = frame.container = frame.within = int(properties.lists.size());
                    properties.lists.push_back({{}, {}, name.toString(), 0, {}});
                    broken.push_back(false);
                }
                if (frame.item && parent.container >= 0) ++properties.lists[size_t(parent.container)].entries;
            }
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                if (!attribute.namespaceUri().isEmpty())
                    properties.attributes.push_back({namespaceOf(attribute.namespaceUri()), attribute.name().toString(),
                                                     attribute.value().toString()});
            open.push_back(std::move(frame));
            break;
        }
        case QXmlStreamReader::Characters: {
            if (open.empty()) break; // white space around the packet
            Frame& frame = open.back();
            if (!reader.isWhitespace()) {
                frame.spaceOnly = false;
                if (frame.holds >= 0) broken[size_t(frame.holds)] = true;
            }
            if (frame.children == 0) frame.text += reader.text();
            break;
        }
        case QXmlStreamReader::EndElement: {
            Frame frame = std::move(open.back());
            open.pop_back();
            if (frame.holds >= 0) {
                List& list = properties.lists[size_t(frame.holds)];
                list.ns = namespaceOf(reader.namespaceUri());
                list.name = reader.name().toString();
            } else if (frame.children == 0) {
                if (frame.item && frame.within >= 0)
                    properties.lists[size_t(frame.within)].items.append(std::move(frame.text));
                else if (frame.property)
                    properties.elements.push_back(
                        {namespaceOf(reader.namespaceUri()), reader.name().toString(), std::move(frame.text)});
            }
            done = open.empty(); // what follows the packet is not read
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError() || !done) return std::nullopt;
    // Lists with more than their container in them are no lists.
    std::vector<List> lists;
    lists.reserve(properties.lists.size());
    for (size_t i = 0; i < properties.lists.size(); ++i)
        if (!broken[i]) lists.push_back(std::move(properties.lists[i]));
    properties.lists = std::move(lists);
    return properties;
}

} // namespace lumivale
