#pragma once

#include "imageio/Exiv2Support.h"

#include <QVariantMap>

namespace lumivale::IptcProperties {

// The IPTC records of a file as the "{IPTC}" group of image properties, keyed as ImageIO names them
// ("City", "Caption/Abstract", "Keywords", "Province/State" ...). Repeatable records (Keywords,
// SupplementalCategory, Byline, Contact, SubjectReference ...) are lists of texts, the rest texts.
// Records without an ImageIO name are left out. Empty when there are none.
QVariantMap group(const Exiv2::IptcData& iptc);

// The opposite: IPTC records from an "{IPTC}" group. Keys without an IPTC record and values that are
// not text (or lists of text) are left out.
Exiv2::IptcData records(const QVariantMap& group);

} // namespace lumivale::IptcProperties
