#pragma once

namespace lumivale {

// How much of the geometry a render applies.
enum class GeometryMode {
    final,     // everything: geometry with the crop, then the post-crop vignette and grain
    cropFrame, // geometry up to the straightened frame, without the crop; no vignette or grain
    uncropped, // no geometry at all: the adjusted image moved to (0, 0)
};

} // namespace lumivale
