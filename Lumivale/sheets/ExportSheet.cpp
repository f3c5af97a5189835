/*
 * Holds the options and texts behind the export form. The options live in the Settings store, not
 * in members: a getter reads the stored value and falls back to a default, a setter writes it, and
 * the store's valueChanged signal is passed on as settingsChanged. The preset naming fields are
 * members instead and report through stateChanged. Titles, captions and visibility are worked out
 * from the getters on each call, so there is no copy to keep in step with the store.
 */
#include "sheets/ExportSheet.h"

#include "export/Exporter.h"
#include "model/Settings.h"

#include <QFileInfo>
#include <cmath>

namespace lumivale {

namespace {

// Falls back both when nothing is stored and when the text is one fromRaw doesn't know. A stored
// destination of "desk", for example, reads as Destination::ask.
template <class T>
T enumSetting(const QVariant& value, std::optional<T> (*fromRaw)(const QString&), T fallback) {
    if (!value.isValid()) return fallback;
    return fromRaw(value.toString()).value_or(fallback);
}

} // namespace

// The list is built on the first call and lives as long as the program, so the reference stays
// valid.
const std::vector<ExportSheet::Destination>& ExportSheet::destinations() {
    static const std::vector<Destination> all{Destination::ask, Destination::beside};
    return all;
}

// The stored form is a text, so reordering the enum doesn't change what a stored choice means. The
// texts must match those in destinationFromRaw: if one is altered here alone, that choice reads
// back as the fallback.
QString ExportSheet::rawValue(Destination destination) {
    return destination == Destination::beside ? QStringLiteral("beside") : QStringLiteral("ask");
}

// The match is exact, including case: "Beside" gives none.
std::optional<ExportSheet::Destination> ExportSheet::destinationFromRaw(const QString& raw) {
    if (raw == QLatin1String("ask")) return Destination::ask;
    if (raw == QLatin1String("beside")) return Destination::beside;
    return std::nullopt;
}

QString ExportSheet::label(Destination destination) {
    return destination == Destination::beside ? QStringLiteral("A folder beside the originals")
                                              : QStringLiteral("A folder I choose");
}

ExportSheet::ExportSheet(QList<Photo> photos, QHash<QString, EditRecipe> recipes, Services services, QObject* parent)
    : QObject(parent), photos_(std::move(photos)), recipes_(std::move(recipes)), services_(std::move(services)) {
    // Settings are required, as the connection below and each getter use the pointer unchecked. A
    // missing runner factory, in contrast, is filled in with the batch one.
    Q_ASSERT(services_.settings);
    if (!services_.runners) services_.runners = ExportRunner::batch();
    // The store holds other settings too, and the prefix keeps their changes from waking the form.
    // An option stored under a key without this prefix would change with no signal from here.
    connect(services_.settings, &Settings::valueChanged, this, [this](const QString& key) {
        if (key.startsWith(QLatin1String("export"))) Q_EMIT settingsChanged();
    });
}

// The runner is told to stop before it is let go, so that only the photos already under way are
// left to finish. There is none if no export was started.
ExportSheet::~ExportSheet() {
    stopRequested_ = true;
    if (runner_) runner_->stop();
    releaseRunner();
}

// ---- Stored settings ----------------------------------------------------------------------------------------

QVariant ExportSheet::stored(const QString& key) const { return services_.settings->value(key); }

// A missing value and a text that is no number both give the fallback. A number is returned as
// stored, with no range applied, so 0 and negative values come through.
int ExportSheet::intSetting(const QString& key, int fallback) const {
    bool ok = false;
    const int value = stored(key).toInt(&ok);
    return ok ? value : fallback;
}

double ExportSheet::doubleSetting(const QString& key, double fallback) const {
    bool ok = false;
    const double value = stored(key).toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

bool ExportSheet::boolSetting(const QString& key, bool fallback) const {
    return services_.settings->boolValue(key).value_or(fallback);
}

// Only a missing value gives the fallback; a stored empty text stays empty. An emptied subfolder
// therefore reads as "" and does not turn back into "Edited".
QString ExportSheet::textSetting(const QString& key, const QString& fallback) const {
    const QVariant value = stored(key);
    return value.isValid() ? value.toString() : fallback;
}

void ExportSheet::write(const QString& key, const QVariant& value) { services_.settings->setValue(key, value); }

ExportFormat ExportSheet::format() const {
    return enumSetting(stored(Keys::format), &ExportFormats::fromRaw, ExportFormat::jpeg);
}
void ExportSheet::setFormat(ExportFormat format) { write(Keys::format, ExportFormats::rawValue(format)); }
double ExportSheet::quality() const { return doubleSetting(Keys::quality, 90); }
void ExportSheet::setQuality(double percent) { write(Keys::quality, percent); }
bool ExportSheet::resize() const { return boolSetting(Keys::resize, false); }
void ExportSheet::setResize(bool on) { write(Keys::resize, on); }
int ExportSheet::longEdge() const { return intSetting(Keys::longEdge, 2048); }
void ExportSheet::setLongEdge(int pixels) { write(Keys::longEdge, pixels); }
// The long edge, short edge, fit size, megapixels and percent are each stored under their own key,
// so changing the mode keeps the numbers of the others.
ResizeMode ExportSheet::resizeMode() const {
    return enumSetting(stored(Keys::resizeMode), &ResizeModes::fromRaw, ResizeMode::longEdge);
}
void ExportSheet::setResizeMode(ResizeMode mode) { write(Keys::resizeMode, ResizeModes::rawValue(mode)); }
int ExportSheet::shortEdge() const { return intSetting(Keys::shortEdge, 1080); }
void ExportSheet::setShortEdge(int pixels) { write(Keys::shortEdge, pixels); }
int ExportSheet::fitWidth() const { return intSetting(Keys::fitWidth, 1920); }
void ExportSheet::setFitWidth(int pixels) { write(Keys::fitWidth, pixels); }
int ExportSheet::fitHeight() const { return intSetting(Keys::fitHeight, 1080); }
void ExportSheet::setFitHeight(int pixels) { write(Keys::fitHeight, pixels); }
double ExportSheet::megapixels() const { return doubleSetting(Keys::megapixels, 12); }
void ExportSheet::setMegapixels(double value) { write(Keys::megapixels, value); }
double ExportSheet::percent() const { return doubleSetting(Keys::percent, 50); }
void ExportSheet::setPercent(double value) { write(Keys::percent, value); }
// 0 is the value for no resolution, as resolutionHint tells the user.
int ExportSheet::resolution() const { return intSetting(Keys::resolution, 0); }
void ExportSheet::setResolution(int ppi) { write(Keys::resolution, ppi); }
bool ExportSheet::wideColor() const { return boolSetting(Keys::wideColor, false); }
void ExportSheet::setWideColor(bool on) { write(Keys::wideColor, on); }
QString ExportSheet::namePattern() const { return textSetting(Keys::namePattern, ExportNaming::defaultPattern); }
void ExportSheet::setNamePattern(const QString& pattern) { write(Keys::namePattern, pattern); }
QString ExportSheet::suffix() const { return textSetting(Keys::suffix, QStringLiteral("-edit")); }
QString ExportSheet::rename() const { return textSetting(Keys::rename, QString()); }
void ExportSheet::setRename(const QString& prefix) { write(Keys::rename, prefix); }
ExportMetadata ExportSheet::metadata() const {
    return enumSetting(stored(Keys::metadata), &ExportMetadatas::fromRaw, ExportMetadata::all);
}
void ExportSheet::setMetadata(ExportMetadata metadata) { write(Keys::metadata, ExportMetadatas::rawValue(metadata)); }
OutputSharpening ExportSheet::sharpening() const {
    return enumSetting(stored(Keys::sharpening), &OutputSharpenings::fromRaw, OutputSharpening::off);
}
void ExportSheet::setSharpening(OutputSharpening sharpening) {
    write(Keys::sharpening, OutputSharpenings::rawValue(sharpening));
}
QString ExportSheet::watermark() const { return textSetting(Keys::watermark, QString()); }
void ExportSheet::setWatermark(const QString& text) { write(Keys::watermark, text); }
WatermarkPlace ExportSheet::watermarkPlace() const {
    return enumSetting(stored(Keys::watermarkPlace), &WatermarkPlaces::fromRaw, WatermarkPlace::bottomRight);
}
void ExportSheet::setWatermarkPlace(WatermarkPlace place) { write(Keys::watermarkPlace, WatermarkPlaces::rawValue(place)); }
double ExportSheet::watermarkOpacity() const { return doubleSetting(Keys::watermarkOpacity, 70); }
void ExportSheet::setWatermarkOpacity(double percent) { write(Keys::watermarkOpacity, percent); }
QString ExportSheet::watermarkImage() const { return textSetting(Keys::watermarkImage, QString()); }
void ExportSheet::setWatermarkImage(const QString& path) { write(Keys::watermarkImage, path); }
ExportSheet::Destination ExportSheet::destination() const {
    return enumSetting(stored(Keys::destination), &ExportSheet::destinationFromRaw, Destination::ask);
}
void ExportSheet::setDestination(Destination destination) { write(Keys::destination, rawValue(destination)); }
QString ExportSheet::subfolder() const { return textSetting(Keys::subfolder, QStringLiteral("Edited")); }
void ExportSheet::setSubfolder(const QString& name) { write(Keys::subfolder, name); }
QString ExportSheet::lastFolder() const { return textSetting(Keys::lastFolder, QString()); }
void ExportSheet::setLastFolder(const QString& path) { write(Keys::lastFolder, path); }
// The default is an empty JSON object, so there is valid JSON to parse before a preset has been
// saved.
QString ExportSheet::presetsJSON() const { return textSetting(Keys::presets, QStringLiteral("{}")); }

// ---- View state ------------------------------------------------------------------------------------------------

void ExportSheet::setNamingPreset(bool shown) {
    // Without this check, a field that writes its own value back while handling stateChanged would
    // set off another round of signals.
    if (namingPreset_ == shown) return;
    namingPreset_ = shown;
    Q_EMIT stateChanged();
}

void ExportSheet::setPresetName(const QString& name) {
    if (presetName_ == name) return;
    presetName_ = name;
    Q_EMIT stateChanged();
}

// ---- Form -------------------------------------------------------------------------------------------------------

QString ExportSheet::title() const {
    if (single()) return QStringLiteral("Export");
    return QStringLiteral("Export %1 photos").arg(photos_.size());
}

QString ExportSheet::summary() const {
    if (!single()) return QStringLiteral("Each keeps its own edits and crop.");
    const Photo& photo = photos_.first();
    // A photo with no entry in recipes_ counts as unedited and gets a default recipe.
    const EditRecipe recipe = recipes_.value(photo.id, EditRecipe());
    const qint64 clamp = std::numeric_limits<int>::max();
    // The pixel counts are limited before they are narrowed to int, where a larger value would
    // change: -1 becomes 0 and 3000000000 becomes 2147483647.
    const QSizeF size = Exporter::outputSize(int(std::clamp<qint64>(photo.pixelWidth, 0, clamp)),
                                             int(std::clamp<qint64>(photo.pixelHeight, 0, clamp)), recipe,
                                             settingsFromStore());
    // With no size known, the name stands alone instead of being followed by "0 × 0 pixels".
    if (size.width() == 0 && size.height() == 0) return photo.fileName;
    // The cast drops the fraction: a height of 1365.33 is shown as 1365.
    return photo.fileName + QStringLiteral("  \u00b7  ") + QString::number(qint64(size.width())) +
           QStringLiteral(" \u00d7 ") + QString::number(qint64(size.height())) + QStringLiteral(" pixels");
}

bool ExportSheet::showsQuality() const { return ExportFormats::hasQuality(format()); }

QString ExportSheet::qualityText() const {
    const double q = quality();
    // Converting a double beyond the range of qint64 is undefined, and the stored quality has no
    // limit. The bound lies just under that range's end of about 9.22e18; anything past it shows
    // as 0. Fractions are cut, not rounded: 89.7 shows as 89.
    return QString::number(std::abs(q) < 9.0e18 ? qint64(q) : 0);
}

QString ExportSheet::resolutionHint() const {
    return resolution() < 1 ? QStringLiteral("pixels per inch (0 leaves it unset)") : QStringLiteral("pixels per inch");
}

// A chosen logo only disables the text field. The stored text is kept and can be edited again once
// the logo is removed.
bool ExportSheet::watermarkFieldEnabled() const { return watermarkImage().isEmpty(); }

QString ExportSheet::logoName() const {
    const QString path = watermarkImage();
    return path.isEmpty() ? QStringLiteral("None") : QFileInfo(path).fileName();
}

bool ExportSheet::hasLogo() const { return !watermarkImage().isEmpty(); }

bool ExportSheet::showsWatermarkPlacement() const {
    // A text of nothing but spaces and tabs counts as no watermark, so placement stays hidden
    // unless a logo is chosen.
    return !trimmedSpacesAndTabs(watermark()).isEmpty() || hasLogo();
}

namespace {

// The lead-in and the first five names, with "…" when there are more.
QString nameLine(const QString& lead, const QStringList& names) {
    // No names give no line at all, so the lead-in never stands alone.
    if (names.isEmpty()) return {};
    QString line = lead + names.mid(0, 5).join(QStringLiteral(", "));
    // Exactly five names fit without the mark; a sixth adds it and is not named itself.
    if (names.size() > 5) line += QStringLiteral("\u2026");
    return line;
}

} // namespace

// Unlike savedPictureLine, this doesn't wait for finished_, so failures can show while the export
// still runs.
QString ExportSheet::failureLine() const { return nameLine(QStringLiteral("Couldn't export: "), failures_); }

QString ExportSheet::savedPictureLine() const {
    if (!finished_) return {};
    return nameLine(QStringLiteral("From the picture saved inside the file: "), savedPictureNames_.values());
}

// Without panels this does nothing, and a cancelled panel leaves the current logo as it was. What
// is stored is the path, not the image.
void ExportSheet::chooseLogo() {
    if (!services_.panels) return;
    ExportPanels::FilePanel panel;
    panel.title = QStringLiteral("Choose your logo. A PNG with a clear background works best.");
    panel.nameFilters = {QStringLiteral("PNG image (*.png)"), QStringLiteral("TIFF image (*.tif *.tiff)"),
                         QStringLiteral("JPEG image (*.jpg *.jpeg)"), QStringLiteral("HEIC image (*.heic *.heif)")};
    const std::optional<QString> path = services_.panels->chooseFile(panel);
    if (path && !path->isEmpty()) setWatermarkImage(*path);
}

// An empty path is the stored form of having no logo; hasLogo, logoName and watermarkFieldEnabled
// test for it.
void ExportSheet::removeLogo() { setWatermarkImage(QString()); }

// Narrower than QString::trimmed, which also removes line breaks and other white space.
QString ExportSheet::trimmedSpacesAndTabs(const QString& text) {
    qsizetype start = 0, end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t')) ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    // For " a\t" start is 1 and end is 2, which leaves "a". If the text is all blanks, start
    // reaches the end, the second loop doesn't run and the length is 0.
    return text.mid(start, end - start);
}

} // namespace lumivale
