#pragma once

#include "render/AIMaskKind.h"
#include "imageio/RawDecoder.h"
#include "imaging/Image.h"
#include "render/FileKind.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lumivale {

struct EditRecipe;
struct Detail;

// Width and height in pixels.
struct PixelSize {
    double width = 0;
    double height = 0;
    bool operator==(const PixelSize&) const = default;
};

// One opened original photo: its RAW decoder (RAW files) or decoded bitmap (JPEG, HEIC, HEIF, TIFF,
// PNG), as-shot white balance, image properties, small decode caches and the AI mask images found for
// it. Shared by reference; lives as long as its owners keep it; nothing is ever written to the file.
//
// One source may be used from several threads at once (preview, histogram, thumbnails, mask finding):
// the decoder and every cache have their own locks, none held while another thread's unrelated work
// needs it for long.
class PhotoSource {
public:
    // Opens a photo file; none when the file is not a supported kind or nothing can be decoded. A RAW
    // file the RAW decoder cannot read (unknown camera, truncated, black data) opens as a bitmap from
    // the largest preview the file carries (at most 4096 pixels on its long side; the one its thumbnails
    // show too), with rawUnsupported set; a bitmap under a RAW name opens as that bitmap.
    static std::shared_ptr<PhotoSource> open(const QString& path);

    const QString& url() const { return url_; }
    FileKind kind() const { return kind_; }
    // Full-size pixel dimensions, upright.
    PixelSize orientedSize() const { return orientedSize_; }
    double asShotTemperature() const { return asShotTemperature_; }
    double asShotTint() const { return asShotTint_; }
    bool rawUnsupported() const { return rawUnsupported_; }
    // Of those, a file of a camera the RAW decoder knows whose data can't be read (cut short, broken).
    bool rawDamaged() const { return rawDamaged_; }
    // Image properties of image 0 as readImageProperties gives them; empty when unreadable.
    const QVariantMap& properties() const { return properties_; }
    bool supportsLensCorrection() const { return supportsLensCorrection_; }
    bool supportsColorNoise() const { return supportsColorNoise_; }
    // The RAW decoder, reused for every decode; null for bitmaps.
    const RawDecoder* rawFilter() const { return rawFilter_.get(); }
    bool isRaw() const { return rawFilter_ != nullptr; }
    float defaultLumaNoise() const { return defaultLumaNoise_; }
    float defaultColorNoise() const { return defaultColorNoise_; }
    float defaultSharpness() const { return defaultSharpness_; }
    float defaultDetail() const { return defaultDetail_; }
    float defaultContrast() const { return defaultContrast_; }

    // The decoded image for a recipe at a fraction of full size (0.01..1; a scale that is not a number
    // counts as 1), upright, in the working space. For RAW files the recipe's white balance, exposure
    // (plus exposureOffset EV) and RAW noise and detail settings become decoder settings; bitmaps ignore
    // both (the adjustment chain applies them) and are decoded straight at the needed size, up to four
    // sizes kept. Repeated reduced-scale RAW decodes with settings among the six most recent are kept
    // too. None when nothing can be decoded. Any thread.
    std::optional<Image> image(const EditRecipe& recipe, double scale, double exposureOffset = 0) const;
    // The part of that image inside `part` (pixels at scale, origin at the image's top left), at its
    // place: the same values, a RAW decode computing only those. None when nothing can be decoded or
    // part misses the image.
    std::optional<Image> image(const EditRecipe& recipe, double scale, double exposureOffset, const Extent& part) const;

    // A plain decode: as-shot white balance, no decoder noise reduction or sharpening, default detail and
    // contrast, lens corrections on; for bitmaps image() of the default recipe. Leaves recentRawKeys as
    // it is. Any thread.
    std::optional<Image> baseImage(double scale, double exposure) const;
    // The part of it inside `part`, at its place, as image() gives a part.
    std::optional<Image> baseImage(double scale, double exposure, const Extent& part) const;

    // The factor on linear light between the RAW decode image() gives at `exposureOffset` EV more and the
    // one at none (the decoder holds exposure to its range). None for bitmaps and when the decoder's tone
    // curve is not at full strength, where RawColor::boostCurveTimes would not give that decode.
    std::optional<double> exposureOffsetGain(const EditRecipe& recipe, double exposureOffset) const;

    // The RAW decoder settings image() would use.
    RawSettings rawSettings(const EditRecipe& recipe, double scale, double exposureOffset) const;
    // One line of text naming a set of RAW decoder settings; equal settings give equal text.
    static QString decodeKey(const RawSettings& applied, const Detail& detail);

    // Decode caches, for the curious and for tests.
    QStringList recentRawKeys() const;
    std::vector<int> scaledBitmapSizes() const;

    // AI masks: the stored image of a kind, or none.
    std::optional<Image> aiMaskImage(AIMaskKind kind) const;
    std::map<AIMaskKind, Image> aiMasks() const;
    // The kinds the recipe's masks (sub-masks included, enabled or not) need and this source does not
    // hold yet, each once, in AIMaskKind order.
    std::vector<AIMaskKind> missingAIMaskKinds(const EditRecipe& recipe) const;
    // Finds every missing kind with the installed AIMaskDetector, one at a time on the calling thread,
    // and stores each (a kind whose detection fails stores the 16 x 16 black fallback, so it is not tried
    // again on this source). Never fails; any thread.
    void prepareAIMasks(const EditRecipe& recipe);
    // How many people the installed AIMaskDetector tells apart in the photo, found once and kept; none
    // when it cannot tell. Any thread; slow the first time.
    std::optional<int> peopleCount() const;

private:
    PhotoSource() = default;
    std::optional<Image> fullBitmap() const;
    std::optional<Image> bitmapImage(double scale) const;
    std::optional<Image> rawImage(const RawSettings& applied, const QString& key, bool remember) const;
    // The decoder settings of baseImage.
    RawSettings baseSettings(double scale, double exposure) const;
    // Notes key as the newest decode key; the decode kept for it, if any.
    std::optional<Image> noteRawKey(const QString& key, double scale) const;
    // Whether the file decodes straight at a reduced size (JPEG's DCT scaling); other formats are
    // decoded whole once and reduced from that.
    bool scaledDecoding_ = false;

    QString url_;
    FileKind kind_ = FileKind::bitmap;
    PixelSize orientedSize_;
    double asShotTemperature_ = 6500;
    double asShotTint_ = 0;
    bool rawUnsupported_ = false;
    bool rawDamaged_ = false;
    QVariantMap properties_;
    bool supportsLensCorrection_ = false;
    bool supportsColorNoise_ = false;
    std::shared_ptr<RawDecoder> rawFilter_;
    float defaultLumaNoise_ = 0, defaultColorNoise_ = 0;
    float defaultSharpness_ = 0, defaultDetail_ = 0, defaultContrast_ = 0;

    // Bitmaps: the full-size image, decoded on first need (or at opening when it came from a preview).
    mutable std::mutex fullLock_;
    mutable std::optional<Image> fullBitmap_;
    mutable bool fullTried_ = false;

    // Bitmaps: decodes keyed by their long side; RAW: recent decode keys and the decodes kept for them.
    struct KeptDecode {
        QString key;
        std::uint64_t generation;
        Image image;
    };
    mutable std::mutex cacheLock_;
    mutable std::map<int, Image> scaledBitmaps_;
    mutable QStringList recentRawKeys_;
    mutable std::list<KeptDecode> keptDecodes_;

    mutable std::mutex peopleLock_; // held while the people are counted, so they are counted once
    mutable std::optional<std::optional<int>> peopleCount_;
    mutable std::mutex maskLock_;
    std::map<AIMaskKind, Image> aiMasks_;
};

} // namespace lumivale
