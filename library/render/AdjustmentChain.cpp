/*
 * Runs a recipe's stages over an image in a fixed order: early, middle, then final. Each run wraps
 * the image in a ChainImage, which also queues per-pixel steps. A stage that needs the whole image
 * calls pixels(), which carries out the queue first, and hands its result to adopt(); other stages
 * only add() a step. The public functions run the whole chain or one part of it through the same
 * helpers, and end with pixels() so that no queued step is lost.
 */
#include "render/AdjustmentChain.h"

#include "imaging/Warp.h"
#include "recipe/Looks.h"
#include "render/BitmapStage.h"
#include "render/ColorAdjustStage.h"
#include "render/ColorGrading.h"
#include "render/ColorMixer.h"
#include "render/ColorTablesStep.h"
#include "render/Dehaze.h"
#include "render/HealingSpots.h"
#include "render/HighlightsShadows.h"
#include "render/LensCorrections.h"
#include "render/LocalAdjustments.h"
#include "render/NoiseReduction.h"
#include "render/PixelPass.h"
#include "render/PointColorStage.h"
#include "render/Sharpening.h"
#include "render/TextureClarity.h"
#include "render/ToneCurveStage.h"

#include <algorithm>
#include <cmath>

namespace lumivale::Renderer {

namespace {

// The image on its way through the chain, with the per-pixel stages not yet carried out. They run
// together, in one pass, as soon as a stage needs the pixels.
class ChainImage {
public:
    // Members are initialised in declaration order, so frame_ reads the extent before image is
    // moved into image_.
    explicit ChainImage(Image image) : frame_(image.extent()), image_(std::move(image)) {}

    void add(std::shared_ptr<const PixelStep> step) { pending_.add(std::move(step)); }

    // Brings the image up to date before handing it out. The reference is to image_ itself, so its
    // content changes with the next adopt() or the next run of queued steps.
    const Image& pixels() {
        if (!pending_.isEmpty()) {
            image_ = pending_.run(image_);
            // Without this the same steps would be applied again at the next call.
            pending_.clear();
        }
        return image_;
    }

    // A stage's result replaces the image, cut back to the chain's frame; a stage that produced nothing,
    // or less than the whole frame, leaves the image as it was.
    void adopt(Image result) {
        // The result must come from pixels(), so that the queue is empty here; a step still queued
        // would otherwise run after the stage instead of before it.
        if (result.isEmpty()) return;
        const Extent& r = result.extent();
        if (r == frame_) {
            image_ = std::move(result);
            return;
        }
        const bool covers = r.x <= frame_.x && r.y <= frame_.y && r.x + r.width >= frame_.x + frame_.width &&
                            r.y + r.height >= frame_.y + frame_.height;
        // With a frame of 100 by 80 at the origin, a result of 104 by 84 at (-2, -2) is cropped to
        // the frame, while one of 99 by 80 is dropped.
        if (covers) image_ = imaging::crop(result, frame_);
    }

private:
    Extent frame_;
    Image image_;
    PixelPass pending_;
};

// Radii scale with this; a value from outside that is not a usable fraction counts as full size.
double usableScale(double scale) { return std::isfinite(scale) && scale > 0 ? std::min(scale, 1.0) : 1.0; }

// Whatever this reads from the recipe decides whether a kept early result can be reused, so a new
// input here also has to count in that decision.
void runEarly(ChainImage& chain, const EditRecipe& recipe, bool decodedByRawFilter, double scale) {
    const Detail& detail = recipe.detail;
    if (!lensCorrectionsAreNeutral(detail)) chain.adopt(applyLensCorrections(chain.pixels(), detail));
    if (!(detail.denoise <= 0)) {
        // A bitmap is brightened only after this stage, which makes its noise stronger too:
        // exposure 1 doubles it, so the gain is 2. RAW output has its exposure already and uses 1.
        const double gain = decodedByRawFilter ? 1.0 : exposureNoiseGain(recipe.tone.exposure);
        chain.adopt(denoise(chain.pixels(), detail.denoiseClumps, detail.denoise, scale, detail.denoiseDetail,
                            detail.denoiseColor, gain));
    }
}

// Declared ahead because runMiddle calls it for a look and it reaches runMiddle again through
// runLater. The nested flag ends that recursion after one level.
void runChain(ChainImage& chain, const EditRecipe& recipe, bool decodedByRawFilter,
              const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction, double scale,
              const std::optional<QString>& selectedMaskID, PhotoSource* source, bool nested);

// From the RAW decoder's stand-ins for bitmaps to dehaze.
void runMiddle(ChainImage& chain, const EditRecipe& recipe, bool decodedByRawFilter,
               const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction, double scale, bool nested) {
    // What the RAW decoder does for its own output.
    if (!decodedByRawFilter) {
        if (recipe.detail.noise > 0)
            chain.adopt(reduceBitmapNoise(chain.pixels(), recipe.detail.noise, recipe.detail.noiseDetail));
        // Only queued, so it joins the exposure gain in one pass unless a tone function needs the
        // pixels first.
        chain.add(whiteBalanceStep(recipe.whiteBalance));
        const double exposure = recipe.tone.exposure;
        if (exposure != 0) {
            std::optional<Image> toned;
            if (toneFunction) {
                const Image& before = chain.pixels();
                toned = toneFunction(before, exposure);
                // A result of another size is discarded here rather than left to adopt(), which
                // could ignore it and so lose the exposure. With toned empty, the plain gain below
                // takes over.
                if (toned && (toned->isEmpty() || toned->extent() != before.extent())) toned.reset();
            }
            if (toned) chain.adopt(std::move(*toned));
            else chain.add(exposureStep(exposure));
        }
    }

    // Looks carry no look of their own; the nested pass never looks further.
    if (!nested && !recipe.look.isEmpty()) {
        // An unknown look name gives no recipe and is skipped. The look runs as if on RAW output,
        // so its own bitmap noise reduction, white balance and exposure are left out, and it gets
        // no photo source or selected mask.
        if (const auto look = Looks::recipe(recipe.look))
            runChain(chain, *look, true, ExposureDecoder{}, ToneFunction{}, scale, std::nullopt, nullptr, true);
    }

    const Tone& tone = recipe.tone;
    // This test and the two below are repeated in hasCostlyMiddle, which must change along with
    // them.
    if (!(tone.highlights == 0 && tone.shadows == 0))
        chain.adopt(recoverHighlightsShadows(chain.pixels(), exposureDecoder, recipe, toneFunction, tone.highlights,
                                             tone.shadows));
    if (!recipe.spots.empty()) chain.adopt(healSpots(chain.pixels(), recipe.spots));
    if (!(recipe.effects.dehaze <= 0)) chain.adopt(dehaze(chain.pixels(), recipe.effects.dehaze));
}

// From the colour tables to the masks.
void runFinal(ChainImage& chain, const EditRecipe& recipe, double scale, const std::optional<QString>& selectedMaskID,
              PhotoSource* source) {
    // These four steps are queued together and run in one pass, at the next stage that needs
    // pixels or at the end of the chain.
    chain.add(colorTablesStep(toneCurve(recipe), colorMixerCube(recipe.hsl)));
    chain.add(pointColorStep(recipe.points));
    chain.add(colorAdjustStep(recipe.color));
    chain.add(colorGradeStep(recipe.grade));

    const Effects& effects = recipe.effects;
    if (effects.texture != 0) chain.adopt(applyTexture(chain.pixels(), effects.texture));
    if (effects.clarity != 0) chain.adopt(applyClarity(chain.pixels(), effects.clarity));
    // Sharpening and masks take the scale, unlike texture and clarity above, because a reduced
    // image needs smaller radii.
    if (recipe.detail.sharpen > 0) chain.adopt(applySharpening(chain.pixels(), recipe.detail, scale));

    // Masks come last, so local adjustments start from the fully adjusted picture. Only this stage
    // uses the selected mask and the photo source.
    if (!recipe.masks.empty()) chain.adopt(applyMasks(chain.pixels(), recipe.masks, selectedMaskID, source, scale));
}

void runLater(ChainImage& chain, const EditRecipe& recipe, bool decodedByRawFilter,
              const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction, double scale,
              const std::optional<QString>& selectedMaskID, PhotoSource* source, bool nested) {
    runMiddle(chain, recipe, decodedByRawFilter, exposureDecoder, toneFunction, scale, nested);
    runFinal(chain, recipe, scale, selectedMaskID, source);
}

void runChain(ChainImage& chain, const EditRecipe& recipe, bool decodedByRawFilter,
              const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction, double scale,
              const std::optional<QString>& selectedMaskID, PhotoSource* source, bool nested) {
    runEarly(chain, recipe, decodedByRawFilter, scale);
    runLater(chain, recipe, decodedByRawFilter, exposureDecoder, toneFunction, scale, selectedMaskID, source, nested);
}

} // namespace

Image applyAdjustments(const Image& image, const EditRecipe& recipe, bool decodedByRawFilter,
                       const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction,
                       double resolutionScale, const std::optional<QString>& selectedMaskID, PhotoSource* source) {
    if (image.isEmpty()) return image;
    ChainImage chain(image);
    runChain(chain, recipe, decodedByRawFilter, exposureDecoder, toneFunction, usableScale(resolutionScale),
             selectedMaskID, source, false);
    // Carries out steps still queued, for example when only the colour stages are active.
    return chain.pixels();
}

Image applyEarlyAdjustments(const Image& image, const EditRecipe& recipe, bool decodedByRawFilter,
                            double resolutionScale) {
    if (image.isEmpty()) return image;
    ChainImage chain(image);
    runEarly(chain, recipe, decodedByRawFilter, usableScale(resolutionScale));
    return chain.pixels();
}

// Expects the result of applyEarlyAdjustments for the same recipe; it runs no lens correction or
// noise reduction for the main recipe, though a look still runs its own.
Image applyLaterAdjustments(const Image& image, const EditRecipe& recipe, bool decodedByRawFilter,
                            const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction,
                            double resolutionScale, const std::optional<QString>& selectedMaskID,
                            PhotoSource* source) {
    if (image.isEmpty()) return image;
    ChainImage chain(image);
    runLater(chain, recipe, decodedByRawFilter, exposureDecoder, toneFunction, usableScale(resolutionScale),
             selectedMaskID, source, false);
    return chain.pixels();
}

bool hasCostlyMiddle(const EditRecipe& recipe) {
    const Tone& tone = recipe.tone;
    // When none of these stages runs, white balance, exposure or a look may leave steps queued.
    // Ending the middle there would force a pass that the colour tables could have shared. The
    // negated dehaze test lets NaN through, just as runMiddle does.
    return !(tone.highlights == 0 && tone.shadows == 0) || !recipe.spots.empty() || !(recipe.effects.dehaze <= 0);
}

Image applyMiddleAdjustments(const Image& image, const EditRecipe& recipe, bool decodedByRawFilter,
                             const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction,
                             double resolutionScale) {
    if (image.isEmpty()) return image;
    ChainImage chain(image);
    // Passing false for nested lets the recipe's look run here, so the final part must not apply
    // it again.
    runMiddle(chain, recipe, decodedByRawFilter, exposureDecoder, toneFunction, usableScale(resolutionScale), false);
    return chain.pixels();
}

// Takes no decoder flag or tone function, since everything that depends on them has been done by
// the middle part.
Image applyFinalAdjustments(const Image& image, const EditRecipe& recipe, double resolutionScale,
                            const std::optional<QString>& selectedMaskID, PhotoSource* source) {
    if (image.isEmpty()) return image;
    ChainImage chain(image);
    runFinal(chain, recipe, usableScale(resolutionScale), selectedMaskID, source);
    return chain.pixels();
}

} // namespace lumivale::Renderer
