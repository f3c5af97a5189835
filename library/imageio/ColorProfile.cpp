// TBB before Qt: Qt's "emit" keyword breaks TBB's headers.
#include <tbb/parallel_for.h>

#include "imageio/ColorProfile.h"

#include "imaging/ColorSpace.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace lumivale::ColorProfile {

namespace {

// lcms hands out both profiles and transforms as void pointers; separate deleters make them
// distinct owner types, so one cannot be released as the other.
struct ProfileCloser {
    void operator()(void* p) const {
        if (p) cmsCloseProfile(p);
    }
};
struct TransformCloser {
    void operator()(void* t) const {
        if (t) cmsDeleteTransform(t);
    }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;
using TransformPtr = std::unique_ptr<void, TransformCloser>;

// The handler is global to lcms, so it is set once for the process. A null handler selects the
// default one, which reports nothing, and failures show only in return values.
void quietLcms() {
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(nullptr); });
}

const cmsCIExyY& d65() {
    static const cmsCIExyY white{0.3127, 0.3290, 1.0};
    return white;
}

// Takes ownership of curve and frees it, so callers must not use it afterwards. The profile keeps
// its own copies, which is why one curve can serve all three channels and be freed here.
ProfilePtr makeRGBProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve) {
    cmsToneCurve* curves[3] = {curve, curve, curve};
    ProfilePtr profile(cmsCreateRGBProfile(&d65(), &primaries, curves));
    cmsFreeToneCurve(curve);
    return profile;
}

// Parametric type 4 is (a x + b)^g from d upwards and c x below it, with the parameters in the
// order g, a, b, c, d. At x = 1 it gives (1 / 1.055 + 0.055 / 1.055)^2.4 = 1. This is the same
// curve as srgbToLinear.
cmsToneCurve* srgbCurve() {
    const double parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

const cmsCIExyYTRIPLE srgbPrimaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
const cmsCIExyYTRIPLE p3Primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};

// Gamma 1.0 with the sRGB primaries and D65: the working space is linear light, so values can be
// blended and filtered directly.
ProfilePtr workingProfile() {
    return makeRGBProfile(srgbPrimaries, cmsBuildGamma(nullptr, 1.0));
}

QByteArray saveProfile(const ProfilePtr& profile, const char* name) {
    if (!profile) return {};
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", name);
    // The name is written before the size is queried because it adds to the size. The profile
    // copies the text, so it can be freed right after.
    cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsUInt32Number size = 0;
    // With a null buffer lcms only reports the number of bytes needed; the second call does the
    // writing.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) return {};
    QByteArray bytes(int(size), Qt::Uninitialized);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) return {};
    return bytes;
}

ProfilePtr openProfile(const QByteArray& icc) {
    quietLcms();
    // An ICC profile begins with a 128-byte header and a 4-byte tag count, so anything shorter
    // cannot be one. This also covers an image without a profile.
    if (icc.size() < 132) return {};
    return ProfilePtr(cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size())));
}

void applySrgbCurve(Image& image) {
    const int channels = image.channels();
    // With four channels the last is alpha and stays as it is; with any other count only the first
    // sample of each pixel is converted.
    const int colour = channels == 4 ? 3 : 1;
    tbb::parallel_for(0, image.height(), [&](int y) {
        float* row = image.mutableRow(y);
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < colour; ++c) row[x * channels + c] = srgbToLinear(row[x * channels + c]);
    });
}

} // namespace

// The curve is mirrored around zero, so values outside the range keep their sign and pow never
// sees a negative base: 0.5 gives 0.214 and -0.5 gives -0.214.
float srgbToLinear(float v) {
    const float a = std::fabs(v);
    const float linear = a <= 0.04045f ? a / 12.92f : std::pow((a + 0.055f) / 1.055f, 2.4f);
    return v < 0 ? -linear : linear;
}

// The inverse of srgbToLinear, mirrored in the same way. The two pieces meet where the other
// function splits: 0.0031308 * 12.92 is 0.04045.
float linearToSrgb(float v) {
    const float a = std::fabs(v);
    const float encoded = a <= 0.0031308f ? a * 12.92f : 1.055f * std::pow(a, 1.0f / 2.4f) - 0.055f;
    return v < 0 ? -encoded : encoded;
}

// Built on first use, which is thread-safe for a local static, and valid for the rest of the
// program. Entry 128 holds the linear value of 128 / 255, about 0.216.
const float* srgb8ToLinearTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(256);
        for (int i = 0; i < 256; ++i) t[i] = srgbToLinear(i / 255.0f);
        return t;
    }();
    return table.data();
}

// One entry for each 16-bit code, so a sample can index it without a range check.
const float* srgb16ToLinearTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        for (int i = 0; i < 65536; ++i) t[i] = srgbToLinear(i / 65535.0f);
        return t;
    }();
    return table.data();
}

// Converts in place. A profile that is missing, unreadable or for another kind of colour makes the
// pixels count as sRGB. A grey profile is accepted only when the caller says the samples were
// grey.
void toWorkingSpace(Image& image, const QByteArray& icc, bool grey) {
    if (image.isEmpty()) return;
    ProfilePtr source = openProfile(icc);
    const cmsColorSpaceSignature space = source ? cmsGetColorSpace(source.get()) : cmsSigRgbData;
    const bool usable = source && (space == cmsSigRgbData || (grey && space == cmsSigGrayData));
    if (!usable) {
        applySrgbCurve(image);
        return;
    }
    const int channels = image.channels();
    if (space == cmsSigGrayData) {
        // A grey profile is a single transfer curve; sample it into a table.
        auto* trc = static_cast<cmsToneCurve*>(cmsReadTag(source.get(), cmsSigGrayTRCTag));
        if (!trc) {
            applySrgbCurve(image);
            return;
        }
        // 4096 steps need 4097 entries, so that the interpolation below can read table[i + 1] up
        // to the end.
        std::vector<float> table(4097);
        for (int i = 0; i <= 4096; ++i) table[i] = cmsEvalToneCurveFloat(trc, float(i) / 4096.0f);
        tbb::parallel_for(0, image.height(), [&](int y) {
            float* row = image.mutableRow(y);
            for (int x = 0; x < image.width(); ++x) {
                float* p = row + std::size_t(x) * channels;
                const float v = std::clamp(p[0], 0.0f, 1.0f) * 4096.0f;
                // An input of 1.0 gives v = 4096; holding i at 4095 makes the fraction 1, which
                // lands on the last entry instead of reading past it.
                const int i = std::min(int(v), 4095);
                const float linear = table[i] + (table[i + 1] - table[i]) * (v - float(i));
                for (int c = 0; c < (channels == 4 ? 3 : 1); ++c) p[c] = linear;
            }
        });
        return;
    }
    if (channels != 4) {
        applySrgbCurve(image);
        return;
    }
    const auto convert = rowConverter(icc);
    if (!convert) {
        applySrgbCurve(image);
        return;
    }
    // One converter serves all threads: it only reads its own state and writes to the row it is
    // given.
    tbb::parallel_for(0, image.height(), [&](int y) { convert(image.mutableRow(y), image.width()); });
}

namespace {

// A matrix-shaper profile's colorants (PCS XYZ, D50) as the columns of a matrix; false when it lacks them.
bool colorantMatrix(cmsHPROFILE profile, Matrix3& m) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
        if (!xyz || !std::isfinite(xyz->X) || !std::isfinite(xyz->Y) || !std::isfinite(xyz->Z)) return false;
        // The matrix is stored row by row, so each colorant fills a column: red's X, Y and Z go to
        // elements 0, 3 and 6.
        m.m[c] = float(xyz->X);
        m.m[3 + c] = float(xyz->Y);
        m.m[6 + c] = float(xyz->Z);
    }
    return true;
}

// Matrix-shaper profiles (nearly every camera and phone profile) as three sampled curves and one matrix:
// many times faster than a float transform through lcms, which stays for everything else and for values
// outside 0..1. Empty when the profile is not of that kind.
std::function<void(float*, int)> matrixShaperConverter(cmsHPROFILE source, cmsHPROFILE working,
                                                       std::function<void(float*, int)> exact) {
    // A profile with a lookup table for this intent is converted through the table, not the matrix.
    if (!cmsIsMatrixShaper(source) || cmsIsCLUT(source, INTENT_RELATIVE_COLORIMETRIC, LCMS_USED_AS_INPUT)) return {};
    Matrix3 fromSource, fromWorking;
    if (!colorantMatrix(source, fromSource) || !colorantMatrix(working, fromWorking)) return {};
    // Source RGB goes to XYZ through its own colorants and from there to working RGB through the
    // inverse of the working ones. Both sets are relative to D50, so no white point adaptation is
    // needed in between.
    const Matrix3 toWorking = fromWorking.inverted() * fromSource;
    constexpr int steps = 4096;
    // Shared, so that copies of the returned function use one table. The channels follow each
    // other in blocks of 4097, green starting at entry 4097 and blue at 8194.
    auto curves = std::make_shared<std::vector<float>>(3 * (steps + 1));
    const cmsTagSignature tags[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, tags[c]));
        if (!curve) return {};
        for (int i = 0; i <= steps; ++i) {
            const float v = cmsEvalToneCurveFloat(curve, float(i) / steps);
            // A curve that yields NaN or infinity is not sampled; the caller then falls back to
            // the lcms transform.
            if (!std::isfinite(v)) return {};
            (*curves)[std::size_t(c) * (steps + 1) + std::size_t(i)] = v;
        }
    }
    return [curves, toWorking, exact](float* rgba, int count) {
        // The whole row is checked before anything is written, because exact needs the untouched
        // input. The test skips alpha and is written as a negation so that NaN fails it too. One
        // value outside 0..1 sends the entire row through lcms.
        for (int i = 0; i < count * 4; ++i)
            if ((i & 3) != 3 && !(rgba[i] >= 0 && rgba[i] <= 1)) return exact(rgba, count);
        const float* table = curves->data();
        for (int x = 0; x < count; ++x) {
            float* p = rgba + std::size_t(x) * 4;
            float linear[3];
            for (int c = 0; c < 3; ++c) {
                const float at = p[c] * steps;
                // An input of 0.3 gives 1228.8, so the result lies 0.8 of the way from entry 1228
                // to 1229. An input of 1.0 is held at index 4095 with a fraction of 1.
                const int i = std::min(int(at), steps - 1);
                const float* t = table + std::size_t(c) * (steps + 1);
                linear[c] = t[i] + (t[i + 1] - t[i]) * (at - float(i));
            }
            // Works on the three values in place, so they are gathered in a local array first.
            // Alpha in p[3] is never touched.
            toWorking.apply(linear[0], linear[1], linear[2]);
            p[0] = linear[0];
            p[1] = linear[1];
            p[2] = linear[2];
        }
    };
}

} // namespace

// Returns a function that converts a row of RGBA floats in place, or an empty one when the profile
// cannot be read, is not RGB or lcms cannot build a transform. Callers must test it before use.
std::function<void(float*, int)> rowConverter(const QByteArray& icc) {
    ProfilePtr source = openProfile(icc);
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) return {};
    ProfilePtr working = workingProfile();
    // The transform no longer needs the two profiles once it is made, so they may close when this
    // function returns. The cache is turned off because several threads run the one transform at
    // once, and alpha is copied because lcms does not convert the extra channel.
    cmsHTRANSFORM made = cmsCreateTransform(source.get(), TYPE_RGBA_FLT, working.get(), TYPE_RGBA_FLT,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA);
    if (!made) return {};
    // std::function requires a copyable capture, so the transform is held by a shared_ptr; the
    // last copy of the function deletes it.
    std::shared_ptr<void> transform(made, TransformCloser());
    std::function<void(float*, int)> exact = [transform](float* rgba, int count) {
        cmsDoTransform(transform.get(), rgba, rgba, cmsUInt32Number(count));
    };
    // The fast converter carries exact with it for rows it cannot handle.
    if (auto fast = matrixShaperConverter(source.get(), working.get(), exact)) return fast;
    return exact;
}

// Turns interleaved samples of 1 to 4 channels into RGBA floats. Without a readable profile,
// integers go through the sRGB tables and floats are taken as linear already. With one, samples
// are only brought to float here and toWorkingSpace applies the curve afterwards, so no value is
// linearised twice.
Image importPixels(const void* data, int width, int height, std::size_t rowBytes, int channels,
                   SampleType type, const QByteArray& icc) {
    if (channels < 1 || channels > 4) return {};
    Image image = Image::uninitialized({0, 0, width, height}, 4);
    // Leaving the memory unwritten is fine because the loop below sets all four floats of each
    // pixel.
    if (image.isEmpty()) return image;
    const bool hasAlpha = channels == 2 || channels == 4;
    const int colours = hasAlpha ? channels - 1 : channels;
    // The profile is opened only to see whether it can be read; one that cannot counts as none.
    const bool profiled = !icc.isEmpty() && openProfile(icc) != nullptr;
    const bool linearise = !profiled && type != SampleType::float32;
    const float* table8 = srgb8ToLinearTable();
    const float* table16 = srgb16ToLinearTable();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    tbb::parallel_for(0, height, [&](int y) {
        // Rows are found through rowBytes, so the input may have padding at their ends.
        const std::uint8_t* in = bytes + rowBytes * y;
        float* out = image.mutableRow(y);
        for (int x = 0; x < width; ++x) {
            float v[4] = {0, 0, 0, 1};
            for (int c = 0; c < channels; ++c) {
                const std::size_t i = std::size_t(x) * channels + c;
                const bool alpha = hasAlpha && c == channels - 1;
                switch (type) {
                case SampleType::uint8: {
                    const std::uint8_t s = in[i];
                    v[c] = alpha || !linearise ? s / 255.0f : table8[s];
                    break;
                }
                case SampleType::uint16: {
                    std::uint16_t s;
                    // memcpy reads the sample without requiring the buffer to be aligned for its
                    // type. The bytes must be in the machine's own order.
                    std::memcpy(&s, in + i * 2, 2);
                    v[c] = alpha || !linearise ? s / 65535.0f : table16[s];
                    break;
                }
                case SampleType::float32: {
                    float s;
                    std::memcpy(&s, in + i * 4, 4);
                    // NaN and infinity become 0, for alpha as well, before they can spread through
                    // later filtering.
                    v[c] = std::isfinite(s) ? s : 0.0f;
                    break;
                }
                }
            }
            float* p = out + std::size_t(x) * 4;
            // Grey, with or without alpha, is repeated over the three colours. For two channels
            // v[1] holds alpha, not a colour.
            if (colours == 1) p[0] = p[1] = p[2] = v[0];
            else for (int c = 0; c < 3; ++c) p[c] = v[c];
            p[3] = hasAlpha ? v[channels - 1] : 1.0f;
        }
    });
    // Runs after the parallel loop because it converts complete RGBA rows; the last argument lets
    // a grey profile through when the source had one colour channel.
    if (profiled) toWorkingSpace(image, icc, colours == 1);
    return image;
}

namespace {

// The 8-bit sRGB code of a working-space value, clamped to 0..1 (NaN becomes 0), through a 16-bit table.
struct Srgb8Codes {
    std::vector<std::uint8_t> table = std::vector<std::uint8_t>(65536);
    Srgb8Codes() {
        for (int i = 0; i < 65536; ++i) table[i] = std::uint8_t(std::lround(linearToSrgb(i / 65535.0f) * 255.0f));
    }
    std::uint8_t operator()(float v) const {
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        // Adding 0.5 rounds to the nearest entry: 0.5 becomes index 32768, whose code is 188. An
        // input of 1 becomes 65535.5 and is cut to 65535, the last entry.
        return table[std::size_t(clamped * 65535.0f + 0.5f)];
    }
};

const Srgb8Codes& srgb8Codes() {
    static const Srgb8Codes codes;
    return codes;
}

} // namespace

// Rows are packed without padding, three bytes per pixel for four channels and one otherwise, so
// out needs rowCount * width * 3 or rowCount * width bytes. The rows asked for must lie inside the
// image. Alpha is dropped, not blended.
void toSrgb8(const Image& image, int firstRow, int rowCount, std::uint8_t* out) {
    const Srgb8Codes& code = srgb8Codes();
    const int in = image.channels(), codes = in == 4 ? 3 : 1;
    tbb::parallel_for(0, rowCount, [&](int r) {
        const float* row = image.row(firstRow + r);
        std::uint8_t* o = out + std::size_t(r) * image.width() * codes;
        for (int x = 0; x < image.width(); ++x)
            for (int c = 0; c < codes; ++c) o[std::size_t(x) * codes + c] = code(row[std::size_t(x) * in + c]);
    });
}

// Writes one 32-bit value per pixel as 0xffRRGGBB, with the alpha byte full whatever the image
// holds. Each row starts bytesPerRow after the last and is written as 32-bit integers, so that
// stride should be a multiple of 4.
void toSrgb32(const Image& image, int firstRow, int rowCount, std::uint8_t* out, std::size_t bytesPerRow) {
    const Srgb8Codes& code = srgb8Codes();
    const int width = image.width();
    tbb::parallel_for(0, rowCount, [&](int r) {
        const float* row = image.row(firstRow + r);
        auto* o = reinterpret_cast<std::uint32_t*>(out + std::size_t(r) * bytesPerRow);
        if (image.channels() == 4) {
            for (int x = 0; x < width; ++x) {
                const float* p = row + 4 * std::size_t(x);
                o[x] = 0xff000000u | std::uint32_t(code(p[0])) << 16 | std::uint32_t(code(p[1])) << 8 | code(p[2]);
            }
        } else {
            // Multiplying by 0x010101 repeats the code in all three colour bytes: 0x80 becomes
            // 0x808080.
            for (int x = 0; x < width; ++x) o[x] = 0xff000000u | 0x010101u * code(row[x]);
        }
    });
}

// Converts count pixels of four bytes each to RGBA floats, through the profile if it is a CMYK one
// and by simple ink arithmetic otherwise. inverted means that 255 stands for no ink; both paths
// take it into account.
void cmykToWorkingSpace(const std::uint8_t* cmyk, std::size_t count, bool inverted, const QByteArray& icc,
                        float* rgba) {
    ProfilePtr source = openProfile(icc);
    if (source && cmsGetColorSpace(source.get()) == cmsSigCmykData) {
        ProfilePtr working = workingProfile();
        TransformPtr transform(cmsCreateTransform(source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                                  working.get(), TYPE_RGBA_FLT, INTENT_PERCEPTUAL,
                                                  cmsFLAGS_NOCACHE));
        if (transform) {
            // The pixels are split into bands for the threads, rounding the number up: 150000
            // pixels make 3 bands, the last with 18928. The min keeps that last band inside the
            // buffers.
            const std::size_t band = 65536;
            tbb::parallel_for(std::size_t(0), (count + band - 1) / band, [&](std::size_t b) {
                const std::size_t first = b * band, n = std::min(band, count - first);
                cmsDoTransform(transform.get(), cmyk + first * 4, rgba + first * 4, cmsUInt32Number(n));
                // CMYK has no alpha to copy, so it is set to opaque here.
                for (std::size_t i = first; i < first + n; ++i) rgba[i * 4 + 3] = 1.0f;
            });
            return;
        }
    }
    const float* table = srgb8ToLinearTable();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = cmyk + i * 4;
        int ink[4];
        for (int c = 0; c < 4; ++c) ink[c] = inverted ? 255 - p[c] : p[c];
        const int k = 255 - ink[3];
        // Each colour is the light its ink lets through, dimmed by black, and the result is read
        // as an sRGB code. Ink 55 with black 127 gives 200 * 128 / 255 = 100 in whole numbers,
        // then table[100].
        for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = table[(255 - ink[c]) * k / 255];
        rgba[i * 4 + 3] = 1.0f;
    }
}

QString description(const QByteArray& icc) {
    ProfilePtr profile = openProfile(icc);
    if (!profile) return {};
    char buffer[256] = {};
    const cmsUInt32Number n =
        cmsGetProfileInfoASCII(profile.get(), cmsInfoDescription, "en", "US", buffer, sizeof buffer);
    if (n == 0) return {};
    return QString::fromLatin1(buffer).trimmed();
}

// The reverse of toWorkingSpace, returned as a new image. Only four-channel images with a readable
// RGB profile go through lcms; the rest are encoded with the sRGB curve and keep their channel
// count.
Image fromWorkingSpace(const Image& working, const QByteArray& icc) {
    if (working.isEmpty()) return working;
    Image out = working;
    out.mutableData();
    ProfilePtr target = openProfile(icc);
    if (target && cmsGetColorSpace(target.get()) == cmsSigRgbData && working.channels() == 4) {
        ProfilePtr source = workingProfile();
        TransformPtr transform(cmsCreateTransform(source.get(), TYPE_RGBA_FLT, target.get(), TYPE_RGBA_FLT,
                                                  INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE | cmsFLAGS_COPY_ALPHA));
        if (transform) {
            float* data = out.mutableData();
            tbb::parallel_for(0, out.height(), [&](int y) {
                float* row = data + out.floatsPerRow() * y;
                cmsDoTransform(transform.get(), row, row, cmsUInt32Number(out.width()));
            });
            return out;
        }
    }
    const int channels = out.channels(), colour = channels == 4 ? 3 : 1;
    tbb::parallel_for(0, out.height(), [&](int y) {
        float* row = out.mutableRow(y);
        for (int x = 0; x < out.width(); ++x)
            for (int c = 0; c < colour; ++c) row[x * channels + c] = linearToSrgb(row[x * channels + c]);
    });
    return out;
}

// xy holds x, y pairs for red, green, blue and white, in that order. makeRGBProfile is not used
// because it fixes the white point at D65.
QByteArray rgbProfile(const double xy[8], Transfer transfer) {
    quietLcms();
    const cmsCIExyYTRIPLE primaries{{xy[0], xy[1], 1.0}, {xy[2], xy[3], 1.0}, {xy[4], xy[5], 1.0}};
    const cmsCIExyY white{xy[6], xy[7], 1.0};
    // Any transfer other than the three named ones gets the 2.8 curve.
    cmsToneCurve* curve = transfer == Transfer::srgb      ? srgbCurve()
                          : transfer == Transfer::linear  ? cmsBuildGamma(nullptr, 1.0)
                          : transfer == Transfer::gamma22 ? cmsBuildGamma(nullptr, 2.2)
                                                          : cmsBuildGamma(nullptr, 2.8);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    ProfilePtr profile(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(curve);
    return saveProfile(profile, "RGB");
}

QByteArray gammaProfile(double gamma) {
    // Written as a negated range so that NaN is refused along with values at or beyond the limits;
    // the result is then empty.
    if (!(gamma > 0.05 && gamma < 20)) return {};
    return saveProfile(makeRGBProfile(srgbPrimaries, cmsBuildGamma(nullptr, 1.0 / gamma)), "Gamma RGB");
}

// Built once and kept. Callers get an implicitly shared copy, so repeated calls do not build the
// profile again.
QByteArray srgbProfile() {
    static const QByteArray bytes = saveProfile(makeRGBProfile(srgbPrimaries, srgbCurve()), "sRGB");
    return bytes;
}

QByteArray displayP3Profile() {
    static const QByteArray bytes = saveProfile(makeRGBProfile(p3Primaries, srgbCurve()), "Display P3");
    return bytes;
}

QByteArray outputProfile(OutputSpace space) {
    return space == OutputSpace::displayP3 ? displayP3Profile() : srgbProfile();
}

// Writes three samples per pixel even for a single-channel image, packed without padding, so out
// needs rowCount * width * 3 samples. They are 16 bits wide when bitDepth is 16 and 8 bits for any
// other value.
void encodeRows(const Image& image, int firstRow, int rowCount, OutputSpace space, int bitDepth, void* out) {
    // Linear sRGB to linear Display P3 (both D65).
    static constexpr float toP3[3][3] = {{0.8224621f, 0.1775380f, 0.0f},
                                         {0.0331941f, 0.9668058f, 0.0f},
                                         {0.0170827f, 0.0723974f, 0.9105199f}};
    static const std::vector<std::uint8_t> table8 = [] {
        std::vector<std::uint8_t> t(65536);
        for (int i = 0; i < 65536; ++i) t[i] = std::uint8_t(std::lround(linearToSrgb(i / 65535.0f) * 255.0f));
        return t;
    }();
    const int in = image.channels();
    const bool p3 = space == OutputSpace::displayP3;
    const int width = image.width();
    tbb::parallel_for(0, rowCount, [&](int r) {
        const float* row = image.row(firstRow + r);
        auto* o8 = static_cast<std::uint8_t*>(out) + std::size_t(r) * width * 3;
        auto* o16 = static_cast<std::uint16_t*>(out) + std::size_t(r) * width * 3;
        for (int x = 0; x < width; ++x) {
            const float* p = row + std::size_t(x) * in;
            float rgb[3] = {p[0], in == 4 ? p[1] : p[0], in == 4 ? p[2] : p[0]};
            if (p3) {
                // The inputs are copied because rgb is overwritten while the rows are summed. Each
                // matrix row adds up to about 1, so white and greys keep their value.
                const float a = rgb[0], b = rgb[1], c = rgb[2];
                for (int k = 0; k < 3; ++k) rgb[k] = toP3[k][0] * a + toP3[k][1] * b + toP3[k][2] * c;
            }
            for (int k = 0; k < 3; ++k) {
                // Clamping comes after the matrix, so a colour outside sRGB that Display P3 can
                // hold is kept rather than cut off early.
                const float v = rgb[k] > 0.0f ? (rgb[k] < 1.0f ? rgb[k] : 1.0f) : 0.0f; // NaN becomes 0
                // 16-bit output is computed directly because the table's input steps are too
                // coarse near black: one step of 1 / 65535 in linear light is already 12.92 codes
                // after encoding. Both output spaces use the sRGB curve.
                if (bitDepth == 16) o16[std::size_t(x) * 3 + k] = std::uint16_t(std::lround(linearToSrgb(v) * 65535.0f));
                else o8[std::size_t(x) * 3 + k] = table8[std::size_t(v * 65535.0f + 0.5f)];
            }
        }
    });
}

} // namespace lumivale::ColorProfile
