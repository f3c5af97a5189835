#pragma once

namespace lumivale {

// Which parts sheet the root view shows: choosing the parts to paste, or to sync over the targets.
enum class PartsSheetMode { paste, sync };

} // namespace lumivale
