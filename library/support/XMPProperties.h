#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace lumivale {

// The properties of an XMP packet read as XML: names are known by their namespace URI whatever prefix the
// file binds to it, and character references, the five entities and CDATA sections are decoded. Every
// list below is in document order, nested descriptions included. Pure, any thread.
struct XMPProperties {
    // An attribute in a namespace, on any element.
    struct Attribute {
        QString ns;
        QString name;
        QString value;
    };
    // An element in a namespace (other than RDF's) that holds text only, its text untrimmed.
    struct Element {
        QString ns;
        QString name;
        QString text;
    };
    // An element in a namespace (other than RDF's) whose content is one rdf:Seq, rdf:Bag or rdf:Alt.
    struct List {
        QString ns;
        QString name;
        QString kind;      // "Seq", "Bag" or "Alt"
        int entries = 0;   // the container's rdf:li, whatever they hold
        QStringList items; // the text of every rdf:li inside that holds text only, untrimmed
    };

    std::vector<Attribute> attributes;
    std::vector<Element> elements;
    std::vector<List> lists;

    // Elements nested deeper than this make the text unreadable as XMP.
    static constexpr int maxDepth = 256;

    // None when the text is not well-formed, namespace-correct XML up to the end of its first top-level
    // element, holds a document type declaration (no entity of the file's own is ever expanded), or nests
    // deeper than maxDepth. A leading byte-order mark is skipped; what follows the first top-level element
    // is not read.
    static std::optional<XMPProperties> read(QStringView text);

    // Well-known namespaces.
    static const QString rdf; // "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
    static const QString xmp; // "http://ns.adobe.com/xap/1.0/", also bound as "xap" by older files
    static const QString dc;  // "http://purl.org/dc/elements/1.1/"
    static const QString crs; // "http://ns.adobe.com/camera-raw-settings/1.0/"
};

} // namespace lumivale
