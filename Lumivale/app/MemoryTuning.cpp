#include "app/MemoryTuning.h"

#include <malloc.h>

namespace lumivale {

void keepLargeBuffersReturnable() {
    // Setting the threshold also fixes it: glibc no longer moves it up as buffers are freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Fixing it also fixes the trim threshold at its 128 KB default, so each worker's heap gives back and
    // faults in again the row buffers of every render; a few megabytes of free heap stay instead.
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
}

} // namespace lumivale
