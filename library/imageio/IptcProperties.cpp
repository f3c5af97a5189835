/*
 * Translates IPTC application records between Exiv2's container and a property map keyed by
 * ImageIO's names. One table pairs the two spellings of each record and says whether it may
 * repeat; group() searches it by dataset name on the way out of Exiv2, records() by ImageIO key on
 * the way back. Both drop what the table doesn't list, so a round trip keeps listed records only,
 * and supporting another one takes a new row.
 */
#include "imageio/IptcProperties.h"

#include <QHash>
#include <QStringList>
#include <utility>

namespace lumivale::IptcProperties {

namespace {

struct Name {
    const char* imageIO;
    const char* dataset; // Iptc.Application2.<dataset>
    // Decides the shape in both directions: group() gives a list even for a single value, and
    // records() writes several texts only when this is set.
    bool repeatable;
};

// ImageIO's names of the IPTC application records.
constexpr Name names[] = {
    {"ObjectTypeReference", "ObjectType", false},
    {"ObjectAttributeReference", "ObjectAttribute", true},
    {"ObjectName", "ObjectName", false},
    {"EditStatus", "EditStatus", false},
    {"EditorialUpdate", "EditorialUpdate", false},
    {"Urgency", "Urgency", false},
    {"SubjectReference", "Subject", true},
    {"Category", "Category", false},
    {"SupplementalCategory", "SuppCategory", true},
    {"FixtureIdentifier", "FixtureId", false},
    {"Keywords", "Keywords", true},
    {"ContentLocationCode", "LocationCode", true},
    {"ContentLocationName", "LocationName", true},
    {"ReleaseDate", "ReleaseDate", false},
    {"ReleaseTime", "ReleaseTime", false},
    {"ExpirationDate", "ExpirationDate", false},
    {"ExpirationTime", "ExpirationTime", false},
    {"SpecialInstructions", "SpecialInstructions", false},
    {"ActionAdvised", "ActionAdvised", false},
    {"ReferenceService", "ReferenceService", true},
    {"ReferenceDate", "ReferenceDate", true},
    {"ReferenceNumber", "ReferenceNumber", true},
    {"DateCreated", "DateCreated", false},
    {"TimeCreated", "TimeCreated", false},
    {"DigitalCreationDate", "DigitizationDate", false},
    {"DigitalCreationTime", "DigitizationTime", false},
    {"OriginatingProgram", "Program", false},
    {"ProgramVersion", "ProgramVersion", false},
    {"ObjectCycle", "ObjectCycle", false},
    {"Byline", "Byline", true},
    {"BylineTitle", "BylineTitle", true},
    {"City", "City", false},
    {"SubLocation", "SubLocation", false},
    {"Province/State", "ProvinceState", false},
    {"Country/PrimaryLocationCode", "CountryCode", false},
    {"Country/PrimaryLocationName", "CountryName", false},
    {"OriginalTransmissionReference", "TransmissionReference", false},
    {"Headline", "Headline", false},
    {"Credit", "Credit", false},
    {"Source", "Source", false},
    {"CopyrightNotice", "Copyright", false},
    {"Contact", "Contact", true},
    {"Caption/Abstract", "Caption", false},
    {"Writer/Editor", "Writer", true},
    {"ImageType", "ImageType", false},
    {"ImageOrientation", "ImageOrientation", false},
    {"LanguageIdentifier", "Language", false},
};

// The index is built once, on the first call, and C++ makes that initialisation thread-safe. Its
// pointers lead into the constant table, so they stay valid for the whole run. Null means the
// record has no row.
const Name* byDataset(const QString& dataset) {
    static const QHash<QString, const Name*> index = [] {
        QHash<QString, const Name*> h;
        for (const Name& n : names) h.insert(QString::fromLatin1(n.dataset), &n);
        return h;
    }();
    return index.value(dataset, nullptr);
}

// The match is exact, case and slash included: "Province/State" finds the row whose dataset is
// "ProvinceState".
const Name* byImageIO(const QString& key) {
    static const QHash<QString, const Name*> index = [] {
        QHash<QString, const Name*> h;
        for (const Name& n : names) h.insert(QString::fromLatin1(n.imageIO), &n);
        return h;
    }();
    return index.value(key, nullptr);
}

QString textOf(const Exiv2::Iptcdatum& datum) {
    return QString::fromUtf8(datum.toString().c_str());
}

} // namespace

QVariantMap group(const Exiv2::IptcData& iptc) {
    QVariantMap out;
    for (const auto& datum : iptc) {
        // The table covers the application record only, and a dataset name alone doesn't tell
        // which record it came from.
        if (datum.record() != Exiv2::IptcDataSets::application2) continue;
        const Name* name = byDataset(QString::fromLatin1(datum.tagName().c_str()));
        if (!name) continue;
        const QString key = QString::fromLatin1(name->imageIO);
        const QString text = textOf(datum);
        if (name->repeatable) {
            // A key not yet present yields an empty list, so "sea" then "sun" under Keywords
            // become {"sea", "sun"}, in file order.
            QVariantList list = out.value(key).toList();
            list << text;
            out.insert(key, list);
        } else if (!out.contains(key)) {
            // The first occurrence wins; later ones of a single-valued record are ignored.
            out.insert(key, text);
        }
    }
    return out;
}

Exiv2::IptcData records(const QVariantMap& group) {
    Exiv2::IptcData iptc;
    // The map iterates in key order, so the records come out sorted by ImageIO name, with the
    // texts of one key in list order.
    for (auto it = group.constBegin(); it != group.constEnd(); ++it) {
        const Name* name = byImageIO(it.key());
        if (!name) continue;
        QStringList texts;
        if (it.value().typeId() == QMetaType::QString) texts << it.value().toString();
        else if (it.value().typeId() == QMetaType::QVariantList || it.value().typeId() == QMetaType::QStringList)
            for (const QVariant& v : it.value().toList())
                if (v.typeId() == QMetaType::QString) texts << v.toString();
        // A list {"Paris", "Rome"} under "City" writes just "Paris".
        if (!name->repeatable && texts.size() > 1) texts = texts.mid(0, 1);
        // Caught per key: a throw ends this key's remaining texts, but records already added and
        // the other keys survive.
        try {
            const Exiv2::IptcKey key(std::string("Iptc.Application2.") + name->dataset);
            for (const QString& text : std::as_const(texts)) {
                // The value gets the dataset's own type, so a date is parsed as a date; a text
                // that read() reports as unparsable is skipped alone.
                Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(
                    key.tag(), key.record()));
                if (value->read(text.toStdString()) != 0) continue;
                // Exiv2 clones the value, which leaves the pointer here to free its own.
                iptc.add(key, value.get());
            }
        } catch (...) {
            // A value Exiv2 refuses (a malformed date, say) is left out.
        }
    }
    return iptc;
}

} // namespace lumivale::IptcProperties
