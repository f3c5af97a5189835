#include "imageio/HeifCodec.h"

#include "imageio/ColorProfile.h"
#include "support/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <libheif/heif.h>

#include <algorithm>
#include <mutex>
#include <cmath>
#include <cstring>
#include <vector>

namespace lumivale::HeifCodec {

namespace {

struct Reader {
    heif_context* context = (prepare(), heif_context_alloc());
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~Reader() {
        if (image) heif_image_release(image);
        if (handle) heif_image_handle_release(handle);
        if (context) heif_context_free(context);
    }
    bool open(const QString& path) {
        if (!context) return false;
        heif_context_set_maximum_image_size_limit(context, 1 << 17);
        if (heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
            return false;
        if (heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok) return false;
        const double pixels = double(heif_image_handle_get_width(handle)) * heif_image_handle_get_height(handle);
        // Even a flat HEVC picture needs some bytes per tile; a header claiming far more pixels than the
        // file could code would only make the decoder allocate gigabytes.
        const double bytes = double(QFileInfo(path).size());
        return pixels >= 1 && pixels <= double(Image::maxPixels) && bytes * 16384 >= pixels;
    }
};

ColorProfile::Transfer transferOf(heif_transfer_characteristics t) {
    switch (t) {
    case heif_transfer_characteristic_linear: return ColorProfile::Transfer::linear;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M: return ColorProfile::Transfer::gamma22;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G: return ColorProfile::Transfer::gamma28;
    default: return ColorProfile::Transfer::srgb;
    }
}

QByteArray profileOf(const heif_image_handle* handle) {
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size > 0 && size < (64u << 20)) {
        QByteArray icc(int(size), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok) return icc;
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx) {
        QByteArray icc;
        const bool srgbLike = nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 &&
                              transferOf(nclx->transfer_characteristics) == ColorProfile::Transfer::srgb;
        if (!srgbLike && nclx->color_primary_red_x > 0 && nclx->color_primary_white_x > 0) {
            const double xy[8] = {nclx->color_primary_red_x,   nclx->color_primary_red_y,
                                  nclx->color_primary_green_x, nclx->color_primary_green_y,
                                  nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
                                  nclx->color_primary_white_x, nclx->color_primary_white_y};
            icc = ColorProfile::rgbProfile(xy, transferOf(nclx->transfer_characteristics));
        }
        heif_nclx_color_profile_free(nclx);
        return icc;
    }
    return {};
}

} // namespace

void prepare() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

std::optional<Info> readInfo(const QString& path) {
    Reader reader;
    if (!reader.open(path)) return std::nullopt;
    Info info;
    info.width = heif_image_handle_get_width(reader.handle);
    info.height = heif_image_handle_get_height(reader.handle);
    info.bitDepth = std::max(8, heif_image_handle_get_luma_bits_per_pixel(reader.handle));
    info.alpha = heif_image_handle_has_alpha_channel(reader.handle) != 0;
    return info;
}

std::optional<Image> decode(const QString& path) {
    Reader reader;
    if (!reader.open(path)) return std::nullopt;
    const int depth = heif_image_handle_get_luma_bits_per_pixel(reader.handle);
    const bool alpha = heif_image_handle_has_alpha_channel(reader.handle) != 0;
    const bool deep = depth > 8;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    if (heif_decode_image(reader.handle, &reader.image, heif_colorspace_RGB, chroma, nullptr).code != heif_error_Ok)
        return std::nullopt;
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(reader.image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(reader.image, heif_channel_interleaved);
    const int height = heif_image_get_height(reader.image, heif_channel_interleaved);
    if (!plane || width <= 0 || height <= 0 || stride <= 0) return std::nullopt;
    const int channels = alpha ? 4 : 3;
    const QByteArray icc = profileOf(reader.handle);
    if (!deep) {
        Image image = ColorProfile::importPixels(plane, width, height, std::size_t(stride), channels,
                                                 ColorProfile::SampleType::uint8, icc);
        if (image.isEmpty()) return std::nullopt;
        return image;
    }
    // Widen 9..16-bit samples to the full 16-bit range.
    const int bits = std::clamp(heif_image_get_bits_per_pixel_range(reader.image, heif_channel_interleaved), 9, 16);
    std::vector<std::uint16_t> wide(std::size_t(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = plane + std::size_t(stride) * y;
        for (int i = 0; i < width * channels; ++i) {
            const unsigned v = unsigned(row[i * 2]) | (unsigned(row[i * 2 + 1]) << 8);
            wide[std::size_t(y) * width * channels + i] =
                std::uint16_t(std::min(65535u, (v << (16 - bits)) | (v >> (2 * bits - 16))));
        }
    }
    Image image = ColorProfile::importPixels(wide.data(), width, height, std::size_t(width) * channels * 2, channels,
                                             ColorProfile::SampleType::uint16, icc);
    if (image.isEmpty()) return std::nullopt;
    return image;
}

QByteArray exifBlock(const QString& path) {
    Reader reader;
    if (!reader.open(path)) return {};
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(reader.handle, "Exif", &id, 1) != 1) return {};
    const std::size_t size = heif_image_handle_get_metadata_size(reader.handle, id);
    if (size < 8 || size > (16u << 20)) return {};
    QByteArray block(int(size), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(reader.handle, id, block.data()).code != heif_error_Ok) return {};
    // The block starts with the offset of the TIFF header.
    const quint32 offset = (quint32(quint8(block[0])) << 24) | (quint32(quint8(block[1])) << 16) |
                           (quint32(quint8(block[2])) << 8) | quint32(quint8(block[3]));
    if (qint64(offset) + 4 >= block.size()) return {};
    return block.mid(int(offset) + 4);
}

bool write(const QString& path, const Image& input, const WriteOptions& options) {
    if (input.isEmpty() || input.channels() != 4) return false;
    prepare();
    const bool deep = options.bitDepth > 8;
    const int maxCode = deep ? 1023 : 255;
    const QByteArray targetProfile = !options.icc.isEmpty() ? options.icc
                                     : options.displayP3     ? ColorProfile::displayP3Profile()
                                                             : QByteArray();
    const Image encoded = ColorProfile::fromWorkingSpace(input, targetProfile);
    const int width = encoded.width(), height = encoded.height();

    heif_image* image = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB,
                          deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &image)
            .code != heif_error_Ok)
        return false;
    struct ImageGuard {
        heif_image* image;
        ~ImageGuard() { heif_image_release(image); }
    } imageGuard{image};
    if (heif_image_add_plane(image, heif_channel_interleaved, width, height, deep ? 10 : 8).code != heif_error_Ok)
        return false;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    if (!plane) return false;
    for (int y = 0; y < height; ++y) {
        const float* in = encoded.row(y);
        std::uint8_t* out = plane + std::size_t(stride) * y;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = in[x * 4 + c];
                const int code = int(std::lround((v > 0 ? (v < 1 ? v : 1.0f) : 0.0f) * maxCode));
                if (deep) {
                    out[(x * 3 + c) * 2] = std::uint8_t(code & 0xFF);
                    out[(x * 3 + c) * 2 + 1] = std::uint8_t(code >> 8);
                } else out[x * 3 + c] = std::uint8_t(code);
            }
    }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = options.displayP3 ? heif_color_primaries_SMPTE_EG_432_1 : heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    if (!options.icc.isEmpty()) heif_image_set_raw_color_profile(image, "prof", options.icc.constData(), options.icc.size());
    else heif_image_set_nclx_color_profile(image, nclx);

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    heif_image_handle* handle = nullptr;
    heif_encoding_options* encoding = heif_encoding_options_alloc();
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, std::clamp(options.quality, 0, 100));
        encoding->output_nclx_profile = options.icc.isEmpty() ? nclx : nullptr;
        // libheif leaves the colour box out by default; without it readers would take P3 for sRGB.
        encoding->macOS_compatibility_workaround_no_nclx_profile = 0;
        encoding->image_orientation = heif_orientation(options.orientation >= 1 && options.orientation <= 8 ? options.orientation : 1);
        ok = heif_context_encode_image(context, image, encoder, encoding, &handle).code == heif_error_Ok;
    }
    if (ok && !options.exif.isEmpty())
        ok = heif_context_add_exif_metadata(context, handle, options.exif.constData(), int(options.exif.size())).code ==
             heif_error_Ok;
    QByteArray bytes;
    if (ok) {
        heif_writer writer{};
        writer.writer_api_version = 1;
        writer.write = [](heif_context*, const void* data, size_t size, void* sink) {
            static_cast<QByteArray*>(sink)->append(static_cast<const char*>(data), qsizetype(size));
            return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
        };
        ok = heif_context_write(context, &writer, &bytes).code == heif_error_Ok;
    }
    if (ok) ok = writeFileAtomically(path, bytes);
    heif_encoding_options_free(encoding);
    if (handle) heif_image_handle_release(handle);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
    heif_nclx_color_profile_free(nclx);
    return ok;
}

} // namespace lumivale::HeifCodec
