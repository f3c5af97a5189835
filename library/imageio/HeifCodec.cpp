#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "imageio/HeifCodec.h"

#include "imageio/ColorProfile.h"
#include "imageio/HeifItemData.h"
#include "imageio/HevcDecoder.h"
#include "imaging/Warp.h"
#include "support/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <libheif/heif.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace lumivale::HeifCodec {

namespace {

// libheif reads the file through this: what it asks for only, with no copy of the whole file made first.
// With `meta`, that box is read from memory in place of the file's own. libheif reads a box a field at a
// time: the file is moved only when it is read, not once for every field read from memory.
struct FileInput {
    QFile file;
    qint64 size = 0;
    qint64 position = 0; // where libheif reads next
    std::optional<HeifItemData::Meta> meta;

    bool read(char* data, qint64 count) {
        const qint64 metaStart = meta ? meta->start : size, metaEnd = meta ? meta->start + meta->bytes.size() : size;
        while (count > 0) {
            qint64 n = count;
            if (position >= metaStart && position < metaEnd) {
                n = std::min(n, metaEnd - position);
                std::memcpy(data, meta->bytes.constData() + (position - metaStart), std::size_t(n));
            } else {
                if (position < metaStart) n = std::min(n, metaStart - position);
                if ((file.pos() != position && !file.seek(position)) || file.read(data, n) != n) return false;
            }
            position += n;
            data += n;
            count -= n;
        }
        return true;
    }
    bool seek(qint64 to) {
        if (to < 0) return false;
        position = to;
        return true;
    }
    static const heif_reader* functions() {
        static const heif_reader reader{
            1,
            [](void* self) -> int64_t { return static_cast<FileInput*>(self)->position; },
            [](void* data, size_t size, void* self) -> int {
                return size <= std::size_t(std::numeric_limits<qint64>::max()) &&
                               static_cast<FileInput*>(self)->read(static_cast<char*>(data), qint64(size))
                           ? 0
                           : 1;
            },
            [](int64_t position, void* self) -> int { return static_cast<FileInput*>(self)->seek(position) ? 0 : 1; },
            [](int64_t target, void* self) {
                return target <= static_cast<FileInput*>(self)->size ? heif_reader_grow_status_size_reached
                                                                     : heif_reader_grow_status_size_beyond_eof;
            },
        };
        return &reader;
    }
};

struct Reader {
    std::unique_ptr<FileInput> input; // read by the context while it lives
    heif_context* context = (prepare(), heif_context_alloc());
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~Reader() {
        if (image) heif_image_release(image);
        if (handle) heif_image_handle_release(handle);
        if (context) heif_context_free(context);
    }
    // With `only`, libheif reads the data of those items alone (see HeifItemData::keepingOnly): the
    // headers of a file and the picture of one item come at the cost of their own bytes.
    bool open(const QString& path, const std::optional<std::vector<std::uint32_t>>& only = std::nullopt) {
        if (!context) return false;
        input = std::make_unique<FileInput>();
        input->file.setFileName(path);
        if (!input->file.open(QIODevice::ReadOnly)) return false;
        input->size = input->file.size();
        if (only) input->meta = HeifItemData::keepingOnly(input->file, *only);
        if (!input->file.seek(0)) return false;
        heif_context_set_maximum_image_size_limit(context, 1 << 17);
        if (heif_context_read_from_reader(context, FileInput::functions(), input.get(), nullptr).code != heif_error_Ok)
            return false;
        return checked(input->size);
    }
    bool checked(qint64 size) {
        if (heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok) return false;
        const double pixels = double(heif_image_handle_get_width(handle)) * heif_image_handle_get_height(handle);
        // Even a flat HEVC picture needs some bytes per tile; a header claiming far more pixels than the
        // file could code would only make the decoder allocate gigabytes.
        return pixels >= 1 && pixels <= double(Image::maxPixels) && double(size) * 16384 >= pixels;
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


// How the decoder's planes become RGB codes (0..1): YCbCr through the matrix of the colour description,
// at its range; planar RGB (identity matrix) or grey as they are.
struct PlaneLayout {
    const std::uint8_t* planes[3] = {};
    int strides[3] = {};
    int chromaShiftX = 0, chromaShiftY = 0;
    const std::uint8_t* alpha = nullptr;
    int alphaStride = 0;
    bool deep = false; // 16-bit little-endian samples
    float scale = 1.0f / 255.0f;
    float lumaOffset = 0, lumaScale = 1, chromaOffset = 0, chromaScale = 1;
    bool ycbcr = true, grey = false;
    float kr = 0.299f, kb = 0.114f;

    unsigned sample(int plane, int x, int y) const {
        const std::uint8_t* row = planes[plane] + std::size_t(strides[plane]) * std::size_t(y);
        return deep ? unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8) : row[x];
    }
    unsigned alphaSample(int x, int y) const {
        const std::uint8_t* row = alpha + std::size_t(alphaStride) * std::size_t(y);
        return deep ? unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8) : row[x];
    }
    // Sums of the three stored channels over a box of the full-resolution picture, chroma sampled per pixel.
    void boxSum(int x0, int y0, int x1, int y1, float sums[4]) const {
        sums[0] = sums[1] = sums[2] = sums[3] = 0;
        for (int y = y0; y < y1; ++y) {
            const int cy = y >> chromaShiftY;
            for (int x = x0; x < x1; ++x) {
                sums[0] += float(sample(0, x, y));
                if (!grey) {
                    const int cx = x >> chromaShiftX;
                    sums[1] += float(sample(1, cx, cy));
                    sums[2] += float(sample(2, cx, cy));
                }
                if (alpha) sums[3] += float(alphaSample(x, y));
            }
        }
    }
    // Stored channel means (codes) to encoded RGB 0..1.
    void toRgb(const float c[3], float rgb[3]) const {
        if (grey) {
            rgb[0] = rgb[1] = rgb[2] = (c[0] - lumaOffset) * lumaScale;
            return;
        }
        if (!ycbcr) { // planar RGB is stored G, B, R
            rgb[0] = c[2] * scale;
            rgb[1] = c[0] * scale;
            rgb[2] = c[1] * scale;
            return;
        }
        const float y = (c[0] - lumaOffset) * lumaScale;
        const float cb = (c[1] - chromaOffset) * chromaScale, cr = (c[2] - chromaOffset) * chromaScale;
        rgb[0] = y + 2 * (1 - kr) * cr;
        rgb[2] = y + 2 * (1 - kb) * cb;
        rgb[1] = (y - kr * rgb[0] - kb * rgb[2]) / (1 - kr - kb);
    }
};

void setMatrix(PlaneLayout& layout, const heif_color_profile_nclx* nclx, int bits) {
    const float top = float((1 << bits) - 1);
    const float unit = float(1 << (bits - 8));
    const bool full = !nclx || nclx->full_range_flag;
    layout.lumaOffset = full ? 0 : 16 * unit;
    layout.lumaScale = full ? 1 / top : 1 / (219 * unit);
    layout.chromaOffset = float(1 << (bits - 1));
    layout.chromaScale = full ? 1 / top : 1 / (224 * unit);
    if (!nclx) return;
    switch (nclx->matrix_coefficients) {
    case heif_matrix_coefficients_RGB_GBR: layout.ycbcr = false; break;
    case heif_matrix_coefficients_ITU_R_BT_709_5: layout.kr = 0.2126f; layout.kb = 0.0722f; break;
    case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance: layout.kr = 0.2627f; layout.kb = 0.0593f; break;
    case heif_matrix_coefficients_SMPTE_240M: layout.kr = 0.212f; layout.kb = 0.087f; break;
    default: break; // BT.601 and everything this reader does not model
    }
}

// An image item decoded by libheif into planes, in the layout libheif gives them (it may convert the
// codec's own), with what turns its rows into the working space.
struct Planes {
    std::shared_ptr<heif_image> decoded;
    PlaneLayout layout;
    int width = 0, height = 0;
    std::function<void(float*, int)> convert; // from the item's profile; empty for sRGB
};

std::optional<Planes> decodePlanes(const heif_image_handle* handle) {
    heif_image* decodedImage = nullptr;
    if (heif_decode_image(handle, &decodedImage, heif_colorspace_undefined, heif_chroma_undefined, nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    Planes planes;
    planes.decoded = std::shared_ptr<heif_image>(decodedImage, heif_image_release);
    const heif_image* decoded = decodedImage;
    PlaneLayout& layout = planes.layout;
    const heif_colorspace space = heif_image_get_colorspace(decoded);
    const heif_chroma chroma = heif_image_get_chroma_format(decoded);
    heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    if (space == heif_colorspace_RGB && chroma == heif_chroma_444) {
        channels[0] = heif_channel_G;
        channels[1] = heif_channel_B;
        channels[2] = heif_channel_R;
        layout.ycbcr = false;
    } else if (space == heif_colorspace_monochrome) {
        layout.grey = true;
    } else if (space != heif_colorspace_YCbCr ||
               (chroma != heif_chroma_420 && chroma != heif_chroma_422 && chroma != heif_chroma_444)) {
        return std::nullopt;
    }
    const int width = heif_image_get_width(decoded, channels[0]);
    const int height = heif_image_get_height(decoded, channels[0]);
    const int bits = heif_image_get_bits_per_pixel_range(decoded, channels[0]);
    if (width <= 0 || height <= 0 || bits < 8 || bits > 16) return std::nullopt;
    layout.deep = bits > 8;
    layout.scale = 1.0f / float((1 << bits) - 1);
    for (int c = 0; c < (layout.grey ? 1 : 3); ++c) {
        layout.planes[c] = heif_image_get_plane_readonly(decoded, channels[c], &layout.strides[c]);
        if (!layout.planes[c] || heif_image_get_bits_per_pixel_range(decoded, channels[c]) != bits) return std::nullopt;
    }
    if (!layout.grey) {
        const int cw = heif_image_get_width(decoded, channels[1]), ch = heif_image_get_height(decoded, channels[1]);
        layout.chromaShiftX = cw < width ? 1 : 0;
        layout.chromaShiftY = ch < height ? 1 : 0;
        if (((width + layout.chromaShiftX) >> layout.chromaShiftX) > cw ||
            ((height + layout.chromaShiftY) >> layout.chromaShiftY) > ch ||
            heif_image_get_width(decoded, channels[2]) < cw || heif_image_get_height(decoded, channels[2]) < ch)
            return std::nullopt;
    }
    if (heif_image_has_channel(decoded, heif_channel_Alpha) &&
        heif_image_get_width(decoded, heif_channel_Alpha) >= width &&
        heif_image_get_height(decoded, heif_channel_Alpha) >= height &&
        heif_image_get_bits_per_pixel_range(decoded, heif_channel_Alpha) == bits)
        layout.alpha = heif_image_get_plane_readonly(decoded, heif_channel_Alpha, &layout.alphaStride);

    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_get_nclx_color_profile(decoded, &nclx).code != heif_error_Ok) nclx = nullptr;
    if (!nclx && heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok) nclx = nullptr;
    setMatrix(layout, nclx, bits);
    if (layout.grey) {
        layout.lumaOffset = (!nclx || nclx->full_range_flag) ? 0 : 16.0f * float(1 << (bits - 8));
    }
    if (nclx) heif_nclx_color_profile_free(nclx);
    planes.width = width;
    planes.height = height;
    planes.convert = ColorProfile::rowConverter(profileOf(handle));
    return planes;
}

int reductionFactor(const Planes& planes, int reduceTo) {
    return reduceTo > 0 ? std::max(1, std::max(planes.width, planes.height) / reduceTo) : 1;
}

// Rows [part.y, part.y + part.height) and columns [part.x, part.x + part.width) of the picture averaged
// down by `factor` (boxes of factor x factor pixels; part in reduced pixels), turned into RGB and into
// the working space, written to `out` a row every `stride` floats. Parallel over rows.
void convertPart(const Planes& planes, int factor, const Extent& part, float* out, std::size_t stride) {
    const PlaneLayout& layout = planes.layout;
    const int width = planes.width, height = planes.height;
    const float* linear16 = ColorProfile::srgb16ToLinearTable();
    // Stored channel means (codes) and alpha (0..1) to a working-space pixel, before the profile's conversion.
    const auto put = [&](const float means[3], float alpha, float* p) {
        float rgb[3];
        layout.toRgb(means, rgb);
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(rgb[c], 0.0f, 1.0f);
            p[c] = planes.convert ? v : linear16[int(v * 65535.0f + 0.5f)];
        }
        p[3] = alpha;
    };
    const int x0 = part.x, x1 = part.x + part.width;
    tbb::parallel_for(tbb::blocked_range<int>(part.y, part.y + part.height, 8), [&](const tbb::blocked_range<int>& rows) {
        for (int oy = rows.begin(); oy < rows.end(); ++oy) {
            float* row = out + std::size_t(oy - part.y) * stride;
            if (factor == 1) { // the full-size picture: each pixel's own samples, no box to average
                const int cy = oy >> layout.chromaShiftY;
                for (int x = x0; x < x1; ++x) {
                    float stored[3] = {float(layout.sample(0, x, oy)), 0, 0};
                    if (!layout.grey) {
                        const int cx = x >> layout.chromaShiftX;
                        stored[1] = float(layout.sample(1, cx, cy));
                        stored[2] = float(layout.sample(2, cx, cy));
                    }
                    put(stored, layout.alpha ? float(layout.alphaSample(x, oy)) * layout.scale : 1.0f,
                        row + std::size_t(x - x0) * 4);
                }
            } else {
                const int y0 = oy * factor, y1 = std::min(height, y0 + factor);
                for (int ox = x0; ox < x1; ++ox) {
                    const int bx0 = ox * factor, bx1 = std::min(width, bx0 + factor);
                    float sums[4];
                    layout.boxSum(bx0, y0, bx1, y1, sums);
                    const float n = 1.0f / float((bx1 - bx0) * (y1 - y0));
                    const float means[3] = {sums[0] * n, sums[1] * n, sums[2] * n};
                    put(means, layout.alpha ? sums[3] * n * layout.scale : 1.0f, row + std::size_t(ox - x0) * 4);
                }
            }
            if (planes.convert) planes.convert(row, part.width);
        }
    });
}

// Rows [firstRow, firstRow + rowCount) of the picture so reduced, all of their width, row after row.
void convertRows(const Planes& planes, int factor, int firstRow, int rowCount, float* out) {
    const int outWidth = std::max(1, planes.width / factor);
    convertPart(planes, factor, {0, firstRow, outWidth, rowCount}, out, std::size_t(outWidth) * 4);
}

// The whole item in one image, reduced while it is converted.
std::optional<Image> decodeHandle(const heif_image_handle* handle, int reduceTo) {
    const auto planes = decodePlanes(handle);
    if (!planes) return std::nullopt;
    const int factor = reductionFactor(*planes, reduceTo);
    const int outWidth = std::max(1, planes->width / factor), outHeight = std::max(1, planes->height / factor);
    Image image = Image::uninitialized({0, 0, outWidth, outHeight}, 4);
    if (image.isEmpty()) return std::nullopt;
    convertRows(*planes, factor, 0, outHeight, image.mutableData());
    return image;
}

} // namespace

void prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        heif_init(nullptr);
        HevcDecoder::install();
    });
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

std::optional<Image> decode(const QString& path, int reduceTo) {
    Reader reader;
    if (!reader.open(path)) return std::nullopt;
    return decodeHandle(reader.handle, reduceTo);
}

std::optional<Rows> decodeRows(const QString& path) try {
    Reader reader;
    if (!reader.open(path)) return std::nullopt;
    auto planes = decodePlanes(reader.handle);
    if (!planes) return std::nullopt;
    Rows rows;
    rows.width = planes->width;
    rows.height = planes->height;
    // The decoded planes outlive the reader: libheif keeps them in the image, not in the context.
    rows.read = [held = std::make_shared<const Planes>(std::move(*planes))](int firstRow, int rowCount, float* rgba) {
        convertRows(*held, 1, firstRow, rowCount, rgba);
    };
    return rows;
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

std::optional<Image> decodeThumbnail(const QString& path, int minLongSide) {
    Reader reader;
    if (!reader.open(path)) return std::nullopt;
    const int count = heif_image_handle_get_number_of_thumbnails(reader.handle);
    if (count <= 0) return std::nullopt;
    std::vector<heif_item_id> ids(std::size_t(std::min(count, 16)));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(reader.handle, ids.data(), int(ids.size()));
    const double width = heif_image_handle_get_width(reader.handle), height = heif_image_handle_get_height(reader.handle);
    // The smallest thumbnail that is large enough and shaped like the picture (one stored without the
    // picture's rotation would come out turned).
    heif_image_handle* best = nullptr;
    int bestLongSide = 0;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* thumbnail = nullptr;
        if (heif_image_handle_get_thumbnail(reader.handle, ids[std::size_t(i)], &thumbnail).code != heif_error_Ok) continue;
        const int w = heif_image_handle_get_width(thumbnail), h = heif_image_handle_get_height(thumbnail);
        const int longSide = std::max(w, h);
        const bool shaped = w > 0 && h > 0 && std::abs(w / width - h / height) <= 0.02 * std::max(w / width, h / height);
        if (shaped && longSide >= minLongSide && (!best || longSide < bestLongSide)) {
            if (best) heif_image_handle_release(best);
            best = thumbnail;
            bestLongSide = longSide;
        } else {
            heif_image_handle_release(thumbnail);
        }
    }
    if (!best) return std::nullopt;
    auto image = decodeHandle(best, minLongSide);
    heif_image_handle_release(best);
    return image;
}

namespace {

// One band of a thumbnail in bands, read by a reader of its own that reads the band's data alone:
// libheif's contexts are not for sharing across threads. None unless it decodes to width x rows (else the
// file was replaced meanwhile, or is damaged).
std::optional<Planes> bandPlanes(const QString& path, heif_item_id id, int width, int rows) {
    Reader own;
    if (!own.open(path, std::vector<std::uint32_t>{id})) return std::nullopt;
    heif_image_handle* handle = nullptr;
    if (heif_image_handle_get_thumbnail(own.handle, id, &handle).code != heif_error_Ok) return std::nullopt;
    const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> held(handle, heif_image_handle_release);
    auto planes = decodePlanes(handle);
    if (!planes || planes->width != width || planes->height != rows) return std::nullopt;
    return planes;
}

// Runs each(0) ... each(count - 1) on threads of their own, not as tasks of the shared pool, where a render
// waiting for its rows would pick up one (a band's decode, a third of a second) and wait for it too.
// Stops handing out indices after the first that fails; false then.
bool onOwnThreads(std::size_t count, const std::function<bool(std::size_t)>& each) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> whole{true};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < count;)
            if (!each(i)) {
                whole = false;
                next = count;
            }
    };
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (std::size_t k = 1; k < std::min(count, cores); ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer threads take the rest
        }
    }
    work();
    for (std::thread& t : threads) t.join();
    return whole;
}

} // namespace

std::optional<Image> decodeThumbnailBands(const QString& path, int width, int height,
                                          const std::function<void(Image& out, int top, int rows)>& eachBand) try {
    if (width <= 0 || height <= 0) return std::nullopt;
    struct Band {
        heif_item_id id = 0;
        int top = 0, rows = 0;
    };
    std::vector<Band> bands;
    {
        // The headers alone: libheif would read every item's data, the full-size picture's too.
        Reader reader;
        if (!reader.open(path, std::vector<std::uint32_t>{})) return std::nullopt;
        const int count = heif_image_handle_get_number_of_thumbnails(reader.handle);
        if (count < 2 || count > 64) return std::nullopt;
        std::vector<heif_item_id> ids(std::size_t(count), 0);
        const int listed = heif_image_handle_get_list_of_thumbnail_IDs(reader.handle, ids.data(), count);
        ids.resize(std::size_t(std::max(0, listed)));
        std::sort(ids.begin(), ids.end()); // items are numbered in the order they were written: top first
        int top = 0;
        for (const heif_item_id id : ids) {
            heif_image_handle* band = nullptr;
            if (heif_image_handle_get_thumbnail(reader.handle, id, &band).code != heif_error_Ok) continue;
            const int w = heif_image_handle_get_width(band), h = heif_image_handle_get_height(band);
            heif_image_handle_release(band);
            if (w != width || h <= 0 || h > height - top) continue;
            bands.push_back({id, top, h});
            top += h;
        }
        if (bands.size() < 2 || top != height) return std::nullopt;
    }
    Image out = Image::uninitialized({0, 0, width, height}, 4);
    if (out.isEmpty()) return std::nullopt;
    const bool whole = onOwnThreads(bands.size(), [&](std::size_t i) {
        const Band& band = bands[i];
        const HevcDecoder::ThreadLimit oneCore(1); // the bands keep the cores busy
        try {
            const auto planes = bandPlanes(path, band.id, width, band.rows);
            if (!planes) return false;
            convertRows(*planes, 1, 0, band.rows, out.mutableRow(band.top));
            if (eachBand) eachBand(out, band.top, band.rows);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    });
    if (!whole) return std::nullopt;
    return out;
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

namespace {

// A tile of a stacked picture: its item and the part of the picture it covers.
struct StackedTile {
    heif_item_id id = 0;
    Extent at;
};

// The tiles of the file's picture: its top-level images from the primary one on, in the order written,
// filling rows as wide as the primary image left to right, the tiles of a row of one height (a picture
// in bands has one tile a row, the primary image the first); the primary image alone when they are not
// such a stack.
std::vector<StackedTile> stackOf(const Reader& reader) {
    heif_item_id primary = 0;
    if (heif_context_get_primary_image_ID(reader.context, &primary).code != heif_error_Ok) return {};
    const int width = heif_image_handle_get_width(reader.handle);
    const std::vector<StackedTile> alone{{primary, {0, 0, width, heif_image_handle_get_height(reader.handle)}}};
    const int count = heif_context_get_number_of_top_level_images(reader.context);
    if (count < 2 || count > 1024) return alone;
    std::vector<heif_item_id> ids(std::size_t(count), 0);
    ids.resize(std::size_t(std::max(0, heif_context_get_list_of_top_level_image_IDs(reader.context, ids.data(), count))));
    std::sort(ids.begin(), ids.end()); // items are numbered in the order they were written: top first
    if (ids.size() < 2 || ids.front() != primary) return alone;
    std::vector<StackedTile> tiles = alone;
    Extent row = alone.front().at; // the row being filled, as far as it is
    for (std::size_t i = 1; i < ids.size(); ++i) {
        heif_image_handle* handle = nullptr;
        if (heif_context_get_image_handle(reader.context, ids[i], &handle).code != heif_error_Ok) return alone;
        const int w = heif_image_handle_get_width(handle), h = heif_image_handle_get_height(handle);
        heif_image_handle_release(handle);
        if (row.width == width) {
            if (h <= 0 || row.y + row.height > (1 << 17) - h) return alone;
            row = {0, row.y + row.height, 0, h};
        }
        if (w <= 0 || h != row.height || w > width - row.width) return alone;
        tiles.push_back({ids[i], {row.width, row.y, w, h}});
        row.width += w;
    }
    if (row.width != width) return alone; // a row left unfinished
    return tiles;
}

} // namespace

std::optional<Info> readStackedInfo(const QString& path) {
    Reader reader;
    if (!reader.open(path, std::vector<std::uint32_t>{})) return std::nullopt; // the headers tell
    const std::vector<StackedTile> tiles = stackOf(reader);
    if (tiles.empty()) return std::nullopt;
    Info info;
    info.width = heif_image_handle_get_width(reader.handle);
    info.height = tiles.back().at.y + tiles.back().at.height;
    info.bitDepth = std::max(8, heif_image_handle_get_luma_bits_per_pixel(reader.handle));
    info.alpha = heif_image_handle_has_alpha_channel(reader.handle) != 0;
    if (double(info.width) * info.height > double(Image::maxPixels)) return std::nullopt;
    return info;
}

namespace {

// `part` of the stacked picture (all of it when none), only the tiles that hold it decoded.
std::optional<Image> decodeStackedPart(const QString& path, std::optional<Extent> part) try {
    // The headers that name the tiles.
    Reader first;
    if (!first.open(path, std::vector<std::uint32_t>{})) return std::nullopt;
    std::vector<StackedTile> tiles = stackOf(first);
    if (tiles.size() < 2) {
        // An entry stored in one piece.
        Reader all;
        if (!all.open(path)) return std::nullopt;
        std::optional<Image> whole = decodeHandle(all.handle, 0);
        if (!whole || !part) return whole;
        if (part->isEmpty() || intersection(*part, whole->extent()) != *part) return std::nullopt;
        return imaging::crop(*whole, *part);
    }
    const Extent picture{0, 0, heif_image_handle_get_width(first.handle), tiles.back().at.y + tiles.back().at.height};
    const Extent wanted = part.value_or(picture);
    if (wanted.isEmpty() || intersection(wanted, picture) != wanted) return std::nullopt;
    if (double(wanted.width) * wanted.height > double(Image::maxPixels)) return std::nullopt;
    std::erase_if(tiles, [&](const StackedTile& t) { return intersection(t.at, wanted).isEmpty(); });
    Image out = Image::uninitialized(wanted, 4);
    if (out.isEmpty()) return std::nullopt;
    // Each thread reads the file's headers once, for its share of the tiles: libheif's contexts are not for
    // sharing across threads, and a reader per tile would parse them once per tile.
    const std::size_t threads = std::min<std::size_t>(tiles.size(), std::max(1u, std::thread::hardware_concurrency()));
    const bool whole = onOwnThreads(threads, [&](std::size_t k) {
        const HevcDecoder::ThreadLimit oneCore(1); // the tiles keep the cores busy
        try {
            std::vector<std::uint32_t> ids;
            for (std::size_t i = k; i < tiles.size(); i += threads) ids.push_back(tiles[i].id);
            Reader own;
            if (!own.open(path, ids)) return false;
            for (std::size_t i = k; i < tiles.size(); i += threads) {
                const StackedTile& tile = tiles[i];
                heif_image_handle* handle = nullptr;
                if (heif_context_get_image_handle(own.context, tile.id, &handle).code != heif_error_Ok) return false;
                const std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> held(
                    handle, heif_image_handle_release);
                const auto planes = decodePlanes(handle);
                // Another size: the file was replaced meanwhile, or is damaged.
                if (!planes || planes->width != tile.at.width || planes->height != tile.at.height) return false;
                const Extent cut = intersection(tile.at, wanted);
                convertPart(*planes, 1, {cut.x - tile.at.x, cut.y - tile.at.y, cut.width, cut.height},
                            out.mutablePixel(cut.x - wanted.x, cut.y - wanted.y), out.floatsPerRow());
            }
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    });
    if (!whole) return std::nullopt;
    return out;
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

} // namespace

std::optional<Image> decodeStacked(const QString& path) { return decodeStackedPart(path, std::nullopt); }

std::optional<Image> decodeStacked(const QString& path, const Extent& part) { return decodeStackedPart(path, part); }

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

namespace {

struct HeifImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using HeifImage = std::unique_ptr<heif_image, HeifImageRelease>;

// An encoder-ready image of the encoded (output-space) pixels, 8 or 10 bits a channel; null on failure.
HeifImage heifImageOf(const Image& encoded, bool deep) {
    const int maxCode = deep ? 1023 : 255;
    const int width = encoded.width(), height = encoded.height();
    heif_image* raw = nullptr;
    if (heif_image_create(width, height, heif_colorspace_RGB,
                          deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &raw)
            .code != heif_error_Ok)
        return nullptr;
    HeifImage image(raw);
    if (heif_image_add_plane(raw, heif_channel_interleaved, width, height, deep ? 10 : 8).code != heif_error_Ok)
        return nullptr;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    if (!plane) return nullptr;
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
    return image;
}

} // namespace

bool write(const QString& path, Image input, const WriteOptions& options) {
    if (input.isEmpty() || input.channels() != 4) return false;
    prepare();
    const bool deep = options.bitDepth > 8;
    const QByteArray targetProfile = !options.icc.isEmpty() ? options.icc
                                     : options.displayP3     ? ColorProfile::displayP3Profile()
                                                             : QByteArray();
    Image encoded = ColorProfile::fromWorkingSpace(input, targetProfile);
    input = Image();
    const int width = encoded.width(), height = encoded.height();
    // The picture, or its bands top to bottom (only upright: the container turns each image on its own).
    const int orientation = options.orientation >= 1 && options.orientation <= 8 ? options.orientation : 1;
    const int bands = orientation == 1 ? std::clamp(options.bands, 1, std::max(1, height / 16)) : 1;
    const int columns = bands > 1 ? std::clamp(options.columns, 1, std::max(1, width / 64)) : 1;
    // Bands and columns start on the coder's blocks, as they lie in the whole picture: a tile starting
    // mid-block codes the picture's edges in other blocks and loses more of them.
    const int rowStep = height >= bands * 64 ? 64 : 16;
    const auto bandTop = [&](int i) { return i >= bands ? height : height * i / bands / rowStep * rowStep; };
    const auto columnLeft = [&](int j) { return j >= columns ? width : width * j / columns / 64 * 64; };
    std::vector<HeifImage> pictures;
    for (int i = 0; i < bands; ++i) {
        const int top = bandTop(i), bottom = bandTop(i + 1);
        // The first band stays whole: the primary image tells a reader the picture's width.
        const int across = i == 0 ? 1 : columns;
        for (int j = 0; j < across; ++j) {
            const int left = across == 1 ? 0 : columnLeft(j), right = across == 1 ? width : columnLeft(j + 1);
            pictures.push_back(bands == 1 ? heifImageOf(encoded, deep)
                                          : heifImageOf(imaging::crop(encoded, {left, top, right - left, bottom - top}),
                                                        deep));
            if (!pictures.back()) return false;
        }
    }
    std::vector<HeifImage> reduced; // the thumbnail, or its bands top to bottom
    if (options.thumbnail && !options.thumbnail->isEmpty() && options.thumbnail->channels() == 4) {
        const Image small = ColorProfile::fromWorkingSpace(*options.thumbnail, targetProfile);
        const int bands = std::clamp(options.thumbnailBands, 1, std::max(1, small.height() / 16));
        for (int i = 0; i < bands; ++i) {
            const int top = small.height() * i / bands, bottom = small.height() * (i + 1) / bands;
            reduced.push_back(bands == 1 ? heifImageOf(small, deep)
                                         : heifImageOf(imaging::crop(small, {0, top, small.width(), bottom - top}), deep));
            if (!reduced.back()) return false;
        }
    }
    encoded = Image();
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = options.displayP3 ? heif_color_primaries_SMPTE_EG_432_1 : heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    std::vector<heif_image*> all;
    for (const HeifImage& p : pictures) all.push_back(p.get());
    for (const HeifImage& r : reduced) all.push_back(r.get());
    for (heif_image* each : all) {
        if (!options.icc.isEmpty()) heif_image_set_raw_color_profile(each, "prof", options.icc.constData(), options.icc.size());
        else heif_image_set_nclx_color_profile(each, nclx);
    }

    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    bool ok = heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok;
    heif_image_handle* handle = nullptr;
    heif_encoding_options* encoding = heif_encoding_options_alloc();
    if (ok) {
        heif_encoder_set_lossy_quality(encoder, std::clamp(options.quality, 0, 100));
        // x265's default in libheif is "slow": some 100 s for a 24 MP frame.
        if (options.quick) heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        encoding->output_nclx_profile = options.icc.isEmpty() ? nclx : nullptr;
        // libheif leaves the colour box out by default; without it readers would take P3 for sRGB.
        encoding->macOS_compatibility_workaround_no_nclx_profile = 0;
        encoding->image_orientation = heif_orientation(orientation);
        // The first image encoded becomes the primary one.
        ok = heif_context_encode_image(context, pictures.front().get(), encoder, encoding, &handle).code == heif_error_Ok;
        for (std::size_t i = 1; ok && i < pictures.size(); ++i) {
            heif_image_handle* band = nullptr;
            ok = heif_context_encode_image(context, pictures[i].get(), encoder, encoding, &band).code == heif_error_Ok;
            if (band) heif_image_handle_release(band);
        }
    }
    if (ok && !reduced.empty()) {
        for (const HeifImage& each : reduced) {
            if (!ok) break;
            heif_image_handle* thumbnail = nullptr;
            ok = heif_context_encode_image(context, each.get(), encoder, encoding, &thumbnail).code == heif_error_Ok;
#if LIBHEIF_NUMERIC_VERSION < LIBHEIF_MAKE_VERSION(1, 16, 0)
            // libheif before 1.16 takes the two images the other way round: the picture would become the
            // thumbnail of its own thumbnail, which would be the primary image.
            if (ok) ok = heif_context_assign_thumbnail(context, thumbnail, handle).code == heif_error_Ok;
#else
            if (ok) ok = heif_context_assign_thumbnail(context, handle, thumbnail).code == heif_error_Ok;
#endif
            if (thumbnail) heif_image_handle_release(thumbnail);
        }
    } else if (ok && bands == 1 && options.thumbnailLongSide > 0 && options.thumbnailLongSide < std::max(width, height)) {
        heif_image_handle* thumbnail = nullptr;
        ok = heif_context_encode_thumbnail(context, pictures.front().get(), handle, encoder, encoding, options.thumbnailLongSide,
                                           &thumbnail).code == heif_error_Ok;
        if (thumbnail) heif_image_handle_release(thumbnail);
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
