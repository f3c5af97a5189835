/*
 * Builds the colour-mixer cube from three band lists and keeps the latest one, both as bytes and
 * as a ready cube. Both public functions take the lock and go through cachedEntry(), which
 * rebuilds the entry only when the cleaned lists differ from the kept ones.
 */
#include "render/ColorMixer.h"

#include "recipe/HSLMath.h"
#include "render/CubeCacheLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumivale::Renderer {

namespace {

constexpr int cubeDimension = 32;

// Cleaning comes before the cache comparison: a NaN never equals itself, so one left in a list
// would force a rebuild on every call.
std::vector<double> eightBands(const std::vector<double>& list) {
    std::vector<double> bands(HSL::bandCount, 0.0);
    const std::size_t n = std::min(list.size(), bands.size());
    for (std::size_t i = 0; i < n; ++i) bands[i] = std::isnan(list[i]) ? 0.0 : std::clamp(list[i], -1e4, 1e4);
    return bands;
}

struct MixerEntry {
    std::vector<double> hue, saturation, luminance;
    QByteArray data;
    std::shared_ptr<const ColorCube> cube;
};

// The one kept entry; guarded by cubeCacheLock().
MixerEntry& mixerCache() {
    static MixerEntry entry;
    return entry;
}

// The caller must hold cubeCacheLock() and copy what it needs before letting go, because the
// reference points at the shared entry that the next different request overwrites.
const MixerEntry& cachedEntry(const std::vector<double>& hue, const std::vector<double>& saturation,
                              const std::vector<double>& luminance) {
    const std::vector<double> h = eightBands(hue), s = eightBands(saturation), l = eightBands(luminance);
    MixerEntry& entry = mixerCache();
    if (entry.cube && entry.hue == h && entry.saturation == s && entry.luminance == l) return entry;
    QByteArray data = HSLMath::cube(h, s, l, cubeDimension);
    // 32^3 cells of four floats make 131072 values, copied because the cube owns its cells as a
    // float vector.
    std::vector<float> cells(std::size_t(data.size()) / sizeof(float));
    std::memcpy(cells.data(), data.constData(), cells.size() * sizeof(float));
    auto cube = ColorCube::make(cubeDimension, std::move(cells), ColorSpace::displayP3);
    entry.hue = h;
    entry.saturation = s;
    entry.luminance = l;
    entry.data = std::move(data);
    // When no cube could be made the pointer stays null, and the next call builds again.
    entry.cube = cube ? std::make_shared<const ColorCube>(std::move(*cube)) : nullptr;
    return entry;
}

} // namespace

QByteArray hslCubeData(const std::vector<double>& hue, const std::vector<double>& saturation,
                       const std::vector<double>& luminance) {
    std::lock_guard guard(cubeCacheLock());
    return cachedEntry(hue, saturation, luminance).data;
}

std::shared_ptr<const ColorCube> colorMixerCube(const HSL& hsl) {
    // Returning here leaves the kept entry in place for the next mixer that is not neutral.
    if (hsl.isNeutral()) return nullptr;
    std::lock_guard guard(cubeCacheLock());
    return cachedEntry(hsl.hue, hsl.saturation, hsl.luminance).cube;
}

} // namespace lumivale::Renderer
