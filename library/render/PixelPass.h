#pragma once

#include "imaging/Image.h"

#include <memory>
#include <vector>

namespace lumivale::Renderer {

// One row of pixels inside a fused pass, as separate planes of red, green, blue and alpha (so steps run
// as simple loops the compiler vectorises). (x, y) is the plane position of the first pixel; `scratch`
// holds 8 x count floats a step may use freely.
struct PixelRow {
    float* r;
    float* g;
    float* b;
    float* a;
    int count;
    int x;
    int y;
    float* scratch;
};

// One per-pixel step of a fused pass: changes the pixels of a row in place, each from its own values
// (and its position) only. Steps are immutable and safe from any thread.
class PixelStep {
public:
    virtual ~PixelStep() = default;
    virtual void run(const PixelRow& row) const = 0;
};

// A run of consecutive per-pixel steps, carried out in one parallel pass over row bands, so each pixel is
// read and written once however many steps there are. Deterministic: every pixel's result depends only
// on its own input, whatever the number of threads.
class PixelPass {
public:
    void add(std::shared_ptr<const PixelStep> step);
    bool isEmpty() const { return steps_.empty(); }
    std::size_t size() const { return steps_.size(); }
    void clear() { steps_.clear(); }

    // The image with every step applied in order, same extent. An empty pass, an empty image or one that
    // is not RGBA comes back as it is.
    Image run(const Image& image) const;

private:
    std::vector<std::shared_ptr<const PixelStep>> steps_;
};

// Runs one step over an image on its own.
Image runStep(const Image& image, std::shared_ptr<const PixelStep> step);

} // namespace lumivale::Renderer
