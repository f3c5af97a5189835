/*
 * Turns the stored export settings into named presets and back. A save or delete loads the whole
 * map from the settings store, changes it and writes it back whole, so nothing is cached between
 * calls. A preset is a set of optional values: currentPreset fills them through the getters, and
 * applyPreset hands those present to the setters. Absent values leave their settings alone, the
 * resize mode being the exception.
 */
#include "sheets/ExportSheet.h"

#include "export/ExportNaming.h"
#include "model/Settings.h"

namespace lumivale {

SavedExports ExportSheet::loadPresets() const { return SavedExportJSON::load(presetsJSON().toUtf8()); }

void ExportSheet::storePresets(const SavedExports& presets) {
    const std::optional<QByteArray> json = SavedExportJSON::encode(presets);
    // A failed encode leaves the stored text as it was.
    if (!json) return;
    // Presets this version could not read stay recoverable instead of being written over.
    const QByteArray current = presetsJSON().toUtf8();
    if (services_.settings->contains(Keys::presets) && !SavedExportJSON::decode(current))
        write(Keys::unreadablePresets, QString::fromUtf8(current));
    write(Keys::presets, QString::fromUtf8(*json));
}

SavedExport ExportSheet::currentPreset() const {
    SavedExport preset;
    preset.format = ExportFormats::rawValue(format());
    preset.quality = quality();
    preset.resize = resize();
    preset.longEdge = longEdge();
    preset.wideColor = wideColor();
    preset.metadata = ExportMetadatas::rawValue(metadata());
    preset.sharpening = OutputSharpenings::rawValue(sharpening());
    preset.watermark = watermark();
    preset.watermarkPlace = WatermarkPlaces::rawValue(watermarkPlace());
    preset.watermarkOpacity = watermarkOpacity();
    preset.resizeMode = ResizeModes::rawValue(resizeMode());
    preset.shortEdge = shortEdge();
    preset.fitWidth = fitWidth();
    preset.fitHeight = fitHeight();
    preset.megapixels = megapixels();
    preset.percent = percent();
    preset.resolution = resolution();
    // Naming is saved as the pattern alone; suffix and rename stay unset, so applyPreset takes its
    // first naming branch for presets made here.
    preset.namePattern = namePattern();
    return preset;
}

void ExportSheet::applyPreset(const SavedExport& preset) {
    if (preset.format)
        if (const auto f = ExportFormats::fromRaw(*preset.format)) setFormat(*f);
    if (preset.quality) setQuality(*preset.quality);
    if (preset.resize) setResize(*preset.resize);
    // A preset that sets resizing without a known mode falls back to the long edge. Without this,
    // one holding only longEdge 2048, applied while the mode is percent, would go on resizing by
    // percent.
    if (preset.resize || preset.longEdge) {
        if (preset.longEdge) setLongEdge(*preset.longEdge);
        const std::optional<ResizeMode> mode = preset.resizeMode ? ResizeModes::fromRaw(*preset.resizeMode) : std::nullopt;
        setResizeMode(mode.value_or(ResizeMode::longEdge));
    }
    if (preset.shortEdge) setShortEdge(*preset.shortEdge);
    if (preset.fitWidth) setFitWidth(*preset.fitWidth);
    if (preset.fitHeight) setFitHeight(*preset.fitHeight);
    if (preset.megapixels) setMegapixels(*preset.megapixels);
    if (preset.percent) setPercent(*preset.percent);
    if (preset.resolution) setResolution(*preset.resolution);
    if (preset.wideColor) setWideColor(*preset.wideColor);
    bool namingChanged = false;
    // The pattern wins; suffix and rename count only when it is absent, and a missing one of the
    // two is read as empty.
    if (preset.namePattern) {
        setNamePattern(*preset.namePattern);
        namingChanged = true;
    } else if (preset.suffix || preset.rename) {
        setNamePattern(ExportNaming::legacyPattern(preset.rename.value_or(QString()), preset.suffix.value_or(QString())));
        namingChanged = true;
    }
    // Dropping the flag lets namingChoice match the new pattern against the naming presets again;
    // otherwise it would go on showing custom.
    if (namingChanged && customNaming_) {
        customNaming_ = false;
        Q_EMIT stateChanged();
    }
    if (preset.metadata)
        if (const auto m = ExportMetadatas::fromRaw(*preset.metadata)) setMetadata(*m);
    if (preset.sharpening)
        if (const auto s = OutputSharpenings::fromRaw(*preset.sharpening)) setSharpening(*s);
    if (preset.watermark) setWatermark(*preset.watermark);
    if (preset.watermarkPlace)
        if (const auto p = WatermarkPlaces::fromRaw(*preset.watermarkPlace)) setWatermarkPlace(*p);
    if (preset.watermarkOpacity) setWatermarkOpacity(*preset.watermarkOpacity);
}

void ExportSheet::beginSavingPreset() {
    setPresetName(QString());
    setNamingPreset(true);
}

void ExportSheet::saveCurrentAsPreset() {
    // The prompt closes even when the name is blank. A name already in use has its preset
    // replaced.
    setNamingPreset(false);
    const QString name = trimmedSpacesAndTabs(presetName_);
    if (name.isEmpty()) return;
    SavedExports presets = loadPresets();
    presets[name] = currentPreset();
    storePresets(presets);
}

void ExportSheet::deletePreset(const QString& name) {
    SavedExports presets = loadPresets();
    presets.erase(name);
    storePresets(presets);
}

} // namespace lumivale
