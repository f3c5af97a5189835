#include "app/MemoryTuning.h"

#include <malloc.h>

namespace lumivale {

void keepLargeBuffersReturnable() {
    // Setting the threshold also fixes it: glibc no longer moves it up as buffers are freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace lumivale
