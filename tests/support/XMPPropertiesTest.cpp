/*
 * Feeds handwritten XMP packets to the reader and checks which texts it accepts and which
 * attributes, elements and lists it gives back. The table of accepted and refused texts is also
 * run through Qt's XML reader, so that a wrong expectation in the table shows up as well. Values
 * are looked up by namespace URI and local name, because a packet may bind any prefix to a URI.
 */
#include "support/XMPProperties.h"

#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace lumivale;

namespace {

// Qt's namespace-aware reader, read up to the end of the first top-level element: the reference for
// which texts are well-formed.
bool qtReads(const QString& text) {
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) ++depth;
        // The depth is back at 0 when the outermost element closes. Returning there leaves the
        // rest unread, so a stray "<after" behind the packet does no harm.
        if (token == QXmlStreamReader::EndElement && --depth == 0) return !reader.hasError();
    }
    // Reached when the reader hits an error or runs out of text before the outermost element
    // closes, as with an empty text.
    return false;
}

// Body and attributes are pasted in unescaped, so a case can put broken markup into an otherwise
// sound packet. Prefixes such as p and q are not bound here; a case that uses them has to declare
// them itself.
QString packet(const QString& body, const QString& attributes = {}) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"" +
           attributes + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// The marker "<absent>" keeps a missing attribute apart from one whose value is empty.
QString attribute(const XMPProperties& p, const QString& ns, const char* name) {
    for (const auto& a : p.attributes)
        if (a.ns == ns && a.name == QLatin1StringView(name)) return a.value;
    return QStringLiteral("<absent>");
}

QString element(const XMPProperties& p, const QString& ns, const char* name) {
    for (const auto& e : p.elements)
        if (e.ns == ns && e.name == QLatin1StringView(name)) return e.text;
    return QStringLiteral("<absent>");
}

} // namespace

TEST(XMPPropertiesRead, RefusesWhatIsNotWellFormedAsAConformingReaderDoes) {
    // Some refusals rest on one detail. crs:A and c:A are the same attribute twice, since both
    // prefixes stand for one URI. &#x110000; is one past the last code point, 0x10FFFF. "--" may
    // not occur inside a comment, nor may a comment end in "--->".
    struct Case {
        QString text;
        bool reads;
        // False leaves out the comparison with Qt, for a text on which Qt's verdict differs from
        // the expected one.
        bool likeQt = true;
    } cases[] = {
        {packet("<crs:A>1</crs:A>", " crs:B=\"2\""), true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><?xpacket begin=\"\"?>\n" + packet(""), true},
        {packet("") + "<?xpacket end=\"w\"?> anything <after", true}, // what follows is not read
        {packet("<a>x<![CDATA[<&]]>y</a><!-- - --><?pi x?><b/>"), true},
        {packet("<p:a xmlns:p=\"urn:p\"><p:b/></p:a>"), true},
        {packet("<a xmlns=\"urn:d\"><b xmlns=\"\"/></a>"), true},
        {packet("<a xml:lang=\"en\" é=\"1\" _.-·=\"2\"/>"), true},
        {packet("<a>&#x1F600;&#233;&lt;&gt;&amp;&apos;&quot;</a>"), true},
        {packet("", " crs:A=\"1\"\r\n\tcrs:B='2'"), true},
        {"", false},
        {"   ", false},
        {"text <a/>", false},
        {" <?xml version=\"1.0\"?><a/>", false},          // a declaration only at the start
        {"<a><?xml version=\"1.0\"?></a>", false},
        {packet("<crs:A>1</crs:A"), false},
        {packet("<crs:A>1</crs:B>"), false},
        {packet("<crs:A>1"), false},
        {packet("<q:A/>"), false},                         // unbound prefixes
        {packet("<a q:b=\"1\"/>"), false},
        {packet("", " crs:A=\"1\" crs:A=\"2\""), false},   // twice, by name
        {packet("", " xmlns:c=\"http://ns.adobe.com/camera-raw-settings/1.0/\" crs:A=\"1\" c:A=\"2\""), false},
        {packet("", " crs:A=\"1\"crs:B=\"2\""), false},
        {packet("", " crs:A=1"), false},
        {packet("", " crs:A=\"a<b\""), false},
        {packet("", " crs:A=\"&nope;\""), false},
        {packet("<a>&nope;</a>"), false},
        {packet("<a>&amp</a>"), false},
        {packet("<a>&#0;</a>"), false},
        {packet("<a>&#xD800;</a>"), false},
        {packet("<a>&#x110000;</a>"), false},
        {packet("<a>&#x;</a>"), false},
        {packet(QString("<a>") + QChar(1) + "</a>"), false},
        {packet(QString("<a>") + QChar(0xFFFE) + "</a>"), false},
        {packet(QString("<a>") + QChar(0xD800) + "</a>"), false, false}, // Qt reads it as "?"
        {packet("<a>x]]>y</a>"), false},
        {packet("<a><![CDATA[x</a>"), false},
        {packet("<!-- a -- b -->"), false},
        {packet("<!-- a --->"), false},
        {packet("<1a/>"), false},
        {packet("<:a/>"), false},
        {packet("<a:/>"), false},
        {packet("<p:a:b xmlns:p=\"urn:p\"/>"), false},
        {packet("<a xmlns:p=\"\"/>"), false},
        {packet("<a xmlns:xml=\"urn:other\"/>"), false},
        {packet("<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>"), false},
        {packet("<a xmlns:xmlns=\"urn:p\"/>"), false},
        {packet("<xmlns:a/>"), false},
        {packet("<p:a xmlns:p=\"urn:p\"/><p:b/>"), false}, // a binding ends with its element
        {packet("<!ELEMENT a ANY>"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XMPProperties::read(c.text).has_value(), c.reads) << c.text.toStdString();
        if (c.likeQt) {
            EXPECT_EQ(qtReads(c.text), c.reads) << "Qt: " << c.text.toStdString();
        }
    }
}

TEST(XMPPropertiesRead, RefusesDocumentTypesAndDepth) {
    // Well-formed, but a document type may declare entities of the file's own.
    EXPECT_FALSE(XMPProperties::read(u"<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"));
    // Refused although no entity is declared or used: the document type alone is enough.
    EXPECT_FALSE(XMPProperties::read(u"<?xml version=\"1.0\"?><!DOCTYPE a><a/>"));
    // nested(2) gives <a><a></a></a>. The outermost element counts as level 1, so maxDepth levels
    // are still read and one more is not.
    const auto nested = [](int depth) { return QString("<a>").repeated(depth) + QString("</a>").repeated(depth); };
    EXPECT_TRUE(XMPProperties::read(nested(XMPProperties::maxDepth)));
    EXPECT_FALSE(XMPProperties::read(nested(XMPProperties::maxDepth + 1)));
    // At this depth a reader that recursed without a limit could exhaust the stack.
    EXPECT_FALSE(XMPProperties::read(nested(100000)));
}

TEST(XMPPropertiesRead, DecodesTextByNamespace) {
    const QString p = "urn:p";
    // In A, text, references and CDATA join into one value, and the written \r\n and \r each
    // become \n. The prefix q is bound again on the inner element, so B belongs to urn:p but C to
    // urn:other. In G, \r\n gives one space and not two, as line ends are reduced to \n before
    // white space becomes spaces, while the tab from &#9; stays a tab.
    const auto read = XMPProperties::read(packet(
        "<crs:A>a &amp; b&#x1F600;&#10;<![CDATA[<c>]]>\r\nd\re</crs:A>"
        "<q:B xmlns:q=\"urn:p\"><q:C xmlns:q=\"urn:other\">inner</q:C></q:B>"
        "<D xmlns=\"urn:p\">default</D><E>none</E>"
        "<crs:F><rdf:Seq><rdf:li>1</rdf:li><rdf:li><![CDATA[ ]]></rdf:li><rdf:li/></rdf:Seq></crs:F>",
        " crs:G=\"x&#9;y\r\nz\tw&lt;\" xmlns:p2=\"urn:p\" p2:H='&quot;'"));
    ASSERT_TRUE(read);
    // U+1F600 lies above 0xFFFF and takes two QChars, a surrogate pair.
    EXPECT_EQ(element(*read, XMPProperties::crs, "A"), QString::fromUtf8("a & b\U0001F600\n<c>\nd\ne"));
    EXPECT_EQ(element(*read, "urn:other", "C"), "inner");
    EXPECT_EQ(element(*read, p, "B"), "<absent>"); // it holds an element
    EXPECT_EQ(element(*read, p, "D"), "default");
    EXPECT_EQ(element(*read, "", "E"), "<absent>"); // in no namespace
    // Attribute values: references decoded, white space characters written as such made spaces.
    EXPECT_EQ(attribute(*read, XMPProperties::crs, "G"), "x\ty z w<");
    // Written with the prefix p2 but found by its URI.
    EXPECT_EQ(attribute(*read, p, "H"), "\"");
    ASSERT_EQ(read->lists.size(), 1u);
    EXPECT_EQ(read->lists[0].name, "F");
    EXPECT_EQ(read->lists[0].kind, "Seq");
    // The empty rdf:li counts as an entry and gives an empty item, and the single space from the
    // CDATA section is not trimmed away.
    EXPECT_EQ(read->lists[0].entries, 3);
    EXPECT_EQ(read->lists[0].items, (QStringList{"1", " ", ""}));
}
