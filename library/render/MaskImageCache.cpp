/*
 * Keeps finished mask images in memory and hands them out again when the same request comes back.
 * combineMasksCached writes the fingerprint of the base, its extent and a description of the mask
 * tree into one byte string, then searches a list for an equal key. On a miss it has combineMasks
 * build the image and stores the result at the front, dropping entries from the back until the
 * budget holds. The keys are compared in full, so the photo's pixels are the one part that rests
 * on a hash.
 */
#include "render/MaskImageCache.h"

#include "render/AIMaskKind.h"
#include "imaging/Parallel.h"
#include "render/MaskImages.h"
#include "render/PhotoSource.h"

#include <QByteArray>

#include <cstring>
#include <list>
#include <mutex>
#include <vector>

namespace lumivale::Renderer {

namespace {

constexpr std::size_t cacheBudget = std::size_t(256) << 20;

// Each step can be undone (a shifted xor, a multiplication by an odd number), so different inputs
// give different outputs. 0 stays 0, which is why callers blend in other values.
inline std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Four independent lanes per row band keep the multiplications from waiting on each other.
std::uint64_t hashWords(const unsigned char* bytes, std::size_t size) {
    std::uint64_t lane[4] = {0x9e3779b97f4a7c15ULL, 0xbf58476d1ce4e5b9ULL, 0x94d049bb133111ebULL, 0x2545f4914f6cdd1dULL};
    std::size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, bytes + i + 8 * k, 8);
            lane[k] = (lane[k] ^ w) * 0x100000001b3ULL;
            lane[k] ^= lane[k] >> 29;
        }
    // Starts from the size, so inputs that differ only in length differ here too. Of 44 bytes, 32
    // go through the lanes, 8 through the word loop and 4 one at a time.
    std::uint64_t tail = size;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        tail = mix(tail ^ w);
    }
    for (; i < size; ++i) tail = mix(tail ^ bytes[i]);
    return mix(lane[0] ^ mix(lane[1] ^ mix(lane[2] ^ mix(lane[3] ^ tail))));
}

class KeyWriter {
public:
    void bytes(const void* data, std::size_t size) { key.append(static_cast<const char*>(data), qsizetype(size)); }
    template <class T>
    void value(T v) {
        // Copies the raw bytes of v, so T must be a plain value without padding; stray padding
        // bytes would make equal masks miss.
        bytes(&v, sizeof v);
    }
    void text(const QString& s) {
        // The length goes first so that neighbouring fields cannot run together: "ab" then "c" and
        // "a" then "bc" give different keys.
        value(qsizetype(s.size()));
        bytes(s.constData(), sizeof(QChar) * std::size_t(s.size()));
    }
    void doubles(const std::vector<double>& v) {
        value(v.size());
        bytes(v.data(), sizeof(double) * v.size());
    }
    QByteArray key;
};

// Everything of a mask and its sub-masks that shapes its image; the AI images it reads are named by
// their pixels' address, and kept alive by the cache entry so that address stays theirs.
void describe(KeyWriter& w, const Mask& m, const PhotoSource* source, std::vector<Image>& held) {
    w.text(m.kind);
    w.value(m.invert);
    w.value(m.refine);
    w.value(m.autoEdge);
    w.value(m.person);
    for (double v : {m.feather, m.amount, m.x0, m.y0, m.x1, m.y1, m.colorRange, m.lumaMin, m.lumaMax}) w.value(v);
    w.doubles(m.sample);
    w.value(m.strokes.size());
    for (const BrushStroke& s : m.strokes) {
        w.doubles(s.points);
        w.value(s.size);
        w.value(s.erase);
        w.value(s.flow);
    }
    if (const auto kind = aiKind(m); kind && source) {
        const std::optional<Image> image = source->aiMaskImage(*kind);
        w.value(image ? static_cast<const void*>(image->data()) : nullptr);
        if (image) {
            w.value(image->extent());
            held.push_back(*image);
        }
    }
    for (const std::vector<Mask>* list : {&m.plus, &m.minus, &m.intersect}) {
        w.value(list->size());
        for (const Mask& sub : *list) describe(w, sub, source, held);
    }
}

struct Entry {
    QByteArray key;
    Image image;
    std::vector<Image> held;
    // Added to Cache::bytes on storing and subtracted on eviction, so it must give the same number
    // both times.
    std::size_t bytes() const { return image.floatCount() * sizeof(float); }
};

struct Cache {
    std::mutex lock;
    std::list<Entry> entries;  // most recently used first
    std::size_t bytes = 0;
};

Cache& cache() {
    static Cache* c = new Cache;  // lives for the process
    return *c;
}

} // namespace

std::uint64_t imageFingerprint(const Image& image) {
    std::uint64_t h = mix(std::uint64_t(image.channels()) ^ mix(std::uint64_t(std::int64_t(image.extent().x)))) ^
                      mix(std::uint64_t(std::int64_t(image.extent().y)) * 31 + std::uint64_t(image.width()) * 7 +
                          std::uint64_t(image.height()));
    if (image.isEmpty()) return h;
    const int bands = (image.height() + imaging::bandRows - 1) / imaging::bandRows;
    std::vector<std::uint64_t> perBand(static_cast<std::size_t>(bands));
    const std::size_t rowBytes = image.floatsPerRow() * sizeof(float);
    imaging::parallelRows(image.height(), [&](int y0, int y1) {
        // Relies on bands starting at multiples of bandRows, which gives each its own slot and
        // needs no lock, and on the rows of a band lying one after another in memory.
        perBand[std::size_t(y0 / imaging::bandRows)] =
            hashWords(reinterpret_cast<const unsigned char*>(image.row(y0)), rowBytes * std::size_t(y1 - y0));
    });
    // Folded in from top to bottom after all bands are done, so thread timing has no influence and
    // swapped bands change the result.
    for (std::uint64_t b : perBand) h = mix(h ^ b) + 0x9e3779b97f4a7c15ULL;
    return h;
}

std::optional<Image> combineMasksCached(const Mask& mask, MaskBase& base) {
    KeyWriter w;
    w.value(base.fingerprint());
    w.value(base.extent());
    std::vector<Image> held;
    describe(w, mask, base.source(), held);

    Cache& c = cache();
    {
        const std::lock_guard<std::mutex> hold(c.lock);
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
            if (it->key != w.key) continue;
            // Moves the entry to the front without copying it; the list order is what eviction
            // goes by.
            c.entries.splice(c.entries.begin(), c.entries, it);
            return c.entries.front().image;
        }
    }
    std::optional<Image> image = combineMasks(mask, base);
    // A mask that yields nothing is not stored and is worked out again next time. Images above 128
    // MB are returned without storing, as one of them would push out most others: 8000 x 4000
    // one-channel floats take 128,000,000 bytes and still fit under the 134,217,728 allowed.
    if (!image || image->floatCount() * sizeof(float) > cacheBudget / 2) return image;

    const std::lock_guard<std::mutex> hold(c.lock);
    // The lock was released during the build, so another thread may have stored the same key
    // meanwhile. Both entries then exist, the look-up meets the front one first, and the other
    // ages out.
    c.entries.push_front(Entry{std::move(w.key), *image, std::move(held)});
    c.bytes += c.entries.front().bytes();
    while (c.bytes > cacheBudget && c.entries.size() > 1) {
        c.bytes -= c.entries.back().bytes();
        c.entries.pop_back();
    }
    return image;
}

} // namespace lumivale::Renderer
