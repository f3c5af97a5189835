/*
 * XORs each byte in before multiplying; the unsigned product wraps modulo 2^64.
 */
#include "support/Fnv1a.h"

namespace lumivale {

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace lumivale
