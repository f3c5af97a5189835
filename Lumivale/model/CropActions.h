#pragma once

#include "model/TypedValue.h"
#include "recipe/Geometry.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace lumivale {

class AppModel;
class EditSession;

// The crop panel without widgets: the aspects and shape keys it shows and every change it makes to the
// focused photo's geometry, each one undo step (sliders take theirs in beginEdit). Whatever depends on the
// photo's shape waits for the shown photo's original: until it is open those controls are off and their
// actions do nothing. Level and Upright measure on the session's workers; their answer is put in only
// while the same photo is shown with the geometry it was measured on. UI thread only.
class CropActions : public QObject {
    Q_OBJECT
public:
    // The remembered typed shapes, newest first.
    static constexpr int customLimit = 4;
    static constexpr double portraitBelow = 0.999;

    CropActions(AppModel& model, EditSession& session, QObject* parent = nullptr);
    ~CropActions() override;

    // ---- What the panel shows ------------------------------------------------------------------------------
    // The shown photo's original is open: the shape, the turn button, Set, the refitting sliders, Level and
    // Upright work only then.
    bool sourceOpen() const;
    // Width over height of the photo after its quarter turns; 1.5 without an original.
    double photoAspect() const;
    // Width over height of the frame the geometry makes before cropping; photoAspect without one.
    double frameAspect() const;
    // "original", "free" for any key that is not two positive numbers, or the width:height key.
    QString currentKey() const;
    // The crop's pixel ratio: the key's, or for a free crop the rectangle's own.
    double shapeRatio() const;
    bool portrait() const;
    // The preset keys, turned upright when the crop is portrait.
    QStringList presetsShown() const;
    // The remembered keys and the current one, oriented like the crop, without presets and repeats.
    QStringList customKeysShown() const;
    bool canReset() const;
    // Level or Upright is measuring.
    bool measuring() const { return measuring_; }
    bool canMeasure() const { return sourceOpen() && !measuring_; }
    bool customRatioOpen() const { return customRatioOpen_; }
    void setCustomRatioOpen(bool open);

    // ---- Actions --------------------------------------------------------------------------------------------
    // A slider's start: one undo step for the focused photo.
    void beginEdit();
    // A Shape menu row: "custom…" opens the ratio row, any other key is applied.
    void chooseAspect(const QString& key);
    // Sets the key and centres the largest crop of its shape in the frame.
    void applyAspect(const QString& key, double frameAspect, double photoAspect);
    // A typed shape: closes the row, remembers the key and applies it.
    void addCustomRatio(const QString& key);
    void noteRatioTyping(bool focused);
    void turnCropOnSide();
    // Stretch, Scale and the offsets: stored with the crop refitted to the changed frame (no undo step).
    double geometryValue(double Geometry::*field) const;
    void setGeometryValue(double Geometry::*field, double value);
    // How a number typed for that field goes into the shown photo's recipe, refitted as setGeometryValue
    // does: none until the original is open.
    TypedValue::Set typedGeometry(double Geometry::*field) const;
    void rotate(bool clockwise);
    void flip(bool horizontal);
    void level();
    void upright();
    void resetCrop();
    void finishCrop();

Q_SIGNALS:
    // customRatioOpen or measuring changed.
    void changed();

private:
    void setMeasuring(bool on);

    AppModel& model_;
    EditSession& session_;
    bool customRatioOpen_ = false;
    bool measuring_ = false;
};

} // namespace lumivale
