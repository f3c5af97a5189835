/*
 * Builds a sky mask with two flood fills over a smoothed 8-bit copy. The first grows sky down from
 * the top row, above a brightness floor taken from the histogram; the second grows ground up from
 * the bottom row through whatever is not sky. The mask is the blurred opposite of the ground, not
 * the sky fill itself. Both fills use the same stack, which the first leaves empty for the second.
 */
#include "analysis/SkyMask.h"

#include "imageio/ColorProfile.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumivale::SkyMask {

namespace {

constexpr int smallestSide = 9;
constexpr double leastSkyFraction = 0.02;
constexpr double blurSigma = 1.2;

} // namespace

// Tries each bin as the last one of the dark class and scores the split by the class sizes times
// the squared distance of their means. With 10 pixels in bin 50 and 10 in bin 200, bins 50 to 199
// all score 10 x 10 x 150 x 150; the strict comparison keeps the first, 50.
int otsuThreshold(const std::array<std::uint32_t, 256>& histogram) {
    double n = 0, s = 0;
    for (int i = 0; i < 256; ++i) {
        n += histogram[std::size_t(i)];
        s += double(i) * histogram[std::size_t(i)];
    }
    double background = 0, moment = 0, best = 0;
    int threshold = 128;
    for (int i = 0; i < 256; ++i) {
        background += histogram[std::size_t(i)];
        // Skipping before moment is updated loses nothing: ahead of the first pixel the bin would
        // add 0, and after the last one no split is left.
        if (!(background > 0 && n - background > 0)) continue;
        moment += double(i) * histogram[std::size_t(i)];
        const double d = moment / background - (s - moment) / (n - background);
        const double between = (n - background) * background * d * d;
        if (between > best) {
            best = between;
            threshold = i;
        }
    }
    return threshold;
}

std::optional<Image> make(const Image& bitmap) {
    const int w = bitmap.width(), h = bitmap.height();
    if (bitmap.isEmpty() || w < smallestSide || h < smallestSide) return std::nullopt;
    const std::size_t n = std::size_t(w) * h;
    const int bytesPerPixel = bitmap.channels() == 1 ? 1 : 3;
    std::vector<std::uint8_t> bytes(n * bytesPerPixel);
    ColorProfile::toSrgb8(bitmap, 0, h, bytes.data());

    // 3 by 3 means of R, G, B (only neighbours inside), then luminance.
    std::vector<float> r(n), g(n), b(n), lum(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Averaging keeps single noisy pixels from stopping the fill. Dividing by the
            // neighbours actually inside, 4 in a corner, keeps the borders from turning darker.
            double sr = 0, sg = 0, sb = 0;
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    const std::uint8_t* p = bytes.data() + (std::size_t(yy) * w + xx) * bytesPerPixel;
                    sr += p[0];
                    sg += p[bytesPerPixel == 1 ? 0 : 1];
                    sb += p[bytesPerPixel == 1 ? 0 : 2];
                    ++count;
                }
            const std::size_t i = std::size_t(y) * w + x;
            r[i] = float(sr / count / 255);
            g[i] = float(sg / count / 255);
            b[i] = float(sb / count / 255);
            lum[i] = 0.2126f * r[i] + 0.7152f * g[i] + 0.0722f * b[i];
        }

    std::array<std::uint32_t, 256> histogram{};
    for (float l : lum) histogram[std::size_t(std::clamp(int(l * 255), 0, 255))] += 1;
    // A threshold of 120 gives 0.55 x 120 / 255 = 0.259; one of 20 would give 0.043, so 0.06
    // applies.
    const float floor = float(std::max(0.06, 0.55 * otsuThreshold(histogram) / 255.0));

    std::vector<std::uint8_t> sky(n, 0);
    std::vector<std::size_t> stack;
    for (int x = 0; x < w; ++x)
        if (lum[std::size_t(x)] > floor) {
            sky[std::size_t(x)] = 1;
            stack.push_back(std::size_t(x));
        }
    // Seeds are counted here and later pixels as they are pushed. Without seeds the count stays 0
    // and the fraction test below returns none.
    std::size_t skyCount = stack.size();
    static constexpr int steps[8][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}, {-1, -1}, {1, 1}, {1, -1}, {-1, 1}};
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        const int x = int(i % w), y = int(i / w);
        for (const auto& step : steps) {
            const int xx = x + step[0], yy = y + step[1];
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            const std::size_t j = std::size_t(yy) * w + xx;
            if (sky[j] || !(lum[j] > floor)) continue;
            // The allowed step grows with the darker of the two pixels: 0.091 at brightness 0.8,
            // 0.049 at 0.2. The comparison is with the neighbour and not the seed, so a slow
            // gradient can be followed across the whole sky.
            const float t = std::min(lum[j], lum[i]) * 0.07f + 0.035f;
            if (!(std::abs(lum[j] - lum[i]) < t)) continue;
            if (!(std::abs(r[j] - r[i]) + std::abs(g[j] - g[i]) + std::abs(b[j] - b[i]) < t * 3.2f)) continue;
            // Marked when pushed, not when popped, so a pixel enters the stack at most once and
            // the fill ends.
            sky[j] = 1;
            ++skyCount;
            stack.push_back(j);
        }
    }
    // At 320 x 200, 2 % is 1280 pixels, so at least 1281 must be sky.
    if (double(skyCount) <= leastSkyFraction * double(n)) return std::nullopt;

    // Ground: what the bottom row reaches through 4-connected non-sky pixels.
    std::vector<std::uint8_t> ground(n, 0);
    for (int x = 0; x < w; ++x) {
        const std::size_t i = std::size_t(h - 1) * w + x;
        if (sky[i]) continue;
        ground[i] = 1;
        stack.push_back(i);
    }
    // With no ground to start from, the whole picture would end up selected.
    if (stack.empty()) return std::nullopt;
    // Four directions here against eight for the sky: ground cannot slip diagonally through a sky
    // line one pixel wide.
    static constexpr int fourSteps[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        const int x = int(i % w), y = int(i / w);
        for (const auto& step : fourSteps) {
            const int xx = x + step[0], yy = y + step[1];
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            const std::size_t j = std::size_t(yy) * w + xx;
            if (sky[j] || ground[j]) continue;
            ground[j] = 1;
            stack.push_back(j);
        }
    }

    cv::Mat mask(h, w, CV_32F);
    for (int y = 0; y < h; ++y) {
        float* row = mask.ptr<float>(y);
        for (int x = 0; x < w; ++x) row[x] = ground[std::size_t(y) * w + x] ? 0.0f : 1.0f;
    }
    // The zero size lets OpenCV derive the kernel from sigma. Replicated borders continue the mask
    // beyond the frame, so sky touching an edge does not fade there.
    cv::GaussianBlur(mask, mask, cv::Size(0, 0), blurSigma, blurSigma, cv::BORDER_REPLICATE);
    Image result(w, h, 1);
    for (int y = 0; y < h; ++y) std::copy_n(mask.ptr<float>(y), w, result.mutableRow(y));
    return result;
}

} // namespace lumivale::SkyMask
