/*
 * Checks how a rating and a colour label are taken from XMP text and from the sidecar file next to
 * a photo. Well-formed XML is read by namespace, and other text falls back to patterns over the
 * raw characters. Both ways end in the same Marks value, where rating 0 and an empty label mean
 * nothing usable was found. The later tests feed large or damaged input, where a careless search
 * would run for very long.
 */
#include "CatalogTestSupport.h"
#include "catalog/XMPSidecar.h"

#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

TEST(XMPSidecar, ReadsRatingAndLabelInBothForms) {
    // Ratings are held within 0 to 5, so 7 reads as 5 and -1 as 0. An attribute decides even when
    // its value is unusable: "Orange" hides the element's red, and a number too large for 64 bits
    // gives 0, not the element's 3. Names are matched with their case, while label values come
    // back in lower case.
    const struct {
        const char* xmp;
        qint64 rating;
        const char* label; // nullptr: no label
    } cases[] = {
        {R"(<rdf:Description xmp:Rating="4" xmp:Label="Red"/>)", 4, "red"},
        {"<xmp:Rating>7</xmp:Rating><xmp:Label>Green</xmp:Label>", 5, "green"},
        {"<xmp:Rating> -1 </xmp:Rating>", 0, nullptr},
        {R"(xmp:Label="Orange")", 0, nullptr},
        {"xmp:Label = \" \tBlue\t \"", 0, "blue"},
        {"<xmp:Label>\n Purple</xmp:Label>", 0, "purple"},
        {"<xmp:Label>Yellow\n</xmp:Label>", 0, nullptr},
        {R"(xmp:Rating="2" <xmp:Rating>5</xmp:Rating>)", 2, nullptr},
        {R"(xmp:Label="Orange" <xmp:Label>red</xmp:Label>)", 0, nullptr},
        {R"(xmp:Rating="99999999999999999999" <xmp:Rating>3</xmp:Rating>)", 0, nullptr},
        {"xmp:Rating\n=\n\"3\"", 3, nullptr},
        {R"(XMP:RATING="3" xmp:label="red")", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const auto& c : cases) {
        const XMPSidecar::Marks marks = XMPSidecar::parseMarks(QString::fromUtf8(c.xmp));
        EXPECT_EQ(marks.rating, c.rating) << c.xmp;
        if (c.label)
            EXPECT_EQ(marks.colorLabel, QString(c.label)) << c.xmp;
        else
            EXPECT_FALSE(marks.colorLabel) << c.xmp;
    }
}

TEST(XMPSidecar, WellFormedXMPIsReadByNamespace) {
    // The body starts inside the opening Description tag, so each caller supplies the closing ">"
    // itself, after its attributes or before its elements.
    const auto packet = [](const char* prefix, const char* body) {
        return QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                              "<rdf:Description xmlns:%1=\"http://ns.adobe.com/xap/1.0/\" %2</rdf:Description></rdf:RDF></x:xmpmeta>")
            .arg(QLatin1StringView(prefix), QLatin1StringView(body));
    };
    // The prefix is free as long as it is bound to the right namespace, and entities and CDATA are
    // resolved first. A decimal counts only when whole: 4.00 is 4, but 3.5 gives 0. The last case
    // keeps the xmp prefix under another namespace and must give nothing, which shows that
    // well-formed XML does not fall back to the patterns.
    const struct {
        QString xmp;
        qint64 rating;
        const char* label;
    } cases[] = {
        {packet("xap", "xap:Rating=\"3\" xap:Label=\"Red\">"), 3, "red"},
        {packet("xap", "><xap:Rating>1</xap:Rating>"), 1, nullptr},
        {packet("p", "><p:Rating> 5.0 </p:Rating><p:Label>&#x42;lue</p:Label>"), 5, "blue"},
        {packet("xmp", "xmp:Rating='4.00' xmp:Label='Gr&#101;en'>"), 4, "green"},
        {packet("xmp", "xmp:Rating=\"3.5\">"), 0, nullptr},
        {packet("xmp", "><xmp:Label><![CDATA[Purple]]></xmp:Label>"), 0, "purple"},
        {QString(packet("xmp", "xmp:Rating=\"3\">")).replace("xap/1.0", "other/1.0"), 0, nullptr},
    };
    for (const auto& c : cases) {
        const XMPSidecar::Marks marks = XMPSidecar::parseMarks(c.xmp);
        EXPECT_EQ(marks.rating, c.rating) << c.xmp.toStdString();
        EXPECT_EQ(marks.colorLabel, c.label ? std::optional<QString>(c.label) : std::nullopt) << c.xmp.toStdString();
    }
    // Text that is not XML keeps being read by its patterns; a whole rating written as a decimal reads there too.
    EXPECT_EQ(XMPSidecar::parseMarks(R"(xmp:Rating="2.0")").rating, 2);
}

TEST(XMPSidecar, FindsTheFileBesideThePhoto) {
    Scratch scratch;
    ASSERT_TRUE(writeFile(scratch.path("IMG_1.xmp"), R"(xmp:Rating="3")"));
    // The two spellings are separate files only where file names are case-sensitive; there the
    // lower-case one wins, so 3 is expected below and not 5.
    ASSERT_TRUE(writeFile(scratch.path("IMG_1.XMP"), R"(xmp:Rating="5")"));
    ASSERT_TRUE(writeFile(scratch.path("IMG_2.XMP"), R"(xmp:Label="Blue")"));
    // Only the last extension is swapped: a.b.jpg looks for a.b.xmp, not a.xmp.
    ASSERT_TRUE(writeFile(scratch.path("a.b.xmp"), R"(xmp:Rating="1")"));
    EXPECT_EQ(XMPSidecar::readMarks(scratch.path("IMG_1.CR2")).rating, 3);
    EXPECT_EQ(XMPSidecar::readMarks(scratch.path("IMG_2.JPG")).colorLabel, QString("blue"));
    EXPECT_EQ(XMPSidecar::readMarks(scratch.path("a.b.jpg")).rating, 1);
    EXPECT_EQ(XMPSidecar::readMarks(scratch.path("missing.jpg")), XMPSidecar::Marks{});
}

TEST(XMPSidecar, SurvivesOversizedBinaryAndOddFiles) {
    Scratch scratch;
    // Exactly at the limit: not read, so the upper-case file is used instead.
    const QByteArray rating(R"(xmp:Rating="4" )");
    QByteArray big(int(XMPSidecar::maxFileSize), ' ');
    // The rating replaces as many spaces as it is long, so the size stays exactly at the limit.
    big.replace(0, rating.size(), rating);
    ASSERT_EQ(big.size(), XMPSidecar::maxFileSize);
    ASSERT_TRUE(writeFile(scratch.path("big.xmp"), big));
    ASSERT_TRUE(writeFile(scratch.path("big.XMP"), R"(xmp:Rating="2")"));
    EXPECT_EQ(XMPSidecar::readMarks(scratch.path("big.jpg")).rating, 2);
    // One byte below the limit is read.
    big.chop(1);
    ASSERT_TRUE(writeFile(scratch.path("under.xmp"), big));
    EXPECT_EQ(XMPSidecar::readMarks(scratch.path("under.jpg")).rating, 4);

    // Invalid UTF-8, NULs and a long run of would-be values.
    QByteArray binary;
    // 131 is odd, so each run of 256 steps goes through all 256 byte values, NUL included.
    for (int i = 0; i < 300000; ++i) binary.append(char(i * 131 % 256));
    binary.append("\xff\xfe xmp:Rating=\"5\" ");
    // The opening tag is 11 characters and replaces 11, leaving a million bytes in which the label
    // never closes. The rating before it must still be found.
    binary.append(QByteArray(1'000'000, '<').replace(0, 11, "<xmp:Label>"));
    ASSERT_TRUE(writeFile(scratch.path("bin.xmp"), binary));
    EXPECT_EQ(XMPSidecar::readMarks(scratch.path("bin.jpg")).rating, 5);

    QByteArray manyLabels;
    // About 2.1 MB of openings without one closing tag: a search that ran to the end from each of
    // them would take quadratic time.
    for (int i = 0; i < 100000; ++i) manyLabels.append("<xmp:Label>          ");
    ASSERT_TRUE(writeFile(scratch.path("labels.xmp"), manyLabels));
    EXPECT_EQ(XMPSidecar::readMarks(scratch.path("labels.jpg")), XMPSidecar::Marks{});

    // A folder with the sidecar's name is not a file.
    ASSERT_TRUE(QDir().mkpath(scratch.path("dir.xmp")));
    EXPECT_EQ(XMPSidecar::readMarks(scratch.path("dir.jpg")), XMPSidecar::Marks{});
    ASSERT_TRUE(writeFile(scratch.path("empty.xmp"), ""));
    EXPECT_EQ(XMPSidecar::readMarks(scratch.path("empty.jpg")), XMPSidecar::Marks{});
}

TEST(XMPSidecar, LongRunsOfWhiteSpaceInsideAnElementAreReadInOnePass) {
    // White space that both the padding and the value could take, with no closing tag: a pattern that
    // tried every split of it would not finish.
    const QString open = QStringLiteral("<xmp:Label>") + QString(3'000'000, u' ') + QStringLiteral("x");
    EXPECT_EQ(XMPSidecar::parseMarks(open), XMPSidecar::Marks{});

    // 1.5 million white-space characters stand before the label, and half a million on each side
    // of the rating; the values must come out without them.
    const QString padded = QStringLiteral("<xmp:Label>") + QStringLiteral(" \n\t").repeated(500'000) +
                           QStringLiteral("Red</xmp:Label><xmp:Rating>") + QString(500'000, u' ') +
                           QStringLiteral("2") + QString(500'000, u' ') + QStringLiteral("</xmp:Rating>");
    const XMPSidecar::Marks marks = XMPSidecar::parseMarks(padded);
    EXPECT_EQ(marks.colorLabel, QString("red"));
    EXPECT_EQ(marks.rating, 2);

    // The quote is never closed, so the digits are no value at all, not a large rating held to 5.
    const QString digits = QStringLiteral("xmp:Rating=\"") + QString(3'000'000, u'7');
    EXPECT_EQ(XMPSidecar::parseMarks(digits), XMPSidecar::Marks{});
}
