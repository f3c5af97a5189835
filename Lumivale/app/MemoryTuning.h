#pragma once

namespace lumivale {

// Has every large allocation (a thumbnail, a preview, a decoded photo) mapped on its own, so that freeing it
// gives its memory back to the system at once. Without this, glibc raises its mapping threshold after the
// first frees and keeps such buffers in its heaps, where scrolling through a large library leaves hundreds
// of megabytes held but unused. Call once, before the first window.
void keepLargeBuffersReturnable();

} // namespace lumivale
