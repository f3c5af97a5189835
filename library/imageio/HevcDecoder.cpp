/*
 * Gives libheif an HEVC decoder plugin built on libde265 with worker threads. libheif drives it
 * through a table of function pointers: one makes a decoder, one takes the NAL units, one decodes
 * and copies the result into a heif_image, and one frees the decoder. The state between those
 * calls sits in a small struct that travels as a void pointer. The thread count is read from a
 * thread-local limit at the moment a decoder is made, so a limit must be set beforehand and on
 * that same thread.
 */
#include "imageio/HevcDecoder.h"

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <thread>

namespace lumivale::HevcDecoder {

namespace {

thread_local int threadLimit = 0; // 0: as many as the machine has, up to maxThreads

// More workers than wavefront rows in flight gain nothing and each holds a context of its own.
constexpr int maxThreads = 8;

// A limit set by ThreadLimit is taken as it is, even above maxThreads. Otherwise the core count is
// clamped: 16 cores give 8, and the 0 that stands for an unknown count gives 1.
int workerThreads() {
    if (threadLimit > 0) return threadLimit;
    return std::clamp(int(std::thread::hardware_concurrency()), 1, maxThreads);
}

heif_error success() { return {heif_error_Ok, heif_suberror_Unspecified, "Success"}; }

heif_error failure(heif_suberror_code code, const char* message) {
    return {heif_error_Decoder_plugin_error, code, message};
}

struct Decoder {
    de265_decoder_context* context = nullptr;
};

const char* pluginName() { return "libde265 HEVC decoder, threaded"; }

// Above the priority of libheif's own libde265 plugin (100), so that this one is chosen.
int supports(heif_compression_format format) { return format == heif_compression_HEVC ? 150 : 0; }

heif_error newDecoder(void** out) {
    auto* decoder = new (std::nothrow) Decoder;
    if (!decoder) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "Out of memory"};
    decoder->context = de265_new_decoder();
    if (!decoder->context) {
        // The out pointer is set only on success, so the struct must be freed here: libheif gets
        // nothing it could free later.
        delete decoder;
        return failure(heif_suberror_Unspecified, "The HEVC decoder could not be made.");
    }
    de265_start_worker_threads(decoder->context, workerThreads());
    *out = decoder;
    return success();
}

void freeDecoder(void* raw) {
    auto* decoder = static_cast<Decoder*>(raw);
    if (!decoder) return;
    de265_free_decoder(decoder->context);
    delete decoder;
}

// libheif hands over the headers and the picture as NAL units, each after its size in four bytes.
heif_error pushData(void* raw, const void* data, size_t size) {
    auto* decoder = static_cast<Decoder*>(raw);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 4) return failure(heif_suberror_End_of_data, "A NAL unit's size is cut short.");
        const std::uint32_t length = (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
                                     (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
        at += 4;
        if (length > size - at) return failure(heif_suberror_End_of_data, "A NAL unit is cut short.");
        if (length > std::uint32_t(std::numeric_limits<int>::max()))
            return failure(heif_suberror_Unspecified, "A NAL unit is too large.");
        if (de265_push_NAL(decoder->context, bytes + at, int(length), 0, nullptr) != DE265_OK)
            return failure(heif_suberror_Unspecified, "The HEVC decoder refused a NAL unit.");
        at += length;
    }
    // Empty data also counts as success; it is decodeImage that reports when no picture came of
    // what was pushed.
    return success();
}

// The decoder's picture as libheif's own plugin gives it: its planes copied, at their bit depths.
heif_error toHeifImage(const de265_image* picture, heif_image** out) {
    const de265_chroma chroma = de265_get_chroma_format(picture);
    const bool grey = chroma == de265_chroma_mono;
    const int width = de265_get_image_width(picture, 0), height = de265_get_image_height(picture, 0);
    if (width <= 0 || height <= 0) return failure(heif_suberror_Unspecified, "The HEVC picture is empty.");
    heif_image* image = nullptr;
    // The cast of the chroma format relies on both libraries numbering mono, 4:2:0, 4:2:2 and
    // 4:4:4 alike, from 0 to 3.
    heif_error e = heif_image_create(width, height, grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                     heif_chroma(chroma), &image);
    if (e.code != heif_error_Ok) return e;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (grey ? 1 : 3); ++c) {
        const int bits = de265_get_bits_per_pixel(picture, c);
        const int w = de265_get_image_width(picture, c), h = de265_get_image_height(picture, c);
        int stride = 0;
        const std::uint8_t* from = de265_get_image_plane(picture, c, &stride);
        if (bits < 1 || bits > 16 || w <= 0 || h <= 0 || !from) {
            // Until it is handed over through out, the image belongs to this function, so the
            // error returns inside the loop release it.
            heif_image_release(image);
            return failure(heif_suberror_Unspecified, "The HEVC picture has a plane this reader does not know.");
        }
        e = heif_image_add_plane(image, channels[c], w, h, bits);
        if (e.code != heif_error_Ok) {
            heif_image_release(image);
            return e;
        }
        int toStride = 0;
        std::uint8_t* to = heif_image_get_plane(image, channels[c], &toStride);
        // Samples above 8 bits take two bytes: a 4000-sample row is 4000 bytes at 8 bits and 8000
        // at 10. Rows are copied singly because the two strides may differ.
        const std::size_t rowBytes = std::size_t(w) * std::size_t((bits + 7) / 8);
        for (int y = 0; y < h; ++y)
            std::memcpy(to + std::size_t(toStride) * std::size_t(y), from + std::size_t(stride) * std::size_t(y), rowBytes);
    }
    *out = image;
    return success();
}

heif_error decodeImage(void* raw, heif_image** out) {
    auto* decoder = static_cast<Decoder*>(raw);
    *out = nullptr;
    de265_flush_data(decoder->context);
    int more = 1;
    while (more) {
        more = 0;
        // An error ends the loop without failing at once: a picture already copied is still
        // returned, and only the lack of one is reported below.
        if (de265_decode(decoder->context, &more) != DE265_OK) break;
        if (const de265_image* picture = de265_get_next_picture(decoder->context)) {
            if (*out) heif_image_release(*out); // the last picture is the one wanted
            *out = nullptr;
            // The copy must come before the release, after which libde265 may reuse the planes.
            const heif_error e = toHeifImage(picture, out);
            de265_release_next_picture(decoder->context);
            if (e.code != heif_error_Ok) return e;
        }
    }
    if (!*out) return failure(heif_suberror_Unspecified, "The HEVC data holds no picture.");
    return success();
}

const heif_decoder_plugin plugin{
    1, pluginName, nullptr, nullptr, supports, newDecoder, freeDecoder, pushData, decodeImage,
};

} // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] { heif_register_decoder_plugin(&plugin); });
}

// The old limit is saved before the new one is set, so nested limits unwind in order. At least 1
// is stored, because 0 would mean no limit.
ThreadLimit::ThreadLimit(int threads) : previous_(threadLimit) { threadLimit = std::max(1, threads); }

// Writes to the limit of the thread it runs on, so the object must be destroyed on the thread that
// made it.
ThreadLimit::~ThreadLimit() { threadLimit = previous_; }

} // namespace lumivale::HevcDecoder
