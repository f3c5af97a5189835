#pragma once

#include "imaging/Image.h"

#include <QByteArray>
#include <optional>

namespace lumivale::LensOpcodes {

// The lens corrections a DNG carries in its OpcodeList3 (applied to the demosaiced image): geometric
// distortion (WarpRectilinear, one coefficient set for all planes) and light fall-off
// (FixVignetteRadial). Distances are measured from the optical centre in pixels and normalised to the
// farthest corner, so the corrections fit an image decoded at any scale.
struct Corrections {
    bool warp = false;
    double radial[4] = {1, 0, 0, 0}; // r_source = r (k0 + k1 r^2 + k2 r^4 + k3 r^6)
    double tangential[2] = {0, 0};
    double warpCentre[2] = {0.5, 0.5};
    bool vignette = false;
    double gain[5] = {0, 0, 0, 0, 0}; // gain = 1 + k0 r^2 + k1 r^4 + ... + k4 r^10
    double vignetteCentre[2] = {0.5, 0.5};

    bool any() const { return warp || vignette; }
};

// Parses an opcode list (big-endian, as stored in the file). Unknown opcodes are skipped; a list that
// is cut short or malformed gives none, as does one without either correction.
std::optional<Corrections> parse(const QByteArray& opcodeList);

// Applies the corrections to an image in the sensor's orientation: the vignette gain first, then the
// warp with bilinear sampling (outside the source counts as the nearest edge pixel). Parallel.
Image apply(const Image& stored, const Corrections& corrections);

} // namespace lumivale::LensOpcodes
