/*
 * Builds, applies and inverts projective transforms of the plane. fromQuads rejects degenerate
 * quadrilaterals, turns four point pairs into eight linear equations and solves them with the last
 * coefficient fixed at 1. apply divides by w and accepts only positive w, so the sign of the whole
 * matrix matters, and inverted has to preserve it.
 */
#include "imaging/Homography.h"

#include <cmath>
#include <utility>

namespace lumivale {

namespace {

// Solves the 8 x 8 system A x = b by Gaussian elimination with partial pivoting.
bool solve8(double a[8][9], double x[8]) {
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // Written as a negation so that a NaN pivot is rejected along with one too small to divide
        // by.
        if (!(std::fabs(a[pivot][col]) > 1e-12)) return false;
        if (pivot != col)
            for (int k = 0; k < 9; ++k) std::swap(a[col][k], a[pivot][k]);
        for (int r = col + 1; r < 8; ++r) {
            const double f = a[r][col] / a[col][col];
            for (int k = col; k < 9; ++k) a[r][k] -= f * a[col][k];
        }
    }
    // The matrix is now upper triangular, so the unknowns follow from the last row upwards, each
    // using those already found.
    for (int r = 7; r >= 0; --r) {
        double sum = a[r][8];
        for (int k = r + 1; k < 8; ++k) sum -= a[r][k] * x[k];
        x[r] = sum / a[r][r];
    }
    return true;
}

bool collinear(const PointF& p, const PointF& q, const PointF& r) {
    // The cross product is twice the triangle's signed area. Comparing it with the squared scale
    // makes the test independent of the quadrilateral's size, and the negation makes coincident
    // points, where both sides are 0, count as collinear.
    const double cross = (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    const double scale = std::fabs(q.x - p.x) + std::fabs(q.y - p.y) + std::fabs(r.x - p.x) + std::fabs(r.y - p.y);
    return !(std::fabs(cross) > 1e-9 * scale * scale);
}

bool degenerate(const std::array<PointF, 4>& q) {
    for (const PointF& p : q)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return true;
    return collinear(q[0], q[1], q[2]) || collinear(q[0], q[1], q[3]) || collinear(q[0], q[2], q[3]) ||
           collinear(q[1], q[2], q[3]);
}

} // namespace

std::optional<Homography> Homography::fromQuads(const std::array<PointF, 4>& from, const std::array<PointF, 4>& to) {
    if (degenerate(from) || degenerate(to)) return std::nullopt;
    double a[8][9];
    for (int i = 0; i < 4; ++i) {
        const double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
        // Multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) by its denominator gives a linear
        // equation. For (2, 3) going to u = 5 the row is 2, 3, 1, 0, 0, 0, -10, -15 with right
        // side 5.
        const double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        for (int k = 0; k < 9; ++k) {
            a[2 * i][k] = r0[k];
            a[2 * i + 1][k] = r1[k];
        }
    }
    double s[8];
    if (!solve8(a, s)) return std::nullopt;
    Homography out;
    for (int k = 0; k < 8; ++k) out.h[k] = s[k];
    out.h[8] = 1;
    for (double v : out.h)
        if (!std::isfinite(v)) return std::nullopt;
    return out;
}

bool Homography::apply(double x, double y, double& outX, double& outY) const {
    const double w = h[6] * x + h[7] * y + h[8];
    // On failure outX and outY keep their previous values.
    if (!(w > 1e-12)) return false;
    outX = (h[0] * x + h[1] * y + h[2]) / w;
    outY = (h[3] * x + h[4] * y + h[5]) / w;
    return true;
}

std::optional<Homography> Homography::inverted() const {
    const auto& m = h;
    const double c0 = m[4] * m[8] - m[5] * m[7];
    const double c1 = m[5] * m[6] - m[3] * m[8];
    const double c2 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
    if (!std::isfinite(det) || std::fabs(det) < 1e-15) return std::nullopt;
    Homography r;
    // Dividing by det matters even though a common factor cancels in the coordinates: mirroring x
    // has det = -1, and the undivided cofactors would end in -1, making w negative so that apply
    // refused the points.
    r.h = {c0 / det,
           (m[2] * m[7] - m[1] * m[8]) / det,
           (m[1] * m[5] - m[2] * m[4]) / det,
           c1 / det,
           (m[0] * m[8] - m[2] * m[6]) / det,
           (m[2] * m[3] - m[0] * m[5]) / det,
           c2 / det,
           (m[1] * m[6] - m[0] * m[7]) / det,
           (m[0] * m[4] - m[1] * m[3]) / det};
    // The exact inverse gives points that the forward map reached a positive w again.
    return r;
}

} // namespace lumivale
