/*
 * Hands out one process-wide mutex, whose construction is itself thread-safe.
 */
#include "render/CubeCacheLock.h"

namespace lumivale::Renderer {

std::mutex& cubeCacheLock() {
    static std::mutex lock;
    return lock;
}

} // namespace lumivale::Renderer
