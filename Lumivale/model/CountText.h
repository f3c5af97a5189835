#pragma once

#include <QString>

namespace lumivale::CountText {

// A count and its noun, singular for exactly one: "1 photo", "0 photos", "12 photos".
QString photos(qint64 count);

} // namespace lumivale::CountText
