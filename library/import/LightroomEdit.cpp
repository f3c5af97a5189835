/*
 * Looks for a develop edit among a photo's settings; without one, an import brings only marks and
 * keywords.
 */
#include "import/LightroomEdit.h"

#include "import/LightroomXMP.h"

namespace lumivale {

bool LightroomEdit::hasEdit(const LightroomSettings& settings) {
    if (settings.isEmpty()) return false;
    for (const QString& key : LightroomXMP::editKeys())
        if (settings.contains(key)) return true;
    return false;
}

} // namespace lumivale
