#pragma once

#include "analysis/NeuralNetwork.h"
#include "imaging/Image.h"

#include <functional>
#include <stdexcept>

namespace lumivale {

// Removes noise from one photo with the shipped network and leaves the result in DenoisedCache. The
// network sees the photo sRGB-encoded and clamped to 0..1, in overlapping 512-pixel tiles (448-pixel
// cores, 32-pixel margins) blended with 64-pixel feathers; isolated bright dots it leaves in dark areas
// are painted over, and the highlight values above white it never saw are added back.
//
// Memory stays near two full-size float images (the decode and the result): tiles are accumulated one
// tile row at a time (a row is final once the next tile row is added), and the encoding, the dot repair
// and the overflow run in bands of rows with an apron wide enough that banding changes no value.
class AIDenoiser {
public:
    enum class Failure { noModel, cannotRead, failed };
    static QString description(Failure failure);

    // Thrown by denoise, runPipeline and runTiles; what() is the failure's description.
    class Error : public std::runtime_error {
    public:
        explicit Error(Failure failure);
        const Failure failure;
    };

    using Progress = std::function<void(double fraction)>;

    static constexpr int tileEdge = 512;
    static constexpr int tileStep = 448;
    static constexpr int tileMargin = 32;
    static constexpr int featherLength = 64;
    static constexpr int smallestEdge = 16;
    static constexpr int planeValues = tileEdge * tileEdge;
    static constexpr int outputValues = 3 * planeValues;
    // Rows around a band that the dot repair reads: two 3 x 3 medians, two blurs cut at 12 pixels and
    // a 3 x 3 maximum reach 27 rows.
    static constexpr int repairApron = 32;
    static constexpr int defaultBandRows = 256;

    // Loads the network at modelPath; passes on NeuralNetworkError unchanged.
    explicit AIDenoiser(const QString& modelPath);
    explicit AIDenoiser(std::shared_ptr<NeuralNetwork> model);

    const std::shared_ptr<NeuralNetwork> model;

    // Denoises the photo file and stores the result under its key in DenoisedCache. progress gets
    // finished tiles / all tiles after every tile, on the calling thread. exposure (stops) only tunes the
    // dot repair. Throws Error (cannotRead, failed), NeuralNetworkError, or DenoisedCacheError; nothing
    // is stored on failure. Clears the render context's caches in every case. Any thread.
    void denoise(const QString& photoPath, const Progress& progress, double exposure);

    // How much brighter than decoded the photo will likely be shown: 2^min(4, exposure) above 0.25 stops,
    // else from the decode's median luminance (1 when it is 0.18 or brighter or cannot be measured).
    static double gain(double exposure, const Image& decoded);
    // The display-referred factor the dot test uses: min(16, max(1, gain))^(1/2.2).
    static double shownGain(double gain);

    // The chain around the network on a linear image; returns the denoised linear image at the origin.
    // bandRows is the height of the bands the per-pixel and repair work runs in (any value gives the same
    // result). Throws Error(cannotRead) for an image under 16 pixels on a side.
    Image runPipeline(const Image& linear, const Progress& progress, double gain, int bandRows = defaultBandRows);

    // Runs the network over an image at the origin with values already in 0..1 and blends the tiles;
    // tileCount is the progress's denominator. Throws Error(failed) when the network's output is not
    // 786432 float32 values under "clean", and passes on the network's own errors.
    Image runTiles(const Image& image, const Progress& progress, int tileCount);

    // The cleaned image with the bright dots the network left in dark, noisy areas painted over from
    // their surroundings (keep: how many times the local removed noise a dot may rise and still count).
    // Edges repeat outward. Never fails.
    static Image repaintDots(const Image& cleaned, const Image& noisy, double shownGain, double keep);

private:
    using RowSource = std::function<void(int y, float* rgba)>;
    Image runTilesFrom(int width, int height, const RowSource& rows, const Progress& progress, int tileCount);
};

} // namespace lumivale
