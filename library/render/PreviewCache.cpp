#include "render/PreviewCache.h"

namespace lumivale {

std::optional<PreviewCache::Early> PreviewCache::find(const Key& key) const {
    std::lock_guard guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().second;
        }
    }
    return std::nullopt;
}

void PreviewCache::store(const Key& key, const Early& early) {
    std::lock_guard guard(lock_);
    entries_.remove_if([&](const auto& entry) { return entry.first == key || entry.first.generation != key.generation; });
    entries_.emplace_front(key, early);
    while (entries_.size() > maxEntries) entries_.pop_back();
}

void PreviewCache::clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
}

} // namespace lumivale
