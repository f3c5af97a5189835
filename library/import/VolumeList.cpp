/*
 * Supplies the default existence test, which hands the path to PathProbe.
 */
#include "import/VolumeList.h"

#include "support/PathProbe.h"

namespace lumivale {

bool VolumeList::exists(const QString& path) const {
    return PathProbe::exists(path);
}

} // namespace lumivale
