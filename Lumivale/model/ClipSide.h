#pragma once

namespace lumivale {

// The clipping warning shown while a slider is dragged with Alt.
enum class ClipSide { high, low };

} // namespace lumivale
