#pragma once

#include "controls/HistogramMath.h"
#include "model/ClipSide.h"
#include "panel/AdjustPanelRules.h"

#include <QFuture>
#include <QObject>
#include <functional>
#include <optional>

namespace lumivale {

class AppModel;
class EditSession;

// The edit panel's state and actions without any widget: the panel's own values (Denoise Auto's busy flag
// and note, the curve channel, the mixer mode), what it shows of the edit session, and every change the
// develop sections make to the focused photo, each following the one edit pattern (a checkpoint, a fresh
// current recipe, one change, a store; nothing without a focused photo).
class AdjustPanelState : public QObject {
    Q_OBJECT
public:
    using Section = AdjustPanelRules::Section;
    using CurveChannel = AdjustPanelRules::CurveChannel;
    using MixerMode = AdjustPanelRules::MixerMode;
    using ClipSide = lumivale::ClipSide;
    struct NoiseLevel {
        double level = 0; // a whole number 0...100
        bool coarse = false;
    };
    struct WhiteBalanceAnswer {
        double temperature = 0, tint = 0;
    };

    // What the panel asks of the edit session; whoever places the panel binds these. A missing one does
    // nothing (and the measuring tools answer nothing).
    struct Session {
        std::function<QFuture<std::optional<NoiseLevel>>(const EditRecipe&)> measureNoise;
        std::function<QFuture<std::optional<WhiteBalanceAnswer>>(const EditRecipe&)> solveWhiteBalance;
        // Pressed: the change to take away from the shown recipe; released: none.
        std::function<void(bool pressed, const std::function<void(EditRecipe&)>& change)> peek;
        std::function<void(std::optional<ClipSide>)> setClipDrag;
        std::function<void(bool)> setShowClipping;
        std::function<void(bool)> setPickingWhite;
        std::function<void(bool)> setPickingPoint;
        std::function<void(const std::optional<QString>&)> setSelectedPointID;
    };

    AdjustPanelState(AppModel& model, Session session, QObject* parent = nullptr);
    ~AdjustPanelState() override;

    // The calls that reach the edit session: its measurements, its peek and what the panel turns on in it.
    static Session sessionOf(EditSession& session);
    // Shows what the session shows from now on (the source, the histogram, clipping, picking, the selected
    // point colour), starting with its present values. The session must outlive the state.
    void follow(EditSession& session);

    AppModel& model() const { return model_; }

    // The panel's own state.
    bool denoiseBusy() const { return denoiseBusy_; }
    const std::optional<QString>& denoiseNote() const { return denoiseNote_; }
    CurveChannel channel() const { return channel_; }
    void setChannel(CurveChannel channel);
    MixerMode mixer() const { return mixer_; }
    void setMixer(MixerMode mode);

    // What the panel shows of the session (the session's side keeps these up to date).
    const std::optional<SourceFacts>& source() const { return source_; }
    void setSource(const std::optional<SourceFacts>& source);
    const std::optional<HistogramBins>& histogram() const { return histogram_; }
    void setHistogram(const std::optional<HistogramBins>& histogram);
    bool showClipping() const { return showClipping_; }
    void setShowClipping(bool on);
    bool pickingWhite() const { return pickingWhite_; }
    void setPickingWhite(bool on);
    bool pickingPoint() const { return pickingPoint_; }
    void setPickingPoint(bool on);
    const std::optional<QString>& selectedPointID() const { return selectedPointID_; }
    void setSelectedPointID(const std::optional<QString>& id);

    // The edit pattern.
    void beginEdit();
    void endDrag();
    void oneShot(const std::function<void(EditRecipe&)>& change);

    // The shell.
    void peek(Section section, bool pressed);
    void toggleClipping();
    void resetSection(Section section);
    void resetAll();
    // Light.
    void runAuto(std::optional<RecipeKeyPath> path);
    void setClipDrag(bool beginning, bool optionHeld, ClipSide side);
    // Curve.
    std::vector<CurvePoint> curvePoints() const;
    void setCurvePoints(const std::vector<CurvePoint>& points);
    // White balance.
    void toggleWhitePick();
    void autoWhiteBalance();
    void applyWhiteBalancePreset(const AdjustPanelRules::WhiteBalancePreset& preset);
    // Color.
    void setMonochrome(bool on);
    // Point color.
    void togglePointPicking();
    void selectPointColor(bool selected, const QString& id);
    void setPointColorValue(const QString& id, AdjustPanelRules::PointField field, double value);
    void removePointColor(const QString& id);
    void resetPointColor();
    // Denoise and Detail.
    void measureNoiseAuto();
    void setCoarseGrain(bool on);
    void setLensCorrection(bool on);

Q_SIGNALS:
    // Any of the panel's state or what it shows of the session changed.
    void changed();

private:
    void setDenoiseBusy(bool busy);
    void setDenoiseNote(const std::optional<QString>& note);

    AppModel& model_;
    Session session_;
    bool denoiseBusy_ = false;
    std::optional<QString> denoiseNote_;
    CurveChannel channel_ = CurveChannel::rgb;
    MixerMode mixer_ = MixerMode::saturation;
    std::optional<SourceFacts> source_;
    std::optional<HistogramBins> histogram_;
    bool showClipping_ = false;
    bool pickingWhite_ = false;
    bool pickingPoint_ = false;
    std::optional<QString> selectedPointID_;
    std::optional<ClipSide> clipDrag_;
};

} // namespace lumivale
