// HEIF output of export renders: 8-bit samples filled straight from the working space a band at a time,
// with EXIF and XMP blocks. Apart from the reader so that each reads on its own.
#include "imageio/HeifCodec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace lumivale::HeifCodec {

namespace {

// Deleter type made from one of libheif's release functions, so that the owners below free their
// objects on every early return of encode.
template <auto Free>
struct Freer {
    template <class T>
    void operator()(T* p) const {
        if (p) Free(p);
    }
};

using ImagePtr = std::unique_ptr<heif_image, Freer<heif_image_release>>;
using ContextPtr = std::unique_ptr<heif_context, Freer<heif_context_free>>;
using EncoderPtr = std::unique_ptr<heif_encoder, Freer<heif_encoder_release>>;
using HandlePtr = std::unique_ptr<heif_image_handle, Freer<heif_image_handle_release>>;
using OptionsPtr = std::unique_ptr<heif_encoding_options, Freer<heif_encoding_options_free>>;
using NclxPtr = std::unique_ptr<heif_color_profile_nclx, Freer<heif_nclx_color_profile_free>>;

// Falls back to a fixed sentence when libheif gives no message or an empty one, so that a failure
// still has a reason to show.
QString reasonOf(const heif_error& e) {
    return e.message && *e.message ? QString::fromUtf8(e.message) : QStringLiteral("The HEIC encoder failed.");
}

} // namespace

// Returns the finished file, or an empty array with the reason in error when that isn't null. The
// stages depend on each other: the picture is filled and its colours declared, then encoded, then
// the metadata is attached through the handle the encoder gave, and the file is written last so
// that it holds them all.
QByteArray encode(const Image& image, const ExportOptions& options, QString* error) {
    const auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return QByteArray();
    };
    if (image.isEmpty() || image.channels() != 4) return fail(QStringLiteral("There is no picture to write."));
    prepare();
    const int width = image.width(), height = image.height();
    heif_image* raw = nullptr;
    heif_error e = heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &raw);
    // The owner takes the image before the error is looked at, so each return from here on
    // releases it.
    ImagePtr picture(raw);
    if (e.code != heif_error_Ok) return fail(reasonOf(e));
    e = heif_image_add_plane(raw, heif_channel_interleaved, width, height, 8);
    if (e.code != heif_error_Ok) return fail(reasonOf(e));
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    if (!plane) return fail(QStringLiteral("The HEIC encoder has no room for the picture."));
    constexpr int bandRows = 64;
    // Room for 64 rows of packed RGB at three bytes a pixel: a width of 6000 takes 6000 * 3 * 64 =
    // 1,152,000 bytes, whatever the height.
    std::vector<std::uint8_t> band(std::size_t(width) * 3 * bandRows);
    for (int y = 0; y < height; y += bandRows) {
        // The last band may be short: 1000 rows make 15 full bands and one of 40.
        const int n = std::min(bandRows, height - y);
        ColorProfile::encodeRows(image, y, n, options.space, 8, band.data());
        // Rows are copied one by one because libheif may pad its own: stride can be more than the
        // width * 3 bytes of a row in the band.
        for (int i = 0; i < n; ++i)
            std::copy_n(band.data() + std::size_t(width) * 3 * i, std::size_t(width) * 3,
                        plane + std::size_t(stride) * (y + i));
    }
    NclxPtr nclx(heif_nclx_color_profile_alloc());
    // Only the primaries depend on the space: sRGB shares those of BT.709, and the transfer curve
    // set below is sRGB's for both.
    nclx->color_primaries = options.space == ColorProfile::OutputSpace::displayP3 ? heif_color_primaries_SMPTE_EG_432_1
                                                                                  : heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(raw, nclx.get());

    ContextPtr context(heif_context_alloc());
    heif_encoder* encoderRaw = nullptr;
    e = heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoderRaw);
    EncoderPtr encoder(encoderRaw);
    if (e.code != heif_error_Ok) return fail(reasonOf(e));
    heif_encoder_set_lossy_quality(encoderRaw, std::clamp(options.quality, 0, 100));
    if (!options.preset.isEmpty())
        heif_encoder_set_parameter_string(encoderRaw, "preset", options.preset.constData());
    OptionsPtr encoding(heif_encoding_options_alloc());
    // The options only borrow the profile, so it has to live until the encode is done.
    encoding->output_nclx_profile = nclx.get();
    // libheif leaves the colour box out by default; without it readers would take P3 for sRGB.
    encoding->macOS_compatibility_workaround_no_nclx_profile = 0;
    heif_image_handle* handleRaw = nullptr;
    e = heif_context_encode_image(context.get(), raw, encoderRaw, encoding.get(), &handleRaw);
    HandlePtr handle(handleRaw);
    if (e.code != heif_error_Ok) return fail(reasonOf(e));
    if (!options.exif.isEmpty()) {
        e = heif_context_add_exif_metadata(context.get(), handleRaw, options.exif.constData(), int(options.exif.size()));
        if (e.code != heif_error_Ok) return fail(reasonOf(e));
    }
    if (!options.xmp.isEmpty()) {
        e = heif_context_add_XMP_metadata(context.get(), handleRaw, options.xmp.constData(), int(options.xmp.size()));
        if (e.code != heif_error_Ok) return fail(reasonOf(e));
    }
    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // libheif takes a plain function pointer, so the lambda captures nothing and the array reaches
    // it as sink. It appends, so data that comes in several pieces stays in order.
    writer.write = [](heif_context*, const void* data, size_t size, void* sink) {
        static_cast<QByteArray*>(sink)->append(static_cast<const char*>(data), qsizetype(size));
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
    };
    e = heif_context_write(context.get(), &writer, &bytes);
    if (e.code != heif_error_Ok) return fail(reasonOf(e));
    return bytes;
}

} // namespace lumivale::HeifCodec
