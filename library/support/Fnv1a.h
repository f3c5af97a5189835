#pragma once

#include <cstdint>
#include <string_view>

namespace lumivale {

// 64-bit FNV-1a over bytes, with the standard offset basis and prime. Stable across runs and machines,
// so it can name files on disk.
std::uint64_t fnv1a64(std::string_view bytes);

} // namespace lumivale
