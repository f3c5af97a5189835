/*
 * Relates two grey planes by aligning their intensities directly, and falls back on matched
 * feature points when that gives nothing. Both planes are checked and wrapped as matrices once,
 * then handed to the fits in turn. An OpenCV exception inside a fit counts as no result, and a
 * matrix from either fit passes the same normalisation and finiteness check.
 */
#include "vision/HomographyRegistration.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>

namespace lumivale {

namespace {

// The matrix borrows the plane's pixels, so the plane must outlive it and nothing may write
// through it; const is cast away because cv::Mat takes a mutable pointer.
cv::Mat matOf(const GreyPlane& plane) {
    return cv::Mat(plane.height, plane.width, CV_8UC1, const_cast<std::uint8_t*>(plane.pixels.data()));
}

// The exact size match keeps matOf from describing more pixels than the vector holds.
bool usable(const GreyPlane& plane) {
    return plane.width >= 16 && plane.height >= 16 &&
           plane.pixels.size() == std::size_t(plane.width) * std::size_t(plane.height);
}

std::optional<Homography> homographyOf(const cv::Mat& m) {
    if (m.rows != 3 || m.cols != 3) return std::nullopt;
    cv::Mat d;
    m.convertTo(d, CV_64F);
    const double scale = d.at<double>(2, 2);
    // Written as a negation so that a NaN scale is refused too. Dividing by the scale makes the
    // last element 1.
    if (!(std::fabs(scale) > 1e-12)) return std::nullopt;
    Homography h;
    for (int i = 0; i < 9; ++i) {
        h.h[i] = d.at<double>(i / 3, i % 3) / scale;
        if (!std::isfinite(h.h[i])) return std::nullopt;
    }
    return h;
}

// ECC finds W with target(W(p)) ~ reference(p): W maps reference points into the target. It is fitted on
// half-size copies first and refined at full size, which converges in far fewer full-size iterations.
std::optional<Homography> correlationFit(const cv::Mat& target, const cv::Mat& reference) {
    cv::Mat t, r;
    target.convertTo(t, CV_32F);
    reference.convertTo(r, CV_32F);
    cv::Mat warp = cv::Mat::eye(3, 3, CV_32F);
    try {
        if (std::min({t.cols, t.rows, r.cols, r.rows}) >= 128) {
            cv::Mat ts, rs;
            cv::resize(t, ts, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
            cv::resize(r, rs, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
            const cv::TermCriteria coarse(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 1e-4);
            try {
                cv::findTransformECC(rs, ts, warp, cv::MOTION_HOMOGRAPHY, coarse, cv::noArray(), 3);
                // Carried to full size: S⁻¹ · W · S with S = diag(0.5, 0.5, 1).
                warp.at<float>(0, 2) *= 2;
                warp.at<float>(1, 2) *= 2;
                warp.at<float>(2, 0) /= 2;
                warp.at<float>(2, 1) /= 2;
            } catch (const cv::Exception&) {
                warp = cv::Mat::eye(3, 3, CV_32F); // the full-size fit starts afresh
            }
        }
        const cv::TermCriteria fine(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 1e-5);
        const double rho = cv::findTransformECC(r, t, warp, cv::MOTION_HOMOGRAPHY, fine, cv::noArray(), 5);
        // rho is the correlation reached, 1 at best; a weak alignment is dropped here so that the
        // feature fit gets its turn.
        if (!(rho > 0.5)) return std::nullopt;
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
    return homographyOf(warp);
}

// Maps target points onto the reference.
std::optional<Homography> featureFit(const cv::Mat& target, const cv::Mat& reference) {
    try {
        auto orb = cv::ORB::create(2000);
        std::vector<cv::KeyPoint> kt, kr;
        cv::Mat dt, dr;
        orb->detectAndCompute(target, cv::noArray(), kt, dt);
        orb->detectAndCompute(reference, cv::noArray(), kr, dr);
        if (dt.rows < 8 || dr.rows < 8) return std::nullopt;
        cv::BFMatcher matcher(cv::NORM_HAMMING);
        std::vector<std::vector<cv::DMatch>> knn;
        matcher.knnMatch(dt, dr, knn, 2);
        std::vector<cv::Point2f> from, to;
        for (const auto& m : knn) {
            // A match must clearly beat its runner-up: distance 30 passes against 50 (limit 37.5)
            // but not against 40 (limit 30), where repeated texture could explain both.
            if (m.size() < 2 || m[0].distance >= 0.75f * m[1].distance) continue;
            from.push_back(kt[m[0].queryIdx].pt);
            to.push_back(kr[m[0].trainIdx].pt);
        }
        // Four pairs fix a homography; asking for eight leaves RANSAC some to check it against.
        if (from.size() < 8) return std::nullopt;
        const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0);
        if (h.empty()) return std::nullopt;
        return homographyOf(h);
    } catch (const cv::Exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<Homography> homographicRegistration(const GreyPlane& target, const GreyPlane& reference) {
    if (!usable(target) || !usable(reference)) return std::nullopt;
    const cv::Mat t = matOf(target), r = matOf(reference);
    // The two fits map in opposite directions, so the direction of the result depends on which one
    // answered.
    if (auto fit = correlationFit(t, r)) return fit;
    return featureFit(t, r);
}

} // namespace lumivale
