#pragma once

#include "imaging/Image.h"
#include "recipe/EditRecipe.h"
#include "render/RenderInputs.h"

#include <QString>
#include <optional>

namespace lumivale {
class PhotoSource;
}

namespace lumivale::Renderer {

// The ordered chain of adjustments from the decoded photo to the adjusted, uncropped image. Never fails:
// a stage that cannot run leaves its input. Safe to call from any thread.
//
// Order: lens corrections, noise reduction, then for bitmaps (decodedByRawFilter false) a light noise
// reduction, white balance and exposure; the look (the whole chain again on the look's recipe);
// highlights and shadows, healing spots, dehaze, tone curve, colour mixer, point colour, black and white,
// vibrance, saturation, colour grading, texture, clarity, sharpening, and the masks. Stages at neutral
// values do nothing, so the neutral recipe returns the input itself. Consecutive per-pixel stages run as
// one pass over the pixels.
Image applyAdjustments(const Image& image, const EditRecipe& recipe, bool decodedByRawFilter,
                       const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction,
                       double resolutionScale, const std::optional<QString>& selectedMaskID, PhotoSource* source);

// The chain in two parts, for callers that keep the costly start for the next render:
// applyAdjustments(image, ...) gives the same pixels as
// applyLaterAdjustments(applyEarlyAdjustments(image, recipe, decodedByRawFilter, resolutionScale), ...).
// The early part (lens corrections and noise reduction) reads only recipe.detail, recipe.tone.exposure
// (for bitmaps only: the brightening still to come scales the noise estimate), decodedByRawFilter and
// resolutionScale, so a kept result serves every recipe that agrees on those.
Image applyEarlyAdjustments(const Image& image, const EditRecipe& recipe, bool decodedByRawFilter,
                            double resolutionScale);
Image applyLaterAdjustments(const Image& image, const EditRecipe& recipe, bool decodedByRawFilter,
                            const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction,
                            double resolutionScale, const std::optional<QString>& selectedMaskID,
                            PhotoSource* source);

// The later part split once more where the spatial stages before the colour tables end (the decoder's
// stand-ins for bitmaps, the look, highlights and shadows, healing spots, dehaze):
// applyLaterAdjustments(image, ...) gives the same pixels as
// applyFinalAdjustments(applyMiddleAdjustments(image, ...), ...) whenever hasCostlyMiddle(recipe) holds
// (one of those stages then ends the middle with nothing pending, so splitting adds no pass). The middle
// reads recipe.look, white balance, tone (exposure, highlights, shadows), detail, spots and dehaze; the
// final part everything from the tone curve on.
bool hasCostlyMiddle(const EditRecipe& recipe);
Image applyMiddleAdjustments(const Image& image, const EditRecipe& recipe, bool decodedByRawFilter,
                             const ExposureDecoder& exposureDecoder, const ToneFunction& toneFunction,
                             double resolutionScale);
Image applyFinalAdjustments(const Image& image, const EditRecipe& recipe, double resolutionScale,
                            const std::optional<QString>& selectedMaskID, PhotoSource* source);

} // namespace lumivale::Renderer
