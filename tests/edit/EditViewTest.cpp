// The edit screen's widgets offscreen: the tool layer for the state, overlay writes from real drags (one
// undo step per gesture), the toolbar and the title.
#include "edit/EditView.h"

#include "ManualDebouncer.h"
#include "controls/PreviewView.h"
#include "edit/BrushOverlay.h"
#include "edit/CropOverlay.h"
#include "edit/EditCanvas.h"
#include "edit/Filmstrip.h"
#include "edit/GradientDrawOverlay.h"
#include "edit/HealOverlay.h"
#include "edit/ToolRail.h"
#include "model/EditController.h"
#include "model/EditSession.h"
#include "model/EditingTestSupport.h"

#include <QAbstractButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

namespace lumivale::testing {
namespace {

class EditViewTest : public EditingTest {
protected:
    EditView& show(const QStringList& names) {
        startWith(names);
        target({names.first()});
        model->setMode(AppModel::Mode::edit);
        view = std::make_unique<EditView>(*model, std::make_unique<EditSession>(*model), 20, debouncer);
        view->resize(1200, 800);
        view->show();
        EXPECT_TRUE(settle(*model));
        view->refreshNow();
        return *view;
    }
    EditRecipe recipe() const { return model->currentRecipe(); }
    size_t undoSteps() const { return model->undoStack(*model->selectedID()).size(); }
    QWidget* tool() const {
        view->refreshNow();
        return view->canvas().tool();
    }
    // A drag on the tool from a to b, in steps.
    void drag(QWidget* target, QPoint a, QPoint b, int steps = 8) {
        QTest::mousePress(target, Qt::LeftButton, {}, a);
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = a + (b - a) * i / steps;
            QMouseEvent move(QEvent::MouseMove, QPointF(p), target->mapToGlobal(QPointF(p)), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
        }
        QTest::mouseRelease(target, Qt::LeftButton, {}, b);
    }

    std::shared_ptr<ManualDebouncer> debouncer = std::make_shared<ManualDebouncer>();
    std::unique_ptr<EditView> view;
};

TEST_F(EditViewTest, CropDragWritesTheCropAsOneUndoStep) {
    EditView& v = show({"a.jpg"});
    v.controller().toggleCrop();
    auto* crop = qobject_cast<CropOverlay*>(tool());
    ASSERT_TRUE(crop);
    const QRectF F = crop->photoRect();
    const size_t before = undoSteps();
    // The bottom-right handle, dragged a quarter of the frame up and left.
    drag(crop, F.bottomRight().toPoint() - QPoint(1, 1), (F.bottomRight() - QPointF(F.width() / 4, F.height() / 4)).toPoint());
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_NEAR(recipe().geometry.crop.width, 0.75, 0.02);
    EXPECT_NEAR(recipe().geometry.crop.height, 0.75, 0.02);
    EXPECT_EQ(recipe().geometry.crop.x, 0);
    // A press that does not move writes nothing and takes no step.
    QTest::mouseClick(crop, Qt::LeftButton, {}, F.center().toPoint());
    EXPECT_EQ(undoSteps(), before + 1);
}

TEST_F(EditViewTest, HealPressesAddSpotsOneUndoStepEach) {
    EditView& v = show({"a.jpg"});
    v.controller().toggleHeal();
    auto* heal = qobject_cast<HealOverlay*>(tool());
    ASSERT_TRUE(heal);
    const QRectF F = heal->photoRect();
    const size_t before = undoSteps();
    drag(heal, F.center().toPoint(), (F.center() + QPointF(30, 10)).toPoint(), 12);
    ASSERT_EQ(recipe().spots.size(), 1u);
    EXPECT_EQ(undoSteps(), before + 1); // once for the press, not at every move
    EXPECT_EQ(v.session().selectedSpot(), 0);
    EXPECT_NEAR(recipe().spots[0].x, 0.5 + 30 / F.width(), 0.01);
    // A press in the padding adds nothing (its step is still taken).
    QTest::mouseClick(heal, Qt::LeftButton, {}, QPoint(int(F.left()) - 5, int(F.center().y())));
    EXPECT_EQ(recipe().spots.size(), 1u);
    EXPECT_EQ(undoSteps(), before + 2);
}

TEST_F(EditViewTest, ABrushStrokeIsOneStepAndWritesCoalesced) {
    EditView& v = show({"a.jpg"});
    v.controller().openTab(PanelTab::masks);
    v.controller().addMask(QStringLiteral("brush"));
    auto* brush = qobject_cast<BrushOverlay*>(tool());
    ASSERT_TRUE(brush);
    const QRectF F = brush->photoRect();
    int writes = 0;
    const auto write = brush->writeMask;
    brush->writeMask = [&](const Mask& m) {
        ++writes;
        write(m);
    };
    const size_t before = undoSteps();
    drag(brush, F.center().toPoint(), (F.center() + QPointF(200, 0)).toPoint(), 100);
    EXPECT_EQ(undoSteps(), before + 1);
    // The press and the end, not one write per point.
    EXPECT_LE(writes, 3);
    const Mask stored = recipe().masks.back();
    ASSERT_EQ(stored.strokes.size(), 1u);
    EXPECT_GE(stored.strokes[0].points.size(), 2u * 50);
    // Hidden mid-stroke: the stroke ends, written whole.
    QTest::mousePress(brush, Qt::LeftButton, {}, F.center().toPoint());
    brush->hide();
    EXPECT_FALSE(brush->painting());
}

TEST_F(EditViewTest, TheToolLayerFollowsTheState) {
    EditView& v = show({"a.jpg"});
    EXPECT_EQ(v.canvas().toolLayer(), EditRules::ToolLayer::pan);
    v.controller().toggleWhitePicker();
    tool();
    EXPECT_EQ(v.canvas().toolLayer(), EditRules::ToolLayer::pickWhite);
    v.controller().toggleCrop(); // crop wins over the eyedropper
    tool();
    EXPECT_EQ(v.canvas().toolLayer(), EditRules::ToolLayer::crop);
    // The rail lights crop and no tab.
    EXPECT_FALSE(v.rail().button("edit") == nullptr);
    v.rail().button("presets")->click();
    v.refreshNow();
    EXPECT_FALSE(v.session().cropping());
    EXPECT_FALSE(v.session().pickingWhite());
    EXPECT_EQ(v.session().panelTab(), PanelTab::presets);
}

TEST_F(EditViewTest, ToolbarPanelAndFilmstrip) {
    EditView& v = show({"a.jpg", "b.jpg"});
    EXPECT_TRUE(v.panel().isVisible());
    EXPECT_EQ(v.panel().width(), 300);
    v.toolbarButton("hidePanel")->click();
    v.refreshNow();
    EXPECT_FALSE(v.panel().isVisible());
    EXPECT_FALSE(v.rail().isVisible()); // the rail goes with the panel
    ASSERT_TRUE(v.filmstrip());
    EXPECT_TRUE(v.filmstrip()->isVisible());
    v.controller().toggleFilmstrip();
    v.refreshNow();
    EXPECT_FALSE(v.filmstrip()->isVisible());
    EXPECT_TRUE(settings->boolReading("filmstripHidden"));
    EXPECT_EQ(EditView::filmstripToggleHelp(true), "Show the thumbnails (T)");
    // Before is disabled under a sheet; Side by Side never is.
    model->setShowExport(true);
    v.refreshNow();
    EXPECT_FALSE(v.toolbarButton("before")->isEnabled());
    EXPECT_TRUE(v.toolbarButton("sideBySide")->isEnabled());
    model->setShowExport(false);
    // Keys in help texts read as this desktop names them.
    EXPECT_EQ(v.toolbarButton("export")->toolTip(), "Export a JPEG (Ctrl+E)");
    EXPECT_TRUE(v.toolbarButton("zoom")->toolTip().contains("Ctrl+scroll, Ctrl+\u2212 and Ctrl+= zoom"));
}

// The drawing hint of a new gradient paints in its own font, with no warning from a font it scaled.
TEST_F(EditViewTest, TheGradientHintPaintsWithoutFontWarnings) {
    EditView& v = show({"a.jpg"});
    v.controller().openTab(PanelTab::masks);
    v.controller().addMask(QStringLiteral("linear"));
    auto* draw = qobject_cast<GradientDrawOverlay*>(tool());
    ASSERT_TRUE(draw);
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        warnings.append(text);
    });
    draw->grab();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.filter("QFont").isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(EditViewTest, TheWindowTitleNamesThePhotoAndGoesBack) {
    QWidget window;
    window.setWindowTitle("Lumivale");
    startWith({"a.jpg"});
    target({"a.jpg"});
    model->setMode(AppModel::Mode::edit);
    auto* edit = new EditView(*model, std::make_unique<EditSession>(*model), 20, debouncer, &window);
    window.show();
    edit->show();
    ASSERT_TRUE(settle(*model));
    edit->refreshNow();
    EXPECT_TRUE(window.windowTitle().startsWith("a.jpg")) << window.windowTitle().toStdString();
    edit->hide();
    EXPECT_EQ(window.windowTitle(), "Lumivale");
}

// The tool layer lies over the photo and lets the wheel through; the canvas hands it to the photo: a
// plain wheel pans only a zoomed photo and passes on at fit, Ctrl+wheel zooms.
TEST_F(EditViewTest, TheWheelOverThePhotoPansWhenZoomedAndCtrlWheelZooms) {
    EditView& v = show({"a.jpg"});
    EditCanvas& canvas = v.canvas();
    const auto wheel = [&](QWidget* target, QPoint angle, Qt::KeyboardModifiers modifiers) {
        const QPointF at(canvas.width() / 2.0, canvas.height() / 2.0);
        QWheelEvent event(at, canvas.mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        event.setAccepted(false);
        QCoreApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    ASSERT_TRUE(tool());
    EXPECT_FALSE(wheel(tool(), QPoint(0, -120), {})); // the layer passes it to the canvas

    const struct {
        bool zoomed;
        Qt::KeyboardModifiers modifiers;
        bool taken;
        QSizeF pan;
        bool zoomChanges;
    } cases[] = {
        {false, {}, false, QSizeF(0, 0), false},               // fitted: passes on
        {true, {}, true, QSizeF(0, -10), false},               // zoomed: a line down moves the photo up
        {false, Qt::ControlModifier, true, QSizeF(0, 0), false}, // Ctrl: taken (the tiny photo fits above 800 %)
        {true, Qt::ControlModifier, true, QSizeF(0, 0), true},   // and zooms (in from 100 %: to the fit)
    };
    for (const auto& c : cases) {
        v.controller().zoomToFit();
        if (c.zoomed) v.controller().toggleZoom();
        v.refreshNow();
        const auto zoomBefore = v.session().zoom();
        const QSizeF panBefore = v.session().pan();
        const QPoint angle(0, c.modifiers ? 120 : -120); // Ctrl: a line up, in
        EXPECT_EQ(wheel(&canvas, angle, c.modifiers), c.taken) << c.zoomed << int(c.modifiers);
        EXPECT_EQ(v.session().pan() - panBefore, c.pan) << c.zoomed << int(c.modifiers);
        EXPECT_EQ(v.session().zoom() != zoomBefore, c.zoomChanges) << c.zoomed << int(c.modifiers);
    }
}

// A zoomed view's region frame lies at its place in the whole photo, also when it spans the whole width
// from the corner, and never stands for the whole photo at fit.
TEST_F(EditViewTest, ARegionFrameIsNeverShownAsTheWholePhoto) {
    EditView& v = show({"a.jpg"});
    EditCanvas& canvas = v.canvas();
    const auto output = v.controller().outputSize();
    ASSERT_TRUE(output);
    const QSize whole(int(std::ceil(output->width())), int(std::ceil(output->height())));
    ASSERT_GE(whole.height(), 4);
    const auto frame = [&](QSize size, QPoint offset, bool isRegion) {
        PreviewRenderer::Frame f;
        f.image = QImage(size, QImage::Format_RGB32);
        f.image.fill(isRegion ? Qt::red : Qt::blue);
        f.scale = 1;
        f.offset = offset;
        f.generation = 1000;
        f.isRegion = isRegion;
        return f;
    };
    v.controller().toggleZoom();
    Q_EMIT v.controller().renderer().frameReady(frame(whole, QPoint(), false));
    EXPECT_TRUE(canvas.preview().wholeSize().isEmpty());
    const struct {
        QSize size;
        QPoint offset;
    } regions[] = {
        {QSize(whole.width(), whole.height() / 2), QPoint()},         // full width from the corner
        {QSize(whole.width() / 2, whole.height() / 2), QPoint(0, 1)}, // lower down
        {QSize(whole.width() / 2, whole.height()), QPoint(1, 0)},
    };
    for (const auto& r : regions) {
        v.controller().zoomToFit();
        v.controller().toggleZoom();
        v.refreshNow();
        Q_EMIT v.controller().renderer().frameReady(frame(r.size, r.offset, true));
        EXPECT_EQ(canvas.preview().wholeSize(), whole) << r.size.width() << "x" << r.size.height();
        v.controller().zoomToFit();
        v.refreshNow();
        // At fit the last whole frame stands in.
        ASSERT_TRUE(canvas.preview().image());
        EXPECT_EQ(canvas.preview().image()->size(), whole);
        EXPECT_TRUE(canvas.preview().wholeSize().isEmpty());
    }
}

TEST_F(EditViewTest, ThePreviewShowsARenderedFrame) {
    EditView& v = show({"a.jpg"});
    lumivale::testing::waitUntil([&] { return bool(v.canvas().preview().image()); }, 10000);
    ASSERT_TRUE(v.canvas().preview().image());
    // The grab shows the photo placed in the middle, the dark ground around it.
    const QImage shot = v.canvas().grab().toImage();
    const QColor corner = shot.pixelColor(2, 2);
    EXPECT_LT(corner.redF(), 0.2);
}

} // namespace
} // namespace lumivale::testing
