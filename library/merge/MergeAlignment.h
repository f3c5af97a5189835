#pragma once

#include "imaging/Homography.h"
#include "imaging/Image.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumivale::Merge {

// An 8-bit RGBA picture in sRGB, colour premultiplied by alpha, rows top-down: what alignment works on.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// The image drawn into a bitmap covering `area` (plane coordinates); what the image does not cover stays
// transparent. Empty area: an empty bitmap.
Bitmap renderBitmap(const Image& image, const Extent& area);
// The bitmap as a working-space image starting at (0, 0).
Image imageOf(const Bitmap& bitmap);

// A small copy of the image, at most maxSide pixels on its longer side (never enlarged):
// floor(width s) by floor(height s) with s = min(1, maxSide / longer side). None for an empty image or
// one that scales to nothing.
std::optional<Bitmap> proxy(const Image& image, int maxSide);
// The same reduction before it becomes a bitmap: working-space pixels, starting at (0, 0).
std::optional<Image> proxyImage(const Image& image, int maxSide);
// The proxy scale of an extent: min(1, maxSide / longer side).
double proxyScale(const Extent& extent, int maxSide);

// a · b: b applied first.
Homography compose(const Homography& a, const Homography& b);
// A homography found between proxies made at scale s, carried to full size: S⁻¹ · H · S, S = diag(s, s, 1).
Homography toFullSize(const Homography& h, double s);
// The point through the homography; left where it was when |w| is not above 1e-9.
PointF mapPoint(const Homography& h, PointF p);

// The image warped by the homography: its extent's corners are mapped (see mapPoint) and the picture is
// drawn into that quadrilateral; outside it is transparent. With `clip`, only that part is computed. A
// degenerate quadrilateral returns the image unchanged.
Image warp(const Image& image, const Homography& homography, const std::optional<Extent>& clip = std::nullopt);

struct Difference {
    double difference = 1; // mean absolute green difference after gain correction, 0..1
    double coverage = 0;   // fraction of sampled reference pixels the candidate covers
};

// Compares a candidate image, in the reference's pixel grid, with the reference, on every fourth pixel's
// green: (1, 0) when 50 or fewer samples are covered.
Difference difference(const Bitmap& reference, const Image& candidate);

// The homography that carries the target onto the reference, tested before it is trusted: it and its
// inverse are tried, each must cover more than 60 % of the reference, the better one wins (a tie keeps
// the first), and it wins only if it beats the unwarped target (else the identity). None when nothing is
// found or covers enough. Stateless; any thread.
std::optional<Homography> registerFrame(const Bitmap& target, const Bitmap& reference);

} // namespace lumivale::Merge
