/*
 * Measures how a RAW decoder bends linear light, then uses that curve to re-expose images already
 * rendered. forSource lets one thread measure a file version while others wait for its result. The
 * measurement decodes the photo small, with the boost off and at its default, pairs the near-grey
 * pixels of both and reduces them to a rising curve, which is baked into a lookup strip. apply
 * reads the strip's red channel to reach linear light and its green channel to come back.
 */
#include <tbb/parallel_for.h>

#include "render/RawTone.h"

#include "imageio/RawDecoder.h"
#include "render/PhotoSource.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace lumivale {

namespace {

constexpr int stripEntries = 4096;
constexpr float stripTop = 16.0f;

// The measured responses of the process: written by forSource, read by every later call for the same
// photo. The lock guards the three collections only; measuring happens outside it.
struct ToneCache {
    std::mutex lock;
    std::condition_variable measured;
    QHash<QString, std::shared_ptr<const RawTone>> tones;
    // Keys found here get no further attempt in this process.
    QSet<QString> failed;
    QSet<QString> measuring;
};

ToneCache& cache() {
    static ToneCache c;
    return c;
}

// Finds v on the strip's square-root scale. For v = 1 the position is sqrt(1 / 16) x 4095 =
// 1023.75, so the result is a quarter of entry 1023 and three quarters of entry 1024. Magnitudes
// above stripTop read the last entry.
float look(const float* strip, float v, int channel) {
    const float magnitude = std::fabs(v);
    const float s = std::sqrt(std::clamp(magnitude / stripTop, 0.0f, 1.0f)) * (stripEntries - 1) + 0.5f;
    // Entry i is centred on i + 0.5; interpolate linearly between neighbours, edges held.
    const float t = std::clamp(s - 0.5f, 0.0f, float(stripEntries - 1));
    // Stops one short of the end so that entry i0 + 1 exists; at t = 4095, i0 is 4094 and f is 1,
    // which gives the last entry.
    const int i0 = std::min(int(t), stripEntries - 2);
    const float f = t - float(i0);
    const float a = strip[i0 * 4 + channel], b = strip[(i0 + 1) * 4 + channel];
    const float value = a + (b - a) * f;
    return v < 0 ? -value : value;
}

} // namespace

std::shared_ptr<const RawTone> RawTone::forSource(const PhotoSource& source) {
    if (!source.rawFilter()) return nullptr;
    // Keyed by the file's version, so a file rewritten in place is measured again.
    const QFileInfo file(QDir::cleanPath(QFileInfo(source.url()).absoluteFilePath()));
    const QString key = file.filePath() + '|' + QString::number(file.exists() ? file.size() : 0) + '|' +
                        QString::number(file.exists() ? file.lastModified().toSecsSinceEpoch() : 0);
    ToneCache& c = cache();
    {
        std::unique_lock lock(c.lock);
        // Once the key is no longer being measured, its outcome is in tones or failed; if it is in
        // neither, this caller claims the measurement.
        c.measured.wait(lock, [&] { return !c.measuring.contains(key); });
        if (const auto it = c.tones.constFind(key); it != c.tones.constEnd()) return *it;
        if (c.failed.contains(key)) return nullptr;
        // From here on the key must be removed again and the waiters woken, or they would sleep
        // forever. That is why the catch below takes every exception and records it as a failure.
        c.measuring.insert(key);
    }
    std::shared_ptr<const RawTone> tone;
    try {
        tone = measure(source);
    } catch (...) {
        tone = nullptr;
    }
    {
        std::lock_guard lock(c.lock);
        if (tone) c.tones.insert(key, tone);
        else c.failed.insert(key);
        c.measuring.remove(key);
    }
    // Waiters for different keys share this condition variable, so waking just one could wake the
    // wrong one.
    c.measured.notify_all();
    return tone;
}

std::shared_ptr<const RawTone> RawTone::measure(const PhotoSource& source) {
    if (!source.rawFilter()) return nullptr;
    const double longSide = std::max(source.orientedSize().width, source.orientedSize().height);
    double scale = 1;
    // Aims at a long side of 360 pixels: 6000 pixels give 0.06, 24000 would give 0.015 and are
    // held at 0.02, and a photo below 360 is not enlarged.
    if (longSide > 1) scale = 360.0 / longSide <= 0.02 ? 0.02 : std::min(1.0, 360.0 / longSide);
    // A decoder of its own, so the source's caches keep serving its renders.
    const auto decoder = RawDecoder::open(source.url());
    if (!decoder) return nullptr;
    std::vector<std::pair<float, float>> samples;
    // Raising the exposure moves the same pixels up the curve, so even a dark photo can supply the
    // bright samples fromSamples requires.
    for (double exposure : {0.0, 5.0, 10.0}) {
        const auto a = measureStrip(*decoder, scale, exposure, true);
        const auto b = measureStrip(*decoder, scale, exposure, false);
        if (!a || !b || a->size() != b->size()) return nullptr;
        for (std::size_t i = 0; i + 3 < a->size(); i += 4) {
            const float r = (*a)[i], g = (*a)[i + 1], bl = (*a)[i + 2];
            const float lo = std::min({r, g, bl}), hi = std::max({r, g, bl});
            // Keeps positive, roughly grey pixels, for which green can stand for the whole pixel.
            // Channels from 0.2 to 0.28 pass, as 0.302 > 0.28; from 0.1 to 0.2 they fail, as 0.152
            // is less than 0.2.
            if (lo > 0 && lo * 1.5f + 0.002f > hi) samples.emplace_back(g, (*b)[i + 1]);
        }
    }
    return fromSamples(samples);
}

std::optional<std::vector<float>> RawTone::measureStrip(const RawDecoder& decoder, double scale, double exposure,
                                                        bool boostOff) {
    RawSettings s = decoder.defaults();
    s.scaleFactor = scale;
    s.exposure = exposure;
    if (boostOff) s.boostAmount = 0;
    s.luminanceNoiseReductionAmount = 0;
    s.colorNoiseReductionAmount = 0;
    s.sharpnessAmount = 0;
    int w = 0, h = 0;
    // Asking for the size first lets an unsuitable one be refused before the costly decode.
    decoder.outputSize(decoder.applied(s).scaleFactor, w, h);
    if (w < 16 || h < 16 || double(w) * h > 3999999.0) return std::nullopt;
    const auto image = decoder.render(s);
    if (!image || image->width() != w || image->height() != h) return std::nullopt;
    return std::vector<float>(image->data(), image->data() + image->floatCount());
}

std::shared_ptr<const RawTone> RawTone::fromSamples(const std::vector<std::pair<float, float>>& samples) {
    constexpr int bins = 80;
    // These are ln 0.0002 and ln(4 / 0.0002), the limits of the filter below, so each bin spans a
    // factor of about 1.13. A value of 1 falls into bin 68.
    constexpr double lnLow = -8.517193191416238, span = 9.903487552536129;
    std::vector<std::vector<float>> vs(bins), us(bins);
    for (const auto& [v, u] : samples) {
        if (!(v > 0.0002f && v < 4.0f) || !std::isfinite(u)) continue;
        const int bin = std::min(bins - 1, int((std::log(double(v)) - lnLow) / span * bins));
        vs[bin].push_back(v);
        us[bin].push_back(u);
    }
    auto tone = std::make_shared<RawTone>();
    for (int i = 0; i < bins; ++i) {
        if (vs[i].size() < 12) continue;
        std::sort(vs[i].begin(), vs[i].end());
        std::sort(us[i].begin(), us[i].end());
        // The two medians are taken independently, so a few stray pixels in a bin hardly move its
        // point.
        const double x = vs[i][vs[i].size() / 2], y = us[i][us[i].size() / 2];
        // A bin that does not rise above the last kept point is dropped, because makeStrip also
        // interpolates from bent to linear and needs rising inputs there.
        if (tone->bent_.empty() || y > tone->bent_.back() + 0.000001) {
            tone->linear_.push_back(x);
            tone->bent_.push_back(y);
        }
    }
    if (tone->linear_.size() < 12 || !(tone->linear_.front() < 0.01) || !(tone->linear_.back() > 0.8))
        return nullptr;
    tone->strip_ = makeStrip(tone->linear_, tone->bent_);
    return tone;
}

double RawTone::interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
    const std::size_t n = std::min(xs.size(), ys.size());
    if (n < 2) return x;
    // Below the first point the curve runs straight to zero: with a first point of (0.002, 0.004),
    // 0.001 gives 0.002.
    if (x <= xs[0]) return xs[0] > 0 ? x * ys[0] / xs[0] : x;
    if (x >= xs[n - 1])
        return ys[n - 1] + (ys[n - 1] - ys[n - 2]) / std::max(0.000000001, xs[n - 1] - xs[n - 2]) * (x - xs[n - 1]);
    std::size_t lo = 0, hi = n - 1;
    // Throughout the search xs[lo] <= x < xs[hi].
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (xs[mid] <= x) lo = mid;
        else hi = mid;
    }
    // Interpolates between logarithms where these exist, so a power law is met exactly: between
    // (1, 1) and (4, 16), x = 2 gives 4, where a straight line would give 6.
    if (xs[lo] > 0 && ys[lo] > 0 && ys[hi] > 0) {
        const double t = (std::log(x) - std::log(xs[lo])) / std::max(0.000000000001, std::log(xs[hi]) - std::log(xs[lo]));
        return std::exp(std::log(ys[lo]) + t * (std::log(ys[hi]) - std::log(ys[lo])));
    }
    return ys[lo] + (ys[hi] - ys[lo]) * (x - xs[lo]) / std::max(0.000000000001, xs[hi] - xs[lo]);
}

Image RawTone::makeStrip(const std::vector<double>& linear, const std::vector<double>& bent) {
    Image strip(stripEntries, 1, 4);
    float* p = strip.mutableData();
    for (int i = 0; i < stripEntries; ++i) {
        const double t = double(i) / (stripEntries - 1);
        // Squaring packs entries into the shadows: the first step is about 0.000001 and the last
        // about 0.008. It must stay the inverse of the square root in look.
        const double v = stripTop * t * t;
        // Swapping the two lists gives the inverse curve.
        p[i * 4 + 0] = float(interpolate(bent, linear, v));
        p[i * 4 + 1] = float(interpolate(linear, bent, v));
        p[i * 4 + 2] = 0.0f;
        p[i * 4 + 3] = 1.0f;
    }
    return strip;
}

std::optional<Image> RawTone::apply(const Image& image, double exposure) const {
    // Tested before the validity checks, so at exposure 0 even an empty image comes back, and
    // alpha is kept.
    if (exposure == 0) return image;
    if (image.isEmpty() || image.channels() != 4 || strip_.isEmpty()) return std::nullopt;
    const float gain = float(std::exp2(exposure));
    const float* strip = strip_.data();
    Image out = Image::uninitialized(image.extent(), 4);
    if (out.isEmpty()) return std::nullopt;
    tbb::parallel_for(0, image.height(), [&](int y) {
        const float* in = image.row(y);
        float* o = out.mutableRow(y);
        for (int x = 0; x < image.width(); ++x) {
            float light[3];
            for (int c = 0; c < 3; ++c) light[c] = look(strip, in[x * 4 + c], 0) * gain;
            if (gain > 1) {
                const float most = std::max({light[0], light[1], light[2]});
                const float t = std::clamp((most - 1.0f) / 2.0f, 0.0f, 1.0f);
                // Capping at 1 before mixing keeps the result within 1. Light of (2, 0.5, 0.25)
                // has t = 0.5 and becomes (1, 0.75, 0.625).
                for (float& l : light) l = (1 - t) * std::min(l, 1.0f) + t;
            }
            for (int c = 0; c < 3; ++c) o[x * 4 + c] = look(strip, light[c], 1);
            o[x * 4 + 3] = 1.0f;
        }
    });
    return out;
}

} // namespace lumivale
