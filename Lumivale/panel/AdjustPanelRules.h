#pragma once

#include "model/RecipeKeyPath.h"
#include "recipe/EditRecipe.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>

namespace lumivale {

class PhotoSource;
struct Histogram;
struct HistogramBins;

// What the develop sections know of the shown photo's opened source.
struct SourceFacts {
    bool isRaw = false;
    bool supportsColorNoise = false;
    bool supportsLensCorrection = false;
    double asShotTemperature = 6500;
    double asShotTint = 0;
    QVariantMap properties;

    static SourceFacts of(const PhotoSource& source);
};

// The rules of the edit panel's develop sections, as pure functions of a recipe and the loaded source:
// which section is changed, what its eye and its reset take away, which rows show, the camera summary and
// the white-balance conversions. The widgets only show what these give.
struct AdjustPanelRules {
    enum class Section { light, curve, whiteBalance, color, colorMixer, pointColor, colorGrading, denoise, detail, effects };
    static const QList<Section>& sections();
    static QString title(Section section);
    // "panel." followed by the title: the section's open state among the settings.
    static QString openKey(Section section);

    static bool changed(Section section, const EditRecipe& recipe);
    // The section's part taken away (the eye) and put back to its default (the reset).
    static void peek(Section section, EditRecipe& recipe);
    static EditRecipe reset(Section section, const EditRecipe& recipe);

    // The curve channel picker and the colour mixer's mode.
    enum class CurveChannel { rgb, red, green, blue };
    enum class MixerMode { hue, saturation, luminance };
    static QString label(CurveChannel channel);
    static QString label(MixerMode mode);
    static std::optional<CurveChannel> curveChannel(const QString& label);
    static std::optional<MixerMode> mixerMode(const QString& label);
    static QColor channelColour(CurveChannel channel);
    static std::vector<CurvePoint>& curvePoints(EditRecipe& recipe, CurveChannel channel);
    static const std::vector<CurvePoint>& curvePoints(const EditRecipe& recipe, CurveChannel channel);
    // The eight dot colours of the mixer rows, in band order.
    static const QList<QColor>& mixerSwatches();
    // The mixer value of one band in one mode; a list shorter than eight reads 0 there, and is padded with
    // zeros before a write.
    static RecipeKeyPath mixerPath(MixerMode mode, int band);

    // One slider row of a section: what it edits and how it shows.
    struct Row {
        QString title;
        RecipeKeyPath path;
        double lo = 0, hi = 100;
        int decimals = 0;
        std::optional<double> resetTo;
        bool indented = false;
        QString key; // the field's name, unique within the section
    };
    static QList<Row> lightRows();
    static QList<Row> curveRegionRows();
    static QList<Row> whiteBalanceRows();
    static QList<Row> colorRows(const EditRecipe& recipe); // none while black and white
    static QList<Row> gradingRows();
    // The rows shown for this recipe and source (none when the source has not loaded).
    static QList<Row> denoiseRows(const EditRecipe& recipe, const std::optional<SourceFacts>& source);
    static QList<Row> detailRows(const EditRecipe& recipe);
    static QList<Row> effectsRows(const EditRecipe& recipe);
    static bool showsCoarseGrain(const EditRecipe& recipe);
    static bool showsLensCorrection(const std::optional<SourceFacts>& source);

    // The camera line: "ISO 400    35mm    f/2.8    1/250" from the "{Exif}" properties; none without any part.
    static std::optional<QString> cameraSummary(const std::optional<SourceFacts>& source);

    // White balance presets: name, Kelvin, tint.
    struct WhiteBalancePreset {
        QString name;
        double kelvin;
        double tint;
    };
    static const QList<WhiteBalancePreset>& whiteBalancePresets();
    static QString presetTitle(const WhiteBalancePreset& preset);
    // The temperature and tint sliders that give the preset's Kelvin and tint, held to −100...100.
    static std::pair<double, double> presetSliders(double asShotTemperature, double asShotTint, double kelvin, double tint);
    // The header's "5500 K" (" · as shot" at 0 and 0), for a RAW source only.
    static std::optional<QString> temperatureReadout(const WhiteBalance& balance, const std::optional<SourceFacts>& source);

    // The Denoise Auto note of a measurement: none for a level above 0.
    static std::optional<QString> denoiseNote(std::optional<double> level, bool samePhoto);

    // A point colour's field by entry id: the fallback when no entry has the id; a write to a missing id
    // changes nothing and says so.
    enum class PointField { hue, saturation, luminance, range };
    static double pointColorValue(const EditRecipe& recipe, const QString& id, PointField field, double fallback);
    static bool setPointColorValue(EditRecipe& recipe, const QString& id, PointField field, double value);
    static constexpr qsizetype maxPointColors = 8;

    // The histogram view's bins of a measured histogram.
    static HistogramBins bins(const Histogram& histogram);
};

} // namespace lumivale
