/*
 * Uses fixed English words and ungrouped digits: 1200 gives "1200 photos".
 */
#include "model/CountText.h"

namespace lumivale::CountText {

QString photos(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" photo") : QStringLiteral(" photos"));
}

} // namespace lumivale::CountText
