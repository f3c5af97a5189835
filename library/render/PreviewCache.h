#pragma once

#include "imaging/Image.h"
#include "recipe/Detail.h"
#include "recipe/Spot.h"
#include "recipe/WhiteBalance.h"

#include <QString>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

namespace lumivale {

class PhotoSource;

// What the preview keeps of one source between renders: the photo after its costly first steps (decode,
// AI-denoise swap, lens corrections, noise reduction), keyed by every recipe field those steps read and
// the scale, so a slider later in the chain restarts from there. The edit screen holds one per shown
// source and hands it to Renderer::render. With it, the image after the spatial stages that follow (up
// to the colour tables). The two most recent results are kept (the photo and its
// "before" view, say). Entries made before RenderContext's caches were last cleared are never used.
// Safe from any thread; the lock is held only to look up and store.
class PreviewCache {
public:
    // What the first steps read. Bitmaps leave white balance out (the chain applies it later) and
    // exposure too unless noise reduction, which scales with the brightening to come, may run.
    struct Key {
        const PhotoSource* source = nullptr;
        QString path;
        double scale = 1;
        std::uint64_t generation = 0;
        WhiteBalance whiteBalance;
        double exposure = 0;
        Detail detail;
        bool operator==(const Key&) const = default;
    };

    // The photo after the first steps, and what the rest of the chain needs to know about them.
    struct Early {
        Image image;
        bool decodedByRawFilter = false;
        bool aiDenoised = false; // the cached AI-denoised image replaced the decode
        double resolutionScale = 1;
    };

    // What the stages between the first steps and the colour tables read beyond the first steps' key
    // (see Renderer::applyMiddleAdjustments).
    struct MiddleKey {
        QString look;
        WhiteBalance whiteBalance;
        double exposure = 0, highlights = 0, shadows = 0;
        std::vector<Spot> spots;
        double dehaze = 0;
        bool operator==(const MiddleKey&) const = default;
    };

    std::optional<Early> find(const Key& key) const;
    void store(const Key& key, const Early& early);

    // The image after those stages, kept beside the first steps' result it was made from (one for each):
    // a slider from the tone curve on restarts from there. It may be the part of it a zoomed render
    // worked out (its extent tells). None when the entry for `key` is gone or holds another middle.
    std::optional<Image> findMiddle(const Key& key, const MiddleKey& middle) const;
    void storeMiddle(const Key& key, const MiddleKey& middle, const Image& image);

    // The AI-denoised stage's parts that its strength leaves alone, at one scale: the denoised picture as
    // the stage shows it at full strength (sRGB-encoded) and the photo's own grain beside it (one channel),
    // which a lower strength mixes back. A strength drag then costs one pass. Keyed by the source, its
    // path, the scale and the generation of `key`; the two most recent scales are kept.
    struct Denoised {
        Image clean;
        Image grain;
    };
    std::optional<Denoised> findDenoised(const Key& key) const;
    // Those of the smallest scale above key's kept for its source, path and generation, and that scale.
    std::optional<std::pair<Denoised, double>> findDenoisedAbove(const Key& key) const;
    void storeDenoised(const Key& key, const Denoised& parts);
    // The same parts worked out for a part of the picture only (a zoomed frame's; their extent tells
    // which): the most recent one is kept, and found for a part it covers, so that the next frame of the
    // same part (a slider step, a strength drag) starts from them.
    std::optional<Denoised> findDenoisedPart(const Key& key, const Extent& covering) const;
    void storeDenoisedPart(const Key& key, const Denoised& parts);
    // Held while the parts are made, so that the preview and the histogram, asking at once, make them once.
    std::mutex& denoisedBuild() const { return denoisedBuild_; }

    void clear();

private:
    struct Entry {
        Key key;
        Early early;
        std::optional<std::pair<MiddleKey, Image>> middle;
    };
    static constexpr std::size_t maxEntries = 2;
    mutable std::mutex lock_; // guards entries_
    mutable std::list<Entry> entries_; // most recently used first
    struct DenoisedEntry {
        Key key; // only its source, path, scale and generation count
        Denoised parts;
    };
    static bool sameDenoisedKey(const Key& a, const Key& b);
    mutable std::list<DenoisedEntry> denoised_; // guarded by lock_, most recently used first
    std::optional<DenoisedEntry> denoisedPart_;   // guarded by lock_
    mutable std::mutex denoisedBuild_;
};

} // namespace lumivale
