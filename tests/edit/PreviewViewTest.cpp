// The preview: placement at one and two device pixels per point, each new frame painted, and wheel and pinch
// input.
#include "controls/PreviewView.h"

#include <QCoreApplication>
#include <QImage>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace lumivale {
namespace {

TEST(PreviewViewPlacement, FittedAndMagnifiedAtOneAndTwoDevicePixels) {
    // Fitted: fitRect in device pixels with the padding scaled, then back to points.
    EXPECT_EQ(PreviewView::placement(QSizeF(3000, 2000), QSizeF(1000, 800), 1, 20, std::nullopt, QSizeF(99, 99)),
              QRectF(20, 80, 960, 640)); // the pan does nothing at fit
    EXPECT_EQ(PreviewView::placement(QSizeF(3000, 2000), QSizeF(1000, 800), 2, 20, std::nullopt, QSizeF()),
              QRectF(20, 80, 960, 640));
    // Magnified: k device pixels per image pixel, centred, moved by the pan in points.
    EXPECT_EQ(PreviewView::placement(QSizeF(400, 300), QSizeF(1000, 800), 1, 20, 2.0, QSizeF(10, -5)),
              QRectF(110, 95, 800, 600));
    EXPECT_EQ(PreviewView::placement(QSizeF(400, 300), QSizeF(1000, 800), 2, 20, 2.0, QSizeF(10, -5)),
              QRectF(310, 245, 400, 300));
    // Placement lands on whole device pixels.
    const QRectF odd = PreviewView::placement(QSizeF(333, 100), QSizeF(1001, 801), 2, 0, 1.0, QSizeF(0.3, 0));
    EXPECT_EQ(odd.x() * 2, std::round(odd.x() * 2));
    EXPECT_TRUE(PreviewView::placement(QSizeF(0, 10), QSizeF(100, 100), 1, 0, std::nullopt, QSizeF()).isEmpty());
}

TEST(PreviewViewFrames, EachNewFrameShowsWhateverCopyItIsScaledInto) {
    // Frames in turn: the same size again (drawn into the last copy), one shrunk more than twice, one of
    // another size, one with transparency; each shows its own colour across the whole photo.
    struct Frame {
        QSize size;
        QColor color;
        QImage::Format format = QImage::Format_RGB32;
    };
    const std::vector<Frame> frames = {
        {{800, 600}, Qt::red},  {{800, 600}, Qt::blue},   {{1600, 1200}, Qt::green},
        {{800, 600}, Qt::cyan}, {{600, 450}, Qt::yellow}, {{800, 600}, Qt::magenta, QImage::Format_ARGB32_Premultiplied},
        {{800, 600}, Qt::gray},
    };
    PreviewView view;
    view.resize(400, 300);
    for (const Frame& f : frames) {
        QImage image(f.size, f.format);
        image.fill(f.color);
        view.setImage(image);
        const QImage shown = view.grab().toImage();
        const QRect photo = QRect(QPoint(), shown.size()).adjusted(2, 2, -2, -2);
        for (const QPoint& at : {photo.center(), photo.topLeft(), photo.bottomRight()})
            EXPECT_EQ(shown.pixelColor(at).rgb(), f.color.rgb()) << f.size.width() << " at " << at.x() << "," << at.y();
    }
}

// A zoom step out leaves the last part smaller than the view until the next one comes: the coarse whole
// frame fills in around it at the same scale, the part shows where it lies, and a backdrop of another shape
// (another photo's) is never drawn.
TEST(PreviewViewFrames, APartSmallerThanTheViewStandsOnTheWholeFrame) {
    PreviewView view;
    view.resize(400, 300);
    view.setPixelScale(0.5); // a 1600 x 1200 picture at half size fills 800 x 600 device pixels
    QImage part(400, 300, QImage::Format_RGB32);
    part.fill(Qt::red);
    QImage whole(160, 120, QImage::Format_RGB32);
    whole.fill(Qt::blue);
    QImage otherShape(100, 100, QImage::Format_RGB32);
    otherShape.fill(Qt::green);
    struct Case {
        const char* what;
        std::optional<QImage> backdrop;
        QColor around;
    };
    const Case cases[] = {
        {"no backdrop", std::nullopt, PreviewView::ground()},
        {"the whole frame", whole, Qt::blue},
        {"another shape", otherShape, PreviewView::ground()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.setBackdrop(c.backdrop);
        // The part is the picture's centre quarter, so it covers the middle of the view only.
        view.setImagePart(part, QSize(1600, 1200), QPoint(600, 450));
        const QImage shown = view.grab().toImage();
        const QPoint middle = QRect(QPoint(), shown.size()).center();
        EXPECT_EQ(shown.pixelColor(middle).rgb(), QColor(Qt::red).rgb());
        EXPECT_EQ(shown.pixelColor(middle + QPoint(shown.width() / 4 + 10, 0)).rgb(), c.around.rgb());
        EXPECT_EQ(shown.pixelColor(QPoint(3, 3)).rgb(), c.around.rgb());
    }
}

TEST(PreviewViewInput, WheelDistancesAndZoomFactors) {
    EXPECT_DOUBLE_EQ(PreviewView::wheelZoomFactor(QPoint(0, 1), QPoint(0, 120)), 1.01);  // precise delta
    EXPECT_DOUBLE_EQ(PreviewView::wheelZoomFactor(QPoint(), QPoint(0, 12)), 1.01);       // a tenth of a line
    EXPECT_DOUBLE_EQ(PreviewView::wheelZoomFactor(QPoint(), QPoint(0, 120)), 1.1);       // one line
    EXPECT_EQ(PreviewView::wheelDistance(QPoint(), QPoint(-120, 240)), QSizeF(-10, 20));
}

TEST(PreviewViewInput, CtrlWheelMagnifiesPlainWheelPansOnlyWhenMagnified) {
    PreviewView view;
    view.resize(400, 300);
    std::vector<double> factors;
    std::vector<QSizeF> scrolls;
    view.onMagnify = [&](double f) { factors.push_back(f); };
    view.onScroll = [&](QSizeF d) { scrolls.push_back(d); };
    auto wheel = [&](QPoint pixels, QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(200, 150), QPointF(200, 150), pixels, angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        event.setAccepted(false);
        QCoreApplication::sendEvent(&view, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel(QPoint(), QPoint(0, 120), Qt::ControlModifier));
    EXPECT_TRUE(wheel(QPoint(0, 1), QPoint(0, 120), Qt::ControlModifier));
    ASSERT_EQ(factors.size(), 2u);
    EXPECT_DOUBLE_EQ(factors[0], 1.1);
    EXPECT_DOUBLE_EQ(factors[1], 1.01);
    EXPECT_FALSE(wheel(QPoint(), QPoint(0, 120), {})); // at fit the wheel passes on
    EXPECT_TRUE(scrolls.empty());
    view.setPixelScale(1.0);
    EXPECT_TRUE(wheel(QPoint(), QPoint(0, 120), {}));
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0], QSizeF(0, 10));

    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(200, 150),
                              QPointF(200, 150), QPointF(200, 150), 0.25, QPointF(), 0);
    QCoreApplication::sendEvent(&view, &pinch);
    ASSERT_EQ(factors.size(), 3u);
    EXPECT_DOUBLE_EQ(factors[2], 1.25);
}

TEST(PreviewViewInput, ADisplayScaleOfTwoWithoutAWindow) {
    PreviewView view;
    EXPECT_EQ(view.displayScale(), 2);
    // A value that is no positive number is no pixel scale.
    view.setPixelScale(0.0);
    EXPECT_FALSE(view.pixelScale());
    view.setPixelScale(std::nan(""));
    EXPECT_FALSE(view.pixelScale());
}

} // namespace
} // namespace lumivale
