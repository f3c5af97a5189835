#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

namespace lumivale {

// The process-wide objects all rendering shares, each made once on first use (thread-safe) and never
// released. Rendering here runs on the CPU: the "device" describes the processor pool, the image context
// holds what renders may keep between them, and colour spaces are named descriptors.
namespace RenderContext {

struct Device {
    QString name;         // "CPU"
    unsigned threads = 1; // hardware threads rendering may use
};

// A colour space by its name, primaries, white point and transfer curve.
struct ColorSpace {
    QString name;
    double primaries[6] = {}; // red, green, blue chromaticities (x, y)
    double white[2] = {};     // white point (x, y)
    bool linear = false;      // linear light, else the sRGB curve

    bool operator==(const ColorSpace& other) const;
};

// The one image context. Images are float RGBA in the working space (linear light, sRGB primaries,
// unbounded). Renders keep no intermediate results unless a source marks a decode as worth keeping;
// clearCaches() drops all of those at once (the edit screen calls it when it switches photos, the AI
// noise reduction after each photo).
class ImageContext {
public:
    void clearCaches() { generation_.fetch_add(1, std::memory_order_relaxed); }
    // Changes with every clearCaches(); caches of intermediates compare it to know they are stale.
    std::uint64_t generation() const { return generation_.load(std::memory_order_relaxed); }
    QString workingFormat() const { return QStringLiteral("RGBAf"); }
    bool cachesIntermediates() const { return false; }

private:
    std::atomic<std::uint64_t> generation_{0};
};

const Device& device();
ImageContext& ciContext();
const ColorSpace& displayP3();
const ColorSpace& linearSRGB();

} // namespace RenderContext
} // namespace lumivale
