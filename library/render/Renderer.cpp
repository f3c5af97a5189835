// oneTBB first: Qt defines a macro `emit` that its headers use as a name.
#include <tbb/parallel_invoke.h>

#include "render/Renderer.h"

#include "render/DenoisedLookup.h"
#include "imageio/RawColor.h"
#include "imaging/ColorSpace.h"
#include "imaging/Parallel.h"
#include "imaging/Resample.h"
#include "imaging/Sharpen.h"
#include "imaging/Warp.h"
#include "render/AdjustmentChain.h"
#include "render/GeometryStage.h"
#include "render/HighlightsShadows.h"
#include "render/LensCorrections.h"
#include "render/PhotoSource.h"
#include "render/RawTone.h"
#include "render/RenderContext.h"
#include "render/VignetteGrain.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace lumivale {

std::optional<Image> imageAtExposure(const PhotoSource& source, const EditRecipe& recipe, double exposureOffset,
                                     double scale) {
    return source.image(recipe, scale, exposureOffset);
}

namespace Renderer {

namespace {

// A value counts as set when it is not 0; a value that is not a number counts as set.
bool isSet(double v) { return !(v == 0); }

double longSide(const PixelSize& size) { return std::max(size.width, size.height); }

double resolutionScaleOf(const PhotoSource& source, const Image& base, double scale) {
    const double full = longSide(source.orientedSize());
    if (!(full > 0)) return scale;
    return std::max(base.width(), base.height()) / full;
}

// The recipe the chain sees. With the AI-denoised image in place no other noise reduction runs; without
// a cached result the renderer's own noise reduction stands in at 55 % of the AI strength, unless the
// photographer set one.
EditRecipe workingRecipe(const EditRecipe& recipe, bool aiDenoised) {
    EditRecipe working = recipe;
    Detail& detail = working.detail;
    if (!(detail.aiDenoise > 0)) return working;
    if (aiDenoised) {
        detail.denoise = 0;
        detail.noise = 0;
        detail.colorNoise = 0;
    } else if (detail.denoise == 0) {
        detail.denoise = detail.aiDenoise * 55 / 100;
    }
    return working;
}

// What the AI-denoised stage is made of, read side by side: the file's denoised picture at the size of
// the photo's decode at `scale` (base, when known, else the decode's own), the decode at the default
// recipe (a RAW's values above white) and the plain decode (the photo's own grain).
struct StageInputs {
    Extent E;
    std::optional<Image> denoised, whites, own;
    // The whole decode's extent when E is only a part of it.
    std::optional<Extent> picture;
};

StageInputs readStageInputs(const PhotoSource& source, double scale, std::optional<Extent> base, bool withGrain) {
    StageInputs in;
    const double s = std::isnan(scale) ? 1.0 : std::clamp(scale, 0.01, 1.0);
    const PixelSize full = source.orientedSize();
    const Extent guess = base ? *base
                              : Extent{0, 0, int(std::lround(full.width * s)), int(std::lround(full.height * s))};
    const bool ownNeeded = withGrain || (!base && !source.isRaw());
    tbb::parallel_invoke(
        [&] {
            if (guess.width > 0 && guess.height > 0)
                in.denoised = DenoisedLookup::image(source.url(), guess.width, guess.height);
        },
        [&] {
            if (source.isRaw()) in.whites = source.image(EditRecipe{}, scale, 0);
        },
        [&] {
            if (ownNeeded) in.own = source.baseImage(scale, 0);
        });
    if (base) in.E = *base;
    else if (in.whites && !in.whites->isEmpty()) in.E = in.whites->extent();
    else if (in.own && !in.own->isEmpty()) in.E = in.own->extent();
    // A guess of the decode's size that missed by a pixel asks again, from the copy the first read kept.
    if (in.denoised && !in.E.isEmpty() && (in.denoised->width() != in.E.width || in.denoised->height() != in.E.height))
        in.denoised = DenoisedLookup::image(source.url(), in.E.width, in.E.height);
    return in;
}

// The stage at full strength and the grain a lower strength mixes back; none without a denoised picture.
std::optional<PreviewCache::Denoised> denoisedParts(const PhotoSource& source, const StageInputs& in) {
    const Extent E = in.E;
    if (E.isEmpty() || !in.denoised || in.denoised->isEmpty()) return std::nullopt;
    Image d = imaging::extendEdges(imaging::moveToOrigin(*in.denoised), Extent{0, 0, E.width, E.height});
    if (d.isEmpty() || d.channels() != 4) return std::nullopt;
    d.setOrigin(E.x, E.y);

    // The cache holds the denoised photo clipped to 0..1; a RAW decode's values above white come back.
    const std::optional<Image>& whites = in.whites;
    const bool addWhites = whites && !whites->isEmpty() && whites->channels() == 4;
    const Extent W = addWhites ? whites->extent() : Extent{};
    Image s = Image::uninitialized(E, 4);
    if (s.isEmpty()) return std::nullopt;
    imaging::parallelRows(E.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* row = d.row(y);
            float* out = s.mutableRow(y);
            const int py = E.y + y;
            for (int x = 0; x < E.width; ++x) {
                float px[4] = {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
                if (addWhites) {
                    const int px0 = E.x + x;
                    if (W.contains(px0, py)) {
                        const float* w = whites->pixel(px0 - W.x, py - W.y);
                        for (int c = 0; c < 3; ++c) px[c] += std::clamp(w[c] - 1.0f, 0.0f, 64.0f);
                    }
                    px[3] = 1.0f;
                }
                out[4 * x] = imaging::srgbEncode(px[0]);
                out[4 * x + 1] = imaging::srgbEncode(px[1]);
                out[4 * x + 2] = imaging::srgbEncode(px[2]);
                out[4 * x + 3] = px[3];
            }
        }
    });

    const double full = longSide(source.orientedSize());
    const Extent P = in.picture.value_or(E);
    const double radius = full > 0 ? 1.4 * (std::max(P.width, P.height) / full) : 1.4;
    PreviewCache::Denoised parts;
    parts.clean = imaging::unsharpMask(s, std::max(0.3, radius), source.isRaw() ? 1.3 : 0.6);
    if (parts.clean.isEmpty()) parts.clean = s;

    // The photo's own grain: the luminance-weighted difference between it and the clean picture.
    const std::optional<Image>& own = in.own;
    if (!own || own->isEmpty() || own->channels() != 4) return parts;
    const Extent O = own->extent();
    Image grain = Image::uninitialized(E, 1);
    if (grain.isEmpty()) return parts;
    const Image& c = parts.clean;
    imaging::parallelRows(E.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* row = c.row(y);
            float* out = grain.mutableRow(y);
            const int py = E.y + y;
            for (int x = 0; x < E.width; ++x) {
                const float* p = row + 4 * x;
                float g = 0;
                if (O.contains(E.x + x, py)) {
                    const float* o = own->pixel(E.x + x - O.x, py - O.y);
                    g = 0.25f * (imaging::srgbEncode(o[0]) - p[0]) + 0.5f * (imaging::srgbEncode(o[1]) - p[1]) +
                        0.25f * (imaging::srgbEncode(o[2]) - p[2]);
                }
                out[x] = g;
            }
        }
    });
    parts.grain = std::move(grain);
    return parts;
}

// The share of the photo's own grain a strength returns: 1 - strength / 100, none from 99.5 up.
double grainAmount(double aiDenoise) {
    if (aiDenoise <= 0) return 1;
    if (aiDenoise <= 100 && aiDenoise / 100 < 0.995) return 1 - aiDenoise / 100;
    return 0;
}

// The stage at a strength: the clean picture with that share of the photo's own grain, display encoded,
// or with `linear` in linear light, turned in the same pass (a frame of a strength drag is one pass over
// the picture, not two).
Image withGrain(const PreviewCache::Denoised& parts, double aiDenoise, bool linear = false) {
    const double amount = grainAmount(aiDenoise);
    const bool regrain = amount > 0 && !parts.grain.isEmpty();
    if (!regrain && !linear) return parts.clean;
    const Image& c = parts.clean;
    const Extent E = c.extent();
    Image out = Image::uninitialized(E, 4);
    if (out.isEmpty()) return linear ? imaging::sRGBToLinearToneCurve(c) : c;
    const float k = float(amount);
    imaging::parallelRows(E.height, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* in = c.row(y);
            const float* g = regrain ? parts.grain.row(y) : nullptr;
            float* o = out.mutableRow(y);
            for (int x = 0; x < E.width; ++x) {
                const float* p = in + 4 * x;
                const float add = regrain ? k * g[x] : 0.0f;
                for (int ch = 0; ch < 3; ++ch) {
                    const float v = regrain ? p[ch] + add : p[ch];
                    o[4 * x + ch] = linear ? imaging::srgbDecode(v) : v;
                }
                o[4 * x + 3] = regrain ? 1.0f : p[3];
            }
        }
    });
    return out;
}

// The photo decoded, and the AI-denoised image swapped in when asked for and cached.
std::optional<PreviewCache::Early> decodeAndSwap(const PhotoSource& source, const EditRecipe& recipe, double scale) {
    auto base = source.image(recipe, scale, 0);
    if (!base || base->isEmpty()) return std::nullopt;
    PreviewCache::Early early;
    early.resolutionScale = resolutionScaleOf(source, *base, scale);
    early.decodedByRawFilter = source.isRaw();
    if (recipe.detail.aiDenoise > 0) {
        if (auto denoised = aiDenoiseStage(source, *base, scale, recipe.detail.aiDenoise)) {
            early.image = imaging::sRGBToLinearToneCurve(*denoised);
            early.decodedByRawFilter = false;
            early.aiDenoised = true;
            return early;
        }
    }
    early.image = std::move(*base);
    return early;
}

// The same with the preview's cache: the AI-denoised stage's parts are made once per scale (the preview
// and the histogram asking at once wait for one another), and the decode of the recipe is skipped while
// they stand in for it.
std::optional<PreviewCache::Early> decodeAndSwap(const PhotoSource& source, const EditRecipe& recipe, double scale,
                                                 PreviewCache& cache, const PreviewCache::Key& key) {
    if (recipe.detail.aiDenoise > 0) {
        std::unique_lock build(cache.denoisedBuild());
        std::optional<PreviewCache::Denoised> parts = cache.findDenoised(key);
        if (!parts) {
            if (auto larger = cache.findDenoisedAbove(key)) {
                // A lower rung while a drag runs: the parts of a larger scale reduced, not the file and two
                // decodes read again. Not kept, so they never push out the full rung's.
                const auto& [from, fromScale] = *larger;
                const double f = (std::isnan(scale) ? 1.0 : std::clamp(scale, 0.01, 1.0)) / fromScale;
                const int w = std::max(1, int(std::lround(from.clean.width() * f)));
                const int h = std::max(1, int(std::lround(from.clean.height() * f)));
                PreviewCache::Denoised reduced{imaging::lanczosResize(from.clean, w, h),
                                               from.grain.isEmpty() ? Image() : imaging::lanczosResize(from.grain, w, h)};
                if (!reduced.clean.isEmpty()) parts = std::move(reduced);
            }
            if (!parts) {
                parts = denoisedParts(source, readStageInputs(source, scale, std::nullopt, true));
                if (parts) cache.storeDenoised(key, *parts);
            }
        }
        build.unlock();
        if (parts) {
            PreviewCache::Early early;
            early.resolutionScale = resolutionScaleOf(source, parts->clean, scale);
            early.image = withGrain(*parts, recipe.detail.aiDenoise, true);
            early.aiDenoised = true;
            return early;
        }
    }
    return decodeAndSwap(source, recipe, scale);
}

PreviewCache::Key cacheKey(const PhotoSource& source, const EditRecipe& recipe, double scale) {
    PreviewCache::Key key;
    key.source = &source;
    key.path = source.url();
    key.scale = std::isnan(scale) ? 1.0 : std::clamp(scale, 0.01, 1.0);
    key.generation = RenderContext::ciContext().generation();
    key.detail = recipe.detail;
    if (source.isRaw()) {
        // The RAW decode applies white balance and exposure itself.
        key.whiteBalance = recipe.whiteBalance;
        key.exposure = recipe.tone.exposure;
    } else if (!(recipe.detail.denoise <= 0 && recipe.detail.aiDenoise <= 0)) {
        // Noise reduction of a bitmap scales with the brightening still to come.
        key.exposure = recipe.tone.exposure;
    }
    return key;
}

PreviewCache::MiddleKey middleKey(const EditRecipe& recipe) {
    const Tone& tone = recipe.tone;
    return {recipe.look, recipe.whiteBalance, tone.exposure, tone.highlights, tone.shadows, recipe.spots,
            recipe.effects.dehaze};
}

// Whether the chain's middle stages see the RAW decode as it came (no lens correction, noise reduction or
// look before them), so that another exposure of it follows from its own values.
bool reachesChainAsDecoded(const EditRecipe& working) {
    const Detail& detail = working.detail;
    return lensCorrectionsAreNeutral(detail) && detail.denoise <= 0 && working.look.isEmpty();
}

// The decoder's output at `gain` times the light, from the output itself (alpha 1).
Image reexposedDecode(const Image& image, float gain) {
    return imaging::mapPixels(image, [gain](float* px) {
        for (int c = 0; c < 3; ++c) px[c] = RawColor::boostCurveTimes(px[c], gain);
        px[3] = 1.0f;
    });
}

struct ChainFunctions {
    ExposureDecoder exposureDecoder;
    ToneFunction toneFunction;
    // When toneFunction is the decoder's curve at a gain: that gain for an exposure offset.
    std::function<std::optional<double>(double)> toneGain;
};

// What the highlight recovery and the AI-denoised tone need of the source for this recipe.
ChainFunctions chainFunctions(PhotoSource& source, const EditRecipe& recipe,
                              const std::shared_ptr<const EditRecipe>& working, bool aiDenoised, double scale) {
    ChainFunctions f;
    if (source.isRaw() && !aiDenoised) {
        const PhotoSource* decoderSource = &source;
        f.exposureDecoder = [decoderSource, working, scale](double offset) {
            return imageAtExposure(*decoderSource, *working, offset, scale);
        };
        // When the chain holds the decode as it came, other exposures follow from its values: no decode.
        if (reachesChainAsDecoded(*working))
            f.exposureDecoder.gainFromInput = [decoderSource, working](double offset) {
                return decoderSource->exposureOffsetGain(*working, offset);
            };
    }
    const Tone& tone = recipe.tone;
    if (aiDenoised && source.isRaw() && (isSet(tone.exposure) || isSet(tone.highlights) || isSet(tone.shadows))) {
        // The denoised image is the plain decode's picture. With the decoder's own curve at full strength,
        // another exposure follows from its values exactly, far above white too, where a measured response
        // runs out and would darken a lowered exposure's highlights and overshoot a raised one's.
        EditRecipe plain = recipe;
        plain.tone.exposure = 0;
        if (source.exposureOffsetGain(plain, 0)) {
            const PhotoSource* decoderSource = &source;
            f.toneGain = [decoderSource, plain](double ev) { return decoderSource->exposureOffsetGain(plain, ev); };
            f.toneFunction = [gainOf = f.toneGain](const Image& image, double ev) -> std::optional<Image> {
                const auto gain = gainOf(ev);
                if (!gain) return std::nullopt;
                return reexposedDecode(image, float(*gain));
            };
        } else if (auto response = RawTone::forSource(source)) {
            f.toneFunction = [response](const Image& image, double exposure) { return response->apply(image, exposure); };
        }
    }
    return f;
}

// The AI-denoised image reads neither the white balance nor the exposure of the recipe (the chain applies
// both to it), so it is kept under a key without them: a drag of either starts from it, not from a decode.
PreviewCache::Key withoutDecoderSettings(PreviewCache::Key key) {
    key.whiteBalance = WhiteBalance{};
    key.exposure = 0;
    return key;
}

// The first steps from the cache, or made and kept there; key becomes the one they are kept under.
std::optional<PreviewCache::Early> cachedEarly(PhotoSource& source, const EditRecipe& recipe, double scale,
                                               PreviewCache& cache, PreviewCache::Key& key) {
    if (recipe.detail.aiDenoise > 0) {
        const PreviewCache::Key denoisedKey = withoutDecoderSettings(key);
        if (auto early = cache.find(denoisedKey); early && early->aiDenoised) {
            key = denoisedKey;
            return early;
        }
    }
    std::optional<PreviewCache::Early> early = cache.find(key);
    if (early) return early;
    early = decodeAndSwap(source, recipe, scale, cache, key);
    if (!early) return std::nullopt;
    const EditRecipe working = workingRecipe(recipe, early->aiDenoised);
    early->image = applyEarlyAdjustments(early->image, working, early->decodedByRawFilter, early->resolutionScale);
    if (early->aiDenoised) key = withoutDecoderSettings(key);
    cache.store(key, *early);
    return early;
}

// Everything after the first steps: the rest of the chain, the geometry, vignette and grain. With a cache
// (and the first steps done), the image after the spatial stages is kept in it and used again.
Image finish(PhotoSource& source, const EditRecipe& recipe, const PreviewCache::Early& early, GeometryMode mode,
             const std::optional<QString>& selectedMaskID, double scale, bool earlyStagesDone,
             PreviewCache* cache = nullptr, const PreviewCache::Key* key = nullptr) {
    const auto working = std::make_shared<const EditRecipe>(workingRecipe(recipe, early.aiDenoised));
    [[maybe_unused]] const auto [exposureDecoder, toneFunction, toneGain] =
        chainFunctions(source, recipe, working, early.aiDenoised, scale);

    Image adjusted;
    if (earlyStagesDone && cache && key && hasCostlyMiddle(*working)) {
        const PreviewCache::MiddleKey middle = middleKey(*working);
        std::optional<Image> kept = cache->findMiddle(*key, middle);
        if (kept && kept->extent() != early.image.extent()) kept.reset(); // a zoomed render's part of it
        if (!kept) {
            kept = applyMiddleAdjustments(early.image, *working, early.decodedByRawFilter, exposureDecoder,
                                          toneFunction, early.resolutionScale);
            cache->storeMiddle(*key, middle, *kept);
        }
        adjusted = applyFinalAdjustments(*kept, *working, early.resolutionScale, selectedMaskID, &source);
    } else {
        adjusted = earlyStagesDone
                       ? applyLaterAdjustments(early.image, *working, early.decodedByRawFilter, exposureDecoder,
                                               toneFunction, early.resolutionScale, selectedMaskID, &source)
                       : applyAdjustments(early.image, *working, early.decodedByRawFilter, exposureDecoder,
                                          toneFunction, early.resolutionScale, selectedMaskID, &source);
    }

    if (mode == GeometryMode::uncropped) return imaging::moveToOrigin(adjusted);
    const Image framed = applyGeometry(adjusted, recipe.geometry, mode);
    if (mode == GeometryMode::cropFrame) return framed;
    return applyGrain(applyVignette(framed, recipe.effects), recipe.effects, early.resolutionScale);
}

} // namespace

std::optional<Image> render(PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                            const std::optional<QString>& selectedMaskID, double scale) {
    const auto early = decodeAndSwap(source, recipe, scale);
    if (!early) return std::nullopt;
    return finish(source, recipe, *early, mode, selectedMaskID, scale, false);
}

std::optional<Image> render(PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                            const std::optional<QString>& selectedMaskID, double scale, PreviewCache& cache) {
    PreviewCache::Key key = cacheKey(source, recipe, scale);
    const std::optional<PreviewCache::Early> early = cachedEarly(source, recipe, scale, cache, key);
    if (!early) return std::nullopt;
    return finish(source, recipe, *early, mode, selectedMaskID, scale, true, &cache, &key);
}

namespace {

// The part of the adjusted image (its own origin at 0, 0) that the finished render shows, when the later
// stages can run on a part of it: none of them looks at the whole frame and the geometry at most crops.
std::optional<Extent> cutFrom(const EditRecipe& working, GeometryMode mode, int width, int height) {
    if (!working.masks.empty() || working.effects.texture != 0 || working.effects.clarity != 0) return std::nullopt;
    if (mode == GeometryMode::uncropped) return Extent{0, 0, width, height};
    if (mode == GeometryMode::final && !(working.effects.vignette == 0 && working.effects.grain == 0))
        return std::nullopt; // the post-crop effects reach across the whole frame
    return croppedPart(working.geometry, width, height, mode);
}

std::optional<Image> cut(std::optional<Image> whole, const Extent& region) {
    if (!whole) return std::nullopt;
    const Extent inside = intersection(whole->extent(), region);
    if (inside.isEmpty()) return std::nullopt;
    return imaging::moveToOrigin(imaging::crop(*whole, inside));
}

// Whether highlights and shadows are the only stage of the middle that runs and it can work on a part:
// a RAW decode with nothing between it and the recovery, whose alternate exposures are decoded plain.
bool recoveryIsTheWholeMiddle(const EditRecipe& working, const PreviewCache::Early& early) {
    return early.decodedByRawFilter && !early.aiDenoised && working.look.isEmpty() && working.spots.empty() &&
           working.effects.dehaze <= 0 && lensCorrectionsAreNeutral(working.detail);
}

// The same for an AI-denoised RAW, whose middle lights the picture (white balance, exposure) before the
// recovery: nothing else in it may look at the whole picture.
bool denoisedRecoveryIsTheWholeMiddle(const EditRecipe& working, const PreviewCache::Early& early) {
    return early.aiDenoised && !early.decodedByRawFilter && working.look.isEmpty() && working.spots.empty() &&
           working.effects.dehaze <= 0 && working.detail.noise <= 0;
}

// The stage's inputs for part S of the decode E at `scale` only: that part of the denoised picture, and
// the two decodes worked out for that part alone.
StageInputs readStagePart(const PhotoSource& source, double scale, const Extent& E, const Extent& S, bool withGrain) {
    StageInputs in;
    in.E = S;
    in.picture = E;
    tbb::parallel_invoke(
        [&] {
            if (auto part = DenoisedLookup::part(source.url(), E.width, E.height,
                                                 {S.x - E.x, S.y - E.y, S.width, S.height})) {
                part->setOrigin(S.x, S.y);
                in.denoised = std::move(part);
            }
        },
        [&] { in.whites = source.image(EditRecipe{}, scale, 0, S); },
        [&] {
            if (withGrain) in.own = source.baseImage(scale, 0, S);
        });
    if (in.denoised && in.denoised->extent() != S) in.denoised.reset();
    return in;
}

// A zoomed part of an AI-denoised RAW while its first steps are not at hand (the zoom to 100 % asks for
// the full-size picture, a good second to make whole): the stage, its light and its highlights and
// shadows worked out for the part and the margins they read only, from that part of the denoised
// picture and decodes of it. The pixels are those of the whole render. None when the recipe or the
// photo is not one for this (the caller then renders the usual way).
std::optional<Image> denoisedRegion(PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                                    const std::optional<QString>& selectedMaskID, double scale, PreviewCache& cache,
                                    const Extent& region) {
    const double s = std::isnan(scale) ? 1.0 : std::clamp(scale, 0.01, 1.0);
    // Only at full size, where the denoised picture is read from its file as it is: below, it comes from
    // a reduced copy kept in memory and the stage is soon made whole.
    if (!(recipe.detail.aiDenoise > 0) || !source.isRaw() || s < 1) return std::nullopt;
    const PreviewCache::Key key = cacheKey(source, recipe, scale);
    const PreviewCache::Key denoisedKey = withoutDecoderSettings(key);
    if (cache.find(denoisedKey) || cache.find(key)) return std::nullopt; // the first steps are at hand
    const auto shared = std::make_shared<const EditRecipe>(workingRecipe(recipe, true));
    const EditRecipe& working = *shared;
    // Lens corrections and the look reach across the picture; highlights and shadows may not need to.
    if (!lensCorrectionsAreNeutral(working.detail) || !working.look.isEmpty() || !working.spots.empty() ||
        working.effects.dehaze > 0)
        return std::nullopt;
    int width = 0, height = 0;
    source.rawFilter()->outputSize(s, width, height);
    const Extent E{0, 0, width, height};
    if (E.isEmpty()) return std::nullopt;
    const std::optional<Extent> shown = cutFrom(working, mode, E.width, E.height);
    if (!shown) return std::nullopt;
    const auto [exposureDecoder, toneFunction, toneGain] = chainFunctions(source, recipe, shared, true, scale);
    const bool costly = hasCostlyMiddle(working);
    if ((costly || toneFunction) && !toneGain) return std::nullopt; // a measured response: the usual way
    const Extent wanted =
        intersection({shown->x + region.x, shown->y + region.y, region.width, region.height}, *shown);
    if (wanted.isEmpty()) return std::nullopt;
    const int apron = 8 + int(std::ceil(3 * 1.6 * std::clamp(working.detail.sharpenRadius, 0.5, 3.0)));
    const auto grown = [&](const Extent& e, int by) {
        return intersection({e.x - by, e.y - by, e.width + 2 * by, e.height + 2 * by}, E);
    };
    const Extent need = grown(wanted, apron);
    // The light the recovery measures reaches partApron around each pixel; the stage's sharpening a few.
    const Extent lit = costly ? grown(need, partApron(E)) : need;
    const Extent S = grown(lit, 16);
    // The stage's parts of a part covering this one, made for an earlier frame, serve: any part's pixels
    // are the whole stage's (every strength is made from them).
    std::optional<PreviewCache::Denoised> parts = cache.findDenoisedPart(key, S);
    if (parts) {
        parts->clean = imaging::crop(parts->clean, S);
        if (!parts->grain.isEmpty()) parts->grain = imaging::crop(parts->grain, S);
    } else {
        parts = denoisedParts(source, readStagePart(source, scale, E, S, true));
        if (!parts) return std::nullopt;
        cache.storeDenoisedPart(key, *parts);
    }
    const Image early = imaging::crop(withGrain(*parts, recipe.detail.aiDenoise, true), lit);
    const double full = longSide(source.orientedSize());
    const double resolutionScale = full > 0 ? std::max(E.width, E.height) / full : s;
    Image adjusted;
    if (costly) {
        EditRecipe lighting = working;
        lighting.tone.highlights = 0;
        lighting.tone.shadows = 0;
        const Image light =
            applyMiddleAdjustments(early, lighting, false, exposureDecoder, toneFunction, resolutionScale);
        const Image part = recoverHighlightsShadowsPart(light, need, PartExposureDecoder{}, working,
                                                        working.tone.highlights, working.tone.shadows, toneGain, E);
        adjusted = applyFinalAdjustments(part, working, resolutionScale, selectedMaskID, &source);
    } else {
        adjusted = applyLaterAdjustments(early, working, false, exposureDecoder, toneFunction, resolutionScale,
                                         selectedMaskID, &source);
    }
    return imaging::moveToOrigin(imaging::crop(adjusted, wanted));
}

} // namespace

std::optional<Image> renderRegion(PhotoSource& source, const EditRecipe& recipe, GeometryMode mode,
                                  const std::optional<QString>& selectedMaskID, double scale, PreviewCache& cache,
                                  const Extent& region) {
    if (region.isEmpty()) return std::nullopt;
    if (auto part = denoisedRegion(source, recipe, mode, selectedMaskID, scale, cache, region)) return part;
    PreviewCache::Key key = cacheKey(source, recipe, scale);
    const std::optional<PreviewCache::Early> early = cachedEarly(source, recipe, scale, cache, key);
    if (!early) return std::nullopt;
    const auto shared = std::make_shared<const EditRecipe>(workingRecipe(recipe, early->aiDenoised));
    const EditRecipe& working = *shared;
    const Extent E = early->image.extent(); // the later stages keep it
    const std::optional<Extent> shown = cutFrom(working, mode, E.width, E.height);
    if (!shown) return cut(render(source, recipe, mode, selectedMaskID, scale, cache), region);
    const auto [exposureDecoder, toneFunction, toneGain] = chainFunctions(source, recipe, shared, early->aiDenoised, scale);
    // The result starts at the origin of the part shown; the adjusted image keeps the decode's extent.
    const Extent frame{E.x + shown->x, E.y + shown->y, shown->width, shown->height};
    const Extent wanted = intersection({frame.x + region.x, frame.y + region.y, region.width, region.height}, frame);
    if (wanted.isEmpty()) return std::nullopt;
    // Sharpening reaches about three of its radii, past a crop's edge too; a few more pixels keep the seam
    // exact.
    const int apron = 8 + int(std::ceil(3 * 1.6 * std::clamp(working.detail.sharpenRadius, 0.5, 3.0)));
    const Extent need = intersection({wanted.x - apron, wanted.y - apron, wanted.width + 2 * apron,
                                     wanted.height + 2 * apron},
                                    E);
    const bool costly = hasCostlyMiddle(working);
    Image part;
    if (!costly) {
        part = imaging::crop(early->image, need);
    } else {
        const PreviewCache::MiddleKey middle = middleKey(working);
        std::optional<Image> kept = cache.findMiddle(key, middle);
        if (kept && intersection(kept->extent(), need) == need) {
            part = imaging::crop(*kept, need);
        } else if (recoveryIsTheWholeMiddle(working, *early)) {
            // Worked out for the part needed only, and kept for the next frame of the same part.
            const PhotoSource* decoderSource = &source;
            const PartExposureDecoder partDecoder = [decoderSource, shared, scale, E](double offset, const Extent& p) {
                // The decode's own pixels start at its top left.
                auto decoded =
                    decoderSource->image(*shared, scale, offset, {p.x - E.x, p.y - E.y, p.width, p.height});
                if (decoded) decoded->setOrigin(decoded->extent().x + E.x, decoded->extent().y + E.y);
                return decoded;
            };
            part = recoverHighlightsShadowsPart(early->image, need, partDecoder, working, working.tone.highlights,
                                                working.tone.shadows, exposureDecoder.gainFromInput);
            cache.storeMiddle(key, middle, part);
        } else if (toneGain && denoisedRecoveryIsTheWholeMiddle(working, *early)) {
            // An AI-denoised RAW's alternate exposures are its own values through the decoder's curve:
            // mixed in over the part needed only, its light measured over the whole picture as lit.
            EditRecipe lighting = working;
            lighting.tone.highlights = 0;
            lighting.tone.shadows = 0;
            const Image lit = applyMiddleAdjustments(early->image, lighting, early->decodedByRawFilter, exposureDecoder,
                                                     toneFunction, early->resolutionScale);
            part = recoverHighlightsShadowsPart(lit, need, PartExposureDecoder{}, working, working.tone.highlights,
                                                working.tone.shadows, toneGain);
            cache.storeMiddle(key, middle, part);
        } else {
            kept = applyMiddleAdjustments(early->image, working, early->decodedByRawFilter, exposureDecoder,
                                          toneFunction, early->resolutionScale);
            cache.storeMiddle(key, middle, *kept);
            part = imaging::crop(*kept, need);
        }
    }
    const Image adjusted =
        costly ? applyFinalAdjustments(part, working, early->resolutionScale, selectedMaskID, &source)
               : applyLaterAdjustments(part, working, early->decodedByRawFilter, exposureDecoder, toneFunction,
                                       early->resolutionScale, selectedMaskID, &source);
    return imaging::moveToOrigin(imaging::crop(adjusted, wanted));
}

std::optional<Image> aiDenoiseStage(const PhotoSource& source, const Image& base, double scale, double aiDenoise) {
    if (base.isEmpty()) return std::nullopt;
    const StageInputs in = readStageInputs(source, scale, base.extent(), grainAmount(aiDenoise) > 0);
    const auto parts = denoisedParts(source, in);
    if (!parts) return std::nullopt;
    return withGrain(*parts, aiDenoise);
}

Image clippingOverlay(const Image& image, bool showHighlights, bool showShadows) {
    if (image.isEmpty() || image.channels() != 4 || !(showHighlights || showShadows)) return image;
    return imaging::mapPixels(image, [&](float* px) {
        const float top = std::max({px[0], px[1], px[2]});
        if (showHighlights && top >= 0.999f) {
            px[0] = 1.0f;
            px[1] = 0.05f;
            px[2] = 0.05f;
            px[3] = 1.0f;
        } else if (showShadows && top <= 0.0005f) {
            px[0] = 0.1f;
            px[1] = 0.35f;
            px[2] = 1.0f;
            px[3] = 1.0f;
        }
    });
}

} // namespace Renderer
} // namespace lumivale
