/*
 * Checks how a photo's XMP text is found and read. packet() picks the text, from a sidecar beside
 * the photo or else from a packet inside the image file, and parse() turns text into a
 * LightroomEdit with settings, rating, label and keywords. parse() has two ways to read:
 * well-formed XML goes by namespace and has its entities decoded, while anything else goes through
 * regular expressions that take the text as written. The two can differ on the same content, so
 * each has its own cases, followed by input that must fall back from the first to the second.
 */
#include "import/LightroomXMP.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;
using lumivale::testing::writeFile;

namespace {

// The marker tells a setting that is missing from one that is present with an empty value, which
// several cases depend on.
QString setting(const LightroomEdit& edit, const char* name) {
    return edit.settings.value(QString::fromLatin1(name), QStringLiteral("<absent>"));
}

} // namespace

// The fragment never binds its prefixes to namespaces, so it is read by the patterns. Elements are
// read after attributes and replace them, and list entries are joined with ", " into one value.
TEST(LightroomXMPParse, SettingsFromAttributesElementsAndLists) {
    const QString text = QStringLiteral(
        "<rdf:Description crs:Exposure2012=\"+0.35\" crs:WhiteBalance=\"As Shot\" crs:Contrast2012=\"10\"\n"
        "   crs:Empty=\"\" crs:Twice=\"1\">\n"
        " <crs:Contrast2012> 20 </crs:Contrast2012>\n"
        " <crs:ToneCurvePV2012><rdf:Seq><rdf:li>0, 0</rdf:li>\n<rdf:li>255, 255</rdf:li></rdf:Seq></crs:ToneCurvePV2012>\n"
        " <crs:None> <rdf:Bag>\n</rdf:Bag> </crs:None>\n"
        " <crs:Loc><rdf:Alt><rdf:li xml:lang=\"x-default\">A &amp; B</rdf:li></rdf:Alt></crs:Loc>\n"
        " <rdf:Description crs:Twice=\"2\" crs:Single='9' aux:Lens=\"50\"/>\n"
        "</rdf:Description>");
    const LightroomEdit edit = LightroomXMP::parse(text);
    EXPECT_EQ(setting(edit, "Exposure2012"), "+0.35");
    EXPECT_EQ(setting(edit, "WhiteBalance"), "As Shot");
    EXPECT_EQ(setting(edit, "Contrast2012"), "20"); // the element, read after the attribute, wins
    EXPECT_EQ(setting(edit, "Empty"), "");
    EXPECT_EQ(setting(edit, "Twice"), "2");          // the later of two attributes, nested or not
    EXPECT_EQ(setting(edit, "ToneCurvePV2012"), "0, 0, 255, 255");
    // A list element without any entry still gives "list" in this reading; read as XML, an empty
    // list gives an empty value.
    EXPECT_EQ(setting(edit, "None"), "list");
    EXPECT_EQ(setting(edit, "Loc"), "A &amp; B");    // entities stay as written
    EXPECT_EQ(setting(edit, "Single"), "<absent>"); // single quotes are not read
    // Only names with the crs prefix become settings, so the aux attribute is passed over.
    EXPECT_EQ(setting(edit, "Lens"), "<absent>");
    EXPECT_FALSE(edit.flag);
}

// An element's value has to be plain text up to a closing tag of exactly the same name. A nested
// tag, another name or a longer one such as AB means no setting. An empty element gives none
// either, unlike an empty attribute, which gives an empty value.
TEST(LightroomXMPParse, SimpleElementsTrimAndNeedTheirOwnClosingTag) {
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"<crs:A>\n  x y \t</crs:A>", "x y"},
        {"<crs:A>   </crs:A>", " "}, // only white space: its last character
        {"<crs:A></crs:A>", "<absent>"},
        {"<crs:A>1</crs:B>", "<absent>"},
        {"<crs:A>1</crs:AB>", "<absent>"},
        {"<crs:A>1<b/></crs:A>", "<absent>"},
        {"<crs:Ä1>é</crs:Ä1>", "é"},
    };
    for (const Case& c : cases) {
        const LightroomEdit edit = LightroomXMP::parse(QString::fromUtf8(c.text));
        // Takes the name from the case itself: the text before the first ">" is "<crs:A", and
        // dropping the five characters of "<crs:" leaves "A".
        const QString name = QString::fromUtf8(c.text).section(u'>', 0, 0).mid(5);
        EXPECT_EQ(edit.settings.value(name, QStringLiteral("<absent>")), QString::fromUtf8(c.value)) << c.text;
    }
}

// Ratings are clamped to 0..5, so -1 gives 0 and 7 gives 5. The attribute is tried first and wins
// if it reads; "3.5" does not, so the element's 1 is used. Labels are lowercased and kept only if
// they are a known English colour name, so "Orange" and "Rot" give none. Keywords are trimmed and
// blank ones dropped, duplicates stay, and only a Bag is read, not a Seq.
TEST(LightroomXMPParse, RatingLabelAndKeywords) {
    struct Case {
        const char* text;
        std::optional<int> rating;
        std::optional<QString> label;
        QStringList keywords;
    } cases[] = {
        {"xmp:Rating=\"-1\"", 0, {}, {}},
        {"xmp:Rating = \"5\" <xmp:Rating>2</xmp:Rating>", 5, {}, {}},
        {"<xmp:Rating> 7 </xmp:Rating>", 5, {}, {}},
        {"xmp:Rating=\"99999999999999999999\"", {}, {}, {}},
        {"xmp:Rating=\"3.5\" <xmp:Rating>1</xmp:Rating>", 1, {}, {}},
        {"xmp:Rating=\"\u0663\"", {}, {}, {}}, // other scripts' digits match but do not read
        {"xmp:Label=\" Purple\t\"", {}, QStringLiteral("purple"), {}},
        {"xmp:Label=\"Orange\"", {}, {}, {}},
        {"xmp:Label=\"Rot\"", {}, {}, {}},
        {"<xmp:Label> Red\n</xmp:Label>", {}, {}, {}}, // a line break is not trimmed
        {"<xmp:Label> Red </xmp:Label>", {}, QStringLiteral("red"), {}},
        {"<dc:subject><rdf:Bag><rdf:li> Alps </rdf:li><rdf:li></rdf:li><rdf:li>Alps</rdf:li>"
         "<rdf:li>A&amp;B</rdf:li></rdf:Bag></dc:subject>",
         {}, {}, {"Alps", "Alps", "A&amp;B"}},
        {"<dc:subject><rdf:Seq><rdf:li>x</rdf:li></rdf:Seq></dc:subject>", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const LightroomEdit edit = LightroomXMP::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(edit.rating, c.rating) << c.text;
        EXPECT_EQ(edit.label, c.label) << c.text;
        EXPECT_EQ(edit.keywords, c.keywords) << c.text;
    }
}

TEST(LightroomXMPParse, EmptyTextGivesAnEmptyEdit) {
    const LightroomEdit edit = LightroomXMP::parse(QString());
    EXPECT_TRUE(edit.settings.isEmpty());
    // An optional is true when it holds a value, whatever the value is, so even a rating of 0
    // would fail here.
    EXPECT_FALSE(edit.rating || edit.label || edit.flag);
    EXPECT_TRUE(edit.keywords.isEmpty());
}

// The name is kept as written, with its leading space, unlike settings and keywords, which are
// trimmed.
TEST(LightroomXMPPresetName, LocalisedElementWinsOverTheAttribute) {
    EXPECT_EQ(LightroomXMP::presetName(u"crs:Name=\"Attr\" <crs:Name> <rdf:Alt>\n <rdf:li xml:lang=\"x-default\">"
                                       u" Warm Film</rdf:li></rdf:Alt></crs:Name>"),
              QStringLiteral(" Warm Film"));
    EXPECT_EQ(LightroomXMP::presetName(u"crs:Name = \"Cool\""), QStringLiteral("Cool"));
    // An empty name does not count as found, so the search goes on to the next attribute.
    EXPECT_EQ(LightroomXMP::presetName(u"crs:Name=\"\" crs:Name=\"Second\""), QStringLiteral("Second"));
    // An empty entry gives no name at all rather than an empty one.
    EXPECT_FALSE(LightroomXMP::presetName(u"<crs:Name><rdf:Alt><rdf:li></rdf:li></rdf:Alt></crs:Name>"));
}

// Each match gives its capture groups only, without the whole match, and a group that took no part
// is an empty string, so group positions stay fixed. With ASCII-only classes the last check would
// find just the "t" of "été".
TEST(LightroomXMPMatches, GroupsOfEveryMatchAndBadPatterns) {
    const auto found = LightroomXMP::matches(QStringLiteral("(a)|(b)"), QStringLiteral("ab"));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (QStringList{"a", ""}));
    EXPECT_EQ(found[1], (QStringList{"", "b"}));
    EXPECT_EQ(LightroomXMP::matches(QStringLiteral("x"), QStringLiteral("xx")).size(), 2u);
    // A pattern without groups still gives one entry per match, each an empty list, so the size
    // remains a usable count.
    EXPECT_TRUE(LightroomXMP::matches(QStringLiteral("x"), QStringLiteral("xx"))[0].isEmpty());
    // A pattern that does not compile gives no matches instead of an error.
    EXPECT_TRUE(LightroomXMP::matches(QStringLiteral("(unclosed"), QStringLiteral("unclosed")).empty());
    // Unicode classes, as ICU has them.
    EXPECT_EQ(LightroomXMP::matches(QStringLiteral("(\\w+)"), QStringLiteral("été"))[0][0], "été");
}

// The steps build on each other in one folder, so their order matters. They also need a file
// system that keeps .xmp and .XMP apart, because both exist at once and the lowercase one is
// preferred.
TEST(LightroomXMPPacket, SidecarsComeFirstAndObeyTheSizeLimit) {
    QTemporaryDir dir;
    const QString photo = dir.filePath("IMG_0001.CR2");
    writeFile(photo, "raw");
    EXPECT_FALSE(LightroomXMP::packet(photo));
    // The sidecar's name replaces the photo's extension; one that appends to it is not looked for.
    writeFile(dir.filePath("IMG_0001.CR2.xmp"), "never read");
    EXPECT_FALSE(LightroomXMP::packet(photo));
    writeFile(dir.filePath("IMG_0001.XMP"), "upper");
    EXPECT_EQ(LightroomXMP::packet(photo), "upper");
    writeFile(dir.filePath("IMG_0001.xmp"), "");
    EXPECT_EQ(LightroomXMP::packet(photo), ""); // empty, not absent
    // The literal is split because "\xffb" would be read as one longer hex escape. The byte 0xFF
    // is not valid UTF-8 and becomes the replacement character instead of making the whole sidecar
    // unreadable.
    writeFile(dir.filePath("IMG_0001.xmp"), QByteArray("a\xff") + "b");
    EXPECT_EQ(LightroomXMP::packet(photo), QString::fromUtf8("a\uFFFDb"));
    writeFile(dir.filePath("IMG_0001.xmp"), QByteArray(LightroomXMP::maxSidecarSize, 'x'));
    // A file of exactly the limit is already too large. It is skipped as if it were absent, and
    // the uppercase sidecar gets its turn.
    EXPECT_EQ(LightroomXMP::packet(photo), "upper");
    QFile::remove(dir.filePath("IMG_0001.XMP"));
    EXPECT_FALSE(LightroomXMP::packet(photo)); // oversized sidecar, RAW photo: nothing
    QDir().mkdir(dir.filePath("folder.xmp"));
    // A folder that happens to have the sidecar's name must not be taken for one.
    EXPECT_FALSE(LightroomXMP::packet(dir.filePath("folder.jpg")));
    writeFile(dir.filePath("IMG_0002.xmp"), QByteArray(LightroomXMP::maxSidecarSize - 1, 'y'));
    // One byte under the limit is accepted. The photo itself does not exist here, so a sidecar is
    // enough.
    EXPECT_EQ(LightroomXMP::packet(dir.filePath("IMG_0002.DNG"))->size(), LightroomXMP::maxSidecarSize - 1);
}

// Without a sidecar, the packet is searched inside files with certain image extensions, in either
// case of letters; PNG is not among them. The result runs from the opening tag to the first
// closing tag after it, so the second closing tag in a.JPG is left out.
TEST(LightroomXMPPacket, EmbeddedPacketInTheFirstFourMillionBytes) {
    QTemporaryDir dir;
    // The packet is 62 bytes long. In c.tif it starts at 3,999,950 and ends at 4,000,012, just
    // past the window. In e.heic it starts at 262,140, four bytes before the 256 KiB mark, so the
    // opening tag itself lies across it.
    const QByteArray packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">xmp:Rating=\"4\"</x:xmpmeta>";
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QByteArray> expected;
    } cases[] = {
        {"a.JPG", "\xff\xd8junk" + packet + "tail</x:xmpmeta>", packet},
        {"b.png", "junk" + packet, std::nullopt},
        {"c.tif", QByteArray(3'999'950, 'z') + packet, std::nullopt}, // its end lies past the window
        {"d.dng", QByteArray(300'000, 'z') + packet, packet},           // spans read blocks
        {"e.heic", QByteArray(262'140, 'z') + packet + QByteArray(10, 'z'), packet},
        {"f.jpeg", "<x:xmpmeta only an opening", std::nullopt},
        {"g.tiff", "", std::nullopt},
    };
    for (const Case& c : cases) {
        writeFile(dir.filePath(c.name), c.bytes);
        const auto found = LightroomXMP::packet(dir.filePath(c.name));
        if (c.expected) {
            // Compared with the exact packet, so one byte too many at either end fails.
            EXPECT_EQ(found, QString::fromUtf8(*c.expected)) << c.name;
        } else {
            EXPECT_FALSE(found) << c.name;
        }
    }
    // A sidecar wins over the embedded packet.
    writeFile(dir.filePath("a.xmp"), "side");
    EXPECT_EQ(LightroomXMP::packet(dir.filePath("a.JPG")), "side");
}

namespace {

// A sidecar as Lightroom writes it, its namespaces bound to the given prefixes.
QString sidecar(const QString& body, const QString& crs = "crs", const QString& xmp = "xmp") {
    // The body continues inside the open rdf:Description tag: it may start with attributes and has
    // to supply the ">" itself. A body of only elements therefore begins with ">", and a missing
    // one leaves the text malformed, which would send it to the patterns instead.
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           " <rdf:Description rdf:about=\"\" xmlns:" + crs + "=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
           "   xmlns:" + xmp + "=\"http://ns.adobe.com/xap/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
           "   " + body + "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

} // namespace

// Here the namespace address decides what a name means, not its prefix. So "cr:" or "c:" work when
// bound to the develop settings namespace, and "crs:" gives nothing when bound to another one.
// Single quotes and CDATA also read in this form, which the patterns do not offer for attributes.
TEST(LightroomXMPParse, WellFormedXMPIsReadByNamespace) {
    struct Case {
        QString text;
        const char* setting; // Exposure2012
        std::optional<int> rating;
        std::optional<QString> label;
        QStringList keywords;
    } cases[] = {
        // the prefixes a file binds do not matter, nor does the older "xap"
        {sidecar("cr:Exposure2012=\"+0.50\" xap:Rating=\"1\">", "cr", "xap"), "+0.50", 1, {}, {}},
        {sidecar("><xap:Rating>3</xap:Rating><xap:Label>Green</xap:Label>", "crs", "xap"), "<absent>", 3, "green", {}},
        {sidecar("><c:Exposure2012> -1.2 </c:Exposure2012>", "c"), "-1.2", {}, {}, {}},
        // a file that binds crs to another namespace has no develop settings
        {QString(sidecar("crs:Exposure2012=\"1\">")).replace("camera-raw-settings", "other"), "<absent>", {}, {}, {}},
        // entities, character references and CDATA are decoded
        {sidecar("><dc:subject><rdf:Bag><rdf:li>Rock &amp; Roll</rdf:li><rdf:li>&#x43;af&#233;</rdf:li>"
                 "<rdf:li><![CDATA[<Night> & Day]]></rdf:li><rdf:li>&lt;&gt;&quot;&apos;</rdf:li></rdf:Bag></dc:subject>"),
         "<absent>", {}, {}, {"Rock & Roll", "Café", "<Night> & Day", "<>\"'"}},
        {sidecar("crs:Exposure2012='&#43;1.5'>"), "+1.5", {}, {}, {}},
        {sidecar("><crs:Exposure2012><![CDATA[0.25]]></crs:Exposure2012>"), "0.25", {}, {}, {}},
        // whole ratings written as decimals read; other fractions do not
        {sidecar("xmp:Rating=\"5.0\">"), "<absent>", 5, {}, {}},
        {sidecar("><xmp:Rating> 3.00 </xmp:Rating>"), "<absent>", 3, {}, {}},
        {sidecar("xmp:Rating=\"3.5\">"), "<absent>", {}, {}, {}},
        {sidecar("xmp:Rating=\"2.\">"), "<absent>", {}, {}, {}},
    };
    for (const Case& c : cases) {
        const LightroomEdit edit = LightroomXMP::parse(c.text);
        EXPECT_EQ(setting(edit, "Exposure2012"), c.setting) << c.text.toStdString();
        EXPECT_EQ(edit.rating, c.rating) << c.text.toStdString();
        EXPECT_EQ(edit.label, c.label) << c.text.toStdString();
        EXPECT_EQ(edit.keywords, c.keywords) << c.text.toStdString();
    }
    // The patterns' reading of text that is not XML is kept, and a whole decimal rating reads there too.
    EXPECT_EQ(LightroomXMP::parse(u"xmp:Rating=\"4.0\"").rating, 4);
    // The tag that is never closed keeps this from being XML, so the result comes from the
    // patterns.
    EXPECT_EQ(LightroomXMP::parse(u"<xmp:Rating>2.0</xmp:Rating> <unclosed>").rating, 2);
}

// The same kinds of lists as in the pattern cases, now read as XML. A list of texts is joined, an
// empty one gives an empty value, and one whose entries are structures gives "list", which is how
// unsupported features are noticed later.
TEST(LightroomXMPParse, ListsAndNestedDescriptionsReadAsXML) {
    const LightroomEdit edit = LightroomXMP::parse(sidecar(
        "crs:AlreadyApplied=\"True\">\n"
        "<crs:ToneCurvePV2012><rdf:Seq><rdf:li>0, 0</rdf:li><rdf:li>255, 255</rdf:li></rdf:Seq></crs:ToneCurvePV2012>\n"
        "<crs:GradientBasedCorrections><rdf:Seq/></crs:GradientBasedCorrections>\n"
        "<crs:PaintBasedCorrections><rdf:Seq><rdf:li><rdf:Description crs:CorrectionAmount=\"1\"/></rdf:li></rdf:Seq>"
        "</crs:PaintBasedCorrections>\n"
        "<crs:Look><rdf:Description crs:Name=\"Adobe Color\" crs:Amount=\"1\"/></crs:Look>\n"
        "<crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">Warm &amp; Soft</rdf:li></rdf:Alt></crs:Name>"));
    EXPECT_EQ(setting(edit, "AlreadyApplied"), "True");
    EXPECT_EQ(setting(edit, "ToneCurvePV2012"), "0, 0, 255, 255");
    EXPECT_EQ(setting(edit, "GradientBasedCorrections"), "");      // an empty list holds no entry
    EXPECT_EQ(setting(edit, "PaintBasedCorrections"), "list");      // entries that are not text
    EXPECT_EQ(setting(edit, "CorrectionAmount"), "1");              // nested descriptions count, as before
    // The description inside Look also has a Name, "Adobe Color", but the Name element comes later
    // and replaces it.
    EXPECT_EQ(setting(edit, "Name"), "Warm & Soft");
    // Look holds only a nested description and no text or list, so it gives no setting of its own,
    // although the attributes inside it are read.
    EXPECT_EQ(setting(edit, "Look"), "<absent>");
    EXPECT_EQ(LightroomXMP::presetName(sidecar("><crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">Warm &amp; Soft"
                                               "</rdf:li></rdf:Alt></crs:Name>")),
              "Warm & Soft");
    // The character reference 38 is an ampersand, so the attribute is decoded just as the
    // element's entity is.
    EXPECT_EQ(LightroomXMP::presetName(sidecar("crs:Name=\"Cool &#38; Clear\">")), "Cool & Clear");
}

// Three kinds of text that must not be read as XML but should still give their settings: one with
// a document type, one nested 5,000 levels deep and one cut off in the middle.
TEST(LightroomXMPParse, HostileXMLFallsBackToThePatterns) {
    // A document type declaration may define entities: it is never read as XML.
    const QString entities = "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
                             sidecar("crs:Exposure2012=\"1\"><dc:subject><rdf:Bag><rdf:li>&b;</rdf:li></rdf:Bag></dc:subject>");
    const LightroomEdit withEntities = LightroomXMP::parse(entities);
    EXPECT_EQ(setting(withEntities, "Exposure2012"), "1");
    // The reference stays as written. Expanded, it would be 8 times 10, or 80 letters, and further
    // levels of such entities would multiply that again.
    EXPECT_EQ(withEntities.keywords, QStringList{"&b;"});

    // Deeper than the reader goes: the patterns read it, without recursion.
    QString deep = sidecar("crs:Exposure2012=\"2\">" + QString("<a>").repeated(5000) + QString("</a>").repeated(5000));
    EXPECT_EQ(setting(LightroomXMP::parse(deep), "Exposure2012"), "2");
    // Cut short: what the patterns find.
    QString cut = sidecar("crs:Exposure2012=\"3\"><crs:Contrast2012>5</crs:Contrast2012>");
    // Ten characters into the tag leaves "<crs:Contr", so the text ends inside a tag, while the
    // exposure attribute before it is complete.
    cut.truncate(cut.indexOf("<crs:Contrast2012>") + 10);
    EXPECT_EQ(setting(LightroomXMP::parse(cut), "Exposure2012"), "3");
}
