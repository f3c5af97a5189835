/*
 * Keeps a few costly intermediate images so that a later render can restart from them. Early
 * results and denoised parts sit in two short lists, where find and findDenoised move a hit to the
 * front and a store drops what falls off the end; the latest partial denoise has a single slot. A
 * middle image lives inside its early entry, so store must come before storeMiddle for the same
 * key, and the two disappear together.
 */
#include "render/PreviewCache.h"

namespace lumivale {

std::optional<PreviewCache::Early> PreviewCache::find(const Key& key) const {
    std::lock_guard guard(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key == key) {
            // Splicing relinks the node without copying it and makes this entry the last in line
            // for eviction.
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().early;
        }
    }
    return std::nullopt;
}

void PreviewCache::store(const Key& key, const Early& early) {
    std::lock_guard guard(lock_);
    // Dropping the same key first keeps keys unique and discards the middle image made from the
    // old result. Entries of another generation go too, so they don't take up one of the two
    // places.
    entries_.remove_if([&](const Entry& entry) { return entry.key == key || entry.key.generation != key.generation; });
    entries_.push_front({key, early, std::nullopt});
    while (entries_.size() > maxEntries) entries_.pop_back();
}

// A hit here does not count as a use: the order of the entries stays as it was.
std::optional<Image> PreviewCache::findMiddle(const Key& key, const MiddleKey& middle) const {
    std::lock_guard guard(lock_);
    for (const Entry& entry : entries_)
        if (entry.key == key) {
            if (entry.middle && entry.middle->first == middle) return entry.middle->second;
            return std::nullopt;
        }
    return std::nullopt;
}

// Does nothing when the early entry is gone, which can happen if other stores evicted it while the
// middle stages ran.
void PreviewCache::storeMiddle(const Key& key, const MiddleKey& middle, const Image& image) {
    std::lock_guard guard(lock_);
    for (Entry& entry : entries_)
        if (entry.key == key) {
            entry.middle.emplace(middle, image);
            return;
        }
}

// Leaves out white balance, exposure and detail, so changing those still finds the denoised parts.
// Scales must be exactly equal.
bool PreviewCache::sameDenoisedKey(const Key& a, const Key& b) {
    return a.source == b.source && a.path == b.path && a.scale == b.scale && a.generation == b.generation;
}

std::optional<PreviewCache::Denoised> PreviewCache::findDenoised(const Key& key) const {
    std::lock_guard guard(lock_);
    for (auto it = denoised_.begin(); it != denoised_.end(); ++it)
        if (sameDenoisedKey(it->key, key)) {
            denoised_.splice(denoised_.begin(), denoised_, it);
            return denoised_.front().parts;
        }
    return std::nullopt;
}

std::optional<std::pair<PreviewCache::Denoised, double>> PreviewCache::findDenoisedAbove(const Key& key) const {
    std::lock_guard guard(lock_);
    const DenoisedEntry* best = nullptr;
    // With scales 0.5 and 1 kept, asking for 0.3 finds 0.5, and asking for 0.5 finds 1 because the
    // scale must be strictly larger.
    for (const DenoisedEntry& e : denoised_)
        if (e.key.source == key.source && e.key.path == key.path && e.key.generation == key.generation &&
            e.key.scale > key.scale && (!best || e.key.scale < best->key.scale))
            best = &e;
    if (!best) return std::nullopt;
    return std::pair{best->parts, best->key.scale};
}

void PreviewCache::storeDenoised(const Key& key, const Denoised& parts) {
    std::lock_guard guard(lock_);
    denoised_.remove_if([&](const DenoisedEntry& e) { return sameDenoisedKey(e.key, key) || e.key.generation != key.generation; });
    denoised_.push_front({key, parts});
    while (denoised_.size() > maxEntries) denoised_.pop_back();
}

std::optional<PreviewCache::Denoised> PreviewCache::findDenoisedPart(const Key& key, const Extent& covering) const {
    std::lock_guard guard(lock_);
    if (!denoisedPart_ || !sameDenoisedKey(denoisedPart_->key, key)) return std::nullopt;
    // Coverage is judged by the clean image alone. A part from x = 100 with width 400 covers a
    // request from 150 with width 350, as both end at 500, but not one with width 351.
    const Extent& e = denoisedPart_->parts.clean.extent();
    const bool covers = e.x <= covering.x && e.y <= covering.y && e.x + e.width >= covering.x + covering.width &&
                        e.y + e.height >= covering.y + covering.height;
    if (!covers) return std::nullopt;
    return denoisedPart_->parts;
}

void PreviewCache::storeDenoisedPart(const Key& key, const Denoised& parts) {
    std::lock_guard guard(lock_);
    denoisedPart_ = DenoisedEntry{key, parts};
}

void PreviewCache::clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
    denoised_.clear();
    denoisedPart_.reset();
}

} // namespace lumivale
