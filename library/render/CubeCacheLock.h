#pragma once

#include <mutex>

namespace lumivale::Renderer {

// The one lock over the two one-entry colour-cube caches of the renderer (the defringe cube and the
// colour-mixer cube): held for a whole look-up or build, so no thread sees a half-replaced entry and
// two threads never build at once. Made on first use, never released.
std::mutex& cubeCacheLock();

} // namespace lumivale::Renderer
