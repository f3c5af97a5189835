#include "controls/ColorWheel.h"
#include "controls/CurveEditor.h"
#include "controls/DisclosureButton.h"
#include "controls/HistogramView.h"
#include "controls/MarkedSlider.h"
#include "controls/PanelSection.h"
#include "controls/ResetButton.h"
#include "controls/SliderRow.h"
#include "controls/Theme.h"
#include "panel/PanelTestSupport.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// What a row told its owner.
struct Record {
    int begins = 0;
    QList<double> writes;
    QList<bool> drags;
    QList<bool> focus;
    int autos = 0;

    void attach(SliderRow& row) {
        row.onBegin = [this] { ++begins; };
        row.onChange = [this](double v) { writes.append(v); };
        row.onDrag = [this](bool on) { drags.append(on); };
        row.onFocus = [this](bool on) { focus.append(on); };
    }
};

SliderRow::Spec exposure() { return {"Exposure", -5, 5, 2, "", std::nullopt, 0.0}; }

} // namespace

TEST(SliderRowWidget, ADragIsOneBeginAndAFewWrites) {
    SliderRow row(exposure());
    Record r;
    r.attach(row);
    row.resize(218, 40);
    row.show();
    MarkedSlider* slider = row.slider();
    ASSERT_EQ(slider->width(), 218);
    // A click beside the knob jumps its centre to the pointer.
    press(slider, {159, 8}, Qt::AltModifier);
    EXPECT_EQ(slider->pressModifiers(), Qt::AltModifier);
    for (int x = 160; x < 200; ++x) move(slider, {double(x), 8});
    // The row follows the pointer at once, whatever has been written yet.
    EXPECT_DOUBLE_EQ(row.value(), 4.5);
    EXPECT_EQ(row.readoutText(), "+4.50");
    release(slider, {209, 8});
    EXPECT_EQ(r.begins, 1);
    EXPECT_EQ(r.drags, (QList<bool>{true, false}));
    // The first value at once, the rest gathered to one a frame, the final one at the end.
    ASSERT_GE(r.writes.size(), 2);
    EXPECT_LE(r.writes.size(), 3);
    EXPECT_DOUBLE_EQ(r.writes.first(), 2.5);
    EXPECT_DOUBLE_EQ(r.writes.last(), 5);
    EXPECT_DOUBLE_EQ(row.value(), 5);
}

TEST(SliderRowWidget, APressOnTheKnobMovesOnlyByTheMove) {
    SliderRow row(exposure());
    Record r;
    r.attach(row);
    row.resize(218, 40);
    row.show();
    row.setValue(1);
    // Knob centre at 0.6 × 200 + 9 = 129; pressed 4 points left of it, moved 20 to the right.
    press(row.slider(), {125, 8});
    move(row.slider(), {145, 8});
    release(row.slider(), {145, 8});
    EXPECT_DOUBLE_EQ(row.value(), 2);
    EXPECT_EQ(r.begins, 1);
}

TEST(SliderRowWidget, HiddenMidDragEndsTheDrag) {
    SliderRow row(exposure());
    Record r;
    r.attach(row);
    row.resize(218, 40);
    row.show();
    press(row.slider(), {30, 8});
    move(row.slider(), {40, 8});
    row.hide();
    EXPECT_EQ(r.drags, (QList<bool>{true, false}));
    EXPECT_FALSE(row.slider()->dragging());
    EXPECT_DOUBLE_EQ(r.writes.last(), -5 + 10 * (31.0 / 200));
}

TEST(SliderRowWidget, ZeroWidthRangeWritesLo) {
    SliderRow row({"Flat", 3, 3, 0, "", std::nullopt, std::nullopt});
    Record r;
    r.attach(row);
    row.resize(218, 40);
    row.show();
    EXPECT_EQ(row.slider()->knobRect().left(), 0);
    press(row.slider(), {150, 8});
    release(row.slider(), {200, 8});
    for (double v : r.writes) EXPECT_EQ(v, 3);
    EXPECT_FALSE(r.writes.isEmpty());
}

TEST(SliderRowWidget, TypingCommitsNudgesAndCancels) {
    SliderRow row(exposure());
    Record r;
    r.attach(row);
    row.show();
    row.setValue(0.5);
    EXPECT_EQ(row.readoutText(), "+0.50");
    QTest::mouseClick(row.readoutLabel(), Qt::LeftButton);
    ASSERT_TRUE(row.isTyping());
    EXPECT_EQ(row.field()->text(), "0.50");
    EXPECT_EQ(r.focus, (QList<bool>{true}));
    // The same value again: no checkpoint, no write.
    QTest::keyClick(row.field(), Qt::Key_Return);
    EXPECT_FALSE(row.isTyping());
    EXPECT_EQ(r.begins, 0);
    EXPECT_TRUE(r.writes.isEmpty());
    EXPECT_EQ(r.focus, (QList<bool>{true, false}));

    row.beginTyping();
    row.field()->setText(QString(QChar(0x2212)) + "1,5");
    QTest::keyClick(row.field(), Qt::Key_Up); // commits −1.5, then steps 0.05
    EXPECT_EQ(r.begins, 2);
    ASSERT_EQ(r.writes.size(), 2);
    EXPECT_EQ(r.writes[0], -1.5);
    EXPECT_NEAR(r.writes[1], -1.45, 1e-12);
    EXPECT_EQ(row.field()->text(), "-1.45");
    QTest::keyClick(row.field(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(r.writes.last(), -1.95, 1e-12);
    row.field()->setText("12");
    QTest::keyClick(row.field(), Qt::Key_Escape); // dropped
    EXPECT_FALSE(row.isTyping());
    EXPECT_NEAR(row.value(), -1.95, 1e-12);
    EXPECT_EQ(r.focus.last(), false);

    // Text that does not read: nothing changes, the nudge starts from the unchanged value.
    row.beginTyping();
    row.field()->setText("abc");
    QTest::keyClick(row.field(), Qt::Key_Return);
    EXPECT_NEAR(row.value(), -1.95, 1e-12);
    row.beginTyping();
    row.field()->setText("12");
    QTest::keyClick(row.field(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(row.value(), 5);
    // Up at hi still takes a checkpoint and writes hi.
    const int begins = r.begins;
    row.beginTyping();
    QTest::keyClick(row.field(), Qt::Key_Up);
    EXPECT_EQ(r.begins, begins + 1);
    EXPECT_DOUBLE_EQ(r.writes.last(), 5);
    row.cancelTyping();
}

TEST(SliderRowWidget, WholeNumberRowsRoundTheTypedStart) {
    SliderRow row({"Contrast", -100, 100, 0, "", std::nullopt, 0.0});
    Record r;
    r.attach(row);
    row.show();
    row.setValue(12.6);
    row.beginTyping();
    EXPECT_EQ(row.field()->text(), "13");
    row.cancelTyping();
    EXPECT_DOUBLE_EQ(row.value(), 12.6);
    row.beginTyping();
    row.submit();
    EXPECT_EQ(r.begins, 1);
    EXPECT_EQ(r.writes, (QList<double>{13}));
    row.beginTyping();
    QTest::keyClick(row.field(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(row.value(), 23);
    row.cancelTyping();
}

TEST(SliderRowWidget, TypingEndsWithoutCommitWhenTheRowLeaves) {
    Record r;
    {
        QWidget host;
        auto* row = new SliderRow(exposure(), &host);
        r.attach(*row);
        host.show();
        row->beginTyping();
        row->field()->setText("2");
        row->hide();
        EXPECT_FALSE(row->isTyping());
        EXPECT_EQ(r.focus, (QList<bool>{true, false}));
        EXPECT_TRUE(r.writes.isEmpty());
        row->show();
        row->beginTyping();
        row->field()->setText("3");
    }
    // Destroyed while typing: the keyboard is given back once, nothing is written.
    EXPECT_EQ(r.focus, (QList<bool>{true, false, true, false}));
    EXPECT_TRUE(r.writes.isEmpty());
}

TEST(SliderRowWidget, ResetsAndAuto) {
    SliderRow row({"Vibrance", -100, 100, 0, "", std::nullopt, 0.0});
    Record r;
    r.attach(row);
    row.onAuto = [&r] { ++r.autos; };
    row.show();
    EXPECT_FALSE(row.resetButton()->isEnabled());
    EXPECT_EQ(row.resetButton()->toolTip(), "Vibrance is at its default");
    EXPECT_EQ(row.resetButton()->accessibleName(), "Reset Vibrance");
    row.titleDoubleClick(false); // at its default: nothing
    EXPECT_EQ(r.begins, 0);
    row.setValue(30);
    EXPECT_TRUE(row.resetButton()->isEnabled());
    EXPECT_EQ(row.resetButton()->toolTip(), "Reset Vibrance");
    row.titleDoubleClick(true); // Shift runs Auto, nothing else
    EXPECT_EQ(r.autos, 1);
    EXPECT_EQ(r.begins, 0);
    QTest::mouseClick(row.resetButton(), Qt::LeftButton);
    EXPECT_EQ(r.begins, 1);
    EXPECT_EQ(r.writes, (QList<double>{0}));

    // Without a default: no reset button, and a double-click does nothing.
    SliderRow plain({"Plain", 0, 10, 0, "", std::nullopt, std::nullopt});
    Record p;
    p.attach(plain);
    plain.setValue(4);
    EXPECT_EQ(plain.resetButton(), nullptr);
    plain.titleDoubleClick(false);
    plain.titleDoubleClick(true);
    EXPECT_TRUE(p.writes.isEmpty());
}

TEST(SliderRowWidget, AccessibleValue) {
    SliderRow row({"Contrast", -100, 100, 0, "", std::nullopt, 0.0});
    Record r;
    r.attach(row);
    row.show();
    row.setValue(10);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row.slider());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Value), "10.00");
    EXPECT_EQ(element->childCount(), 0);
    QAccessibleValueInterface* value = element->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumStepSize().toDouble(), 2);
    value->setCurrentValue(50);
    EXPECT_EQ(r.begins, 1);
    EXPECT_EQ(r.writes, (QList<double>{12}));
}

TEST(PanelSectionWidget, HeaderFollowsChangedAndOpen) {
    int built = 0;
    PanelSection section("Light", [&built] {
        ++built;
        return new QLabel("content");
    });
    QList<bool> peeks, toggles;
    int resets = 0;
    section.onPeek = [&peeks](bool on) { peeks.append(on); };
    section.onReset = [&resets] { ++resets; };
    section.onToggle = [&toggles](bool open) { toggles.append(open); };
    section.show();
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(section.eye()->isHidden());
    EXPECT_TRUE(section.resetButton()->isHidden());
    section.setTrailing(QStringLiteral("5500 K"));
    EXPECT_FALSE(section.trailingLabel()->isHidden());
    const int height = section.sizeHint().height();
    section.setChanged(true);
    EXPECT_FALSE(section.eye()->isHidden());
    EXPECT_FALSE(section.resetButton()->isHidden());
    EXPECT_EQ(section.sizeHint().height(), height); // the eye and Reset fit the header as it was
    EXPECT_EQ(section.eye()->toolTip(), "Hold to see the photo without Light");
    QTest::mouseClick(section.resetButton(), Qt::LeftButton);
    EXPECT_EQ(resets, 1);
    // Closed: only the header, and the content is not built again until reopened.
    QTest::mouseClick(section.toggleButton(), Qt::LeftButton);
    EXPECT_EQ(toggles, (QList<bool>{false}));
    EXPECT_EQ(section.content(), nullptr);
    section.setOpen(true);
    EXPECT_EQ(built, 2);
    EXPECT_TRUE(toggles.size() == 1);
}

// A picker's chosen segment is lit, as the tool rail lights its tools, on the theme's dark ground.
TEST(ThemeStyle, ACheckedButtonIsLit) {
    const std::unique_ptr<QStyle> style(Theme::makeStyle());
    QPalette dark;
    dark.setColor(QPalette::Button, Theme::panel());
    dark.setColor(QPalette::Window, Theme::panel());
    const auto shade = [&](bool checked) {
        QPushButton button(QStringLiteral("Red"));
        button.setStyle(style.get());
        button.setPalette(dark);
        button.setCheckable(true);
        button.setChecked(checked);
        button.resize(80, 24);
        // Inside the frame, clear of the title.
        return button.grab().toImage().pixelColor(6, 12).lightnessF();
    };
    EXPECT_GT(shade(true) - shade(false), 0.08);
}

TEST(PanelSectionWidget, TheEyeEndsItsPeekOnce) {
    PanelSection section("Curve", [] { return new QWidget; });
    QList<bool> peeks;
    section.onPeek = [&peeks](bool on) { peeks.append(on); };
    section.setChanged(true);
    section.show();
    // Pressed and released elsewhere.
    press(section.eye(), {5, 5});
    move(section.eye(), {400, 300});
    release(section.eye(), {400, 300});
    EXPECT_EQ(peeks, (QList<bool>{true, false}));
    // Pressed, then the section becomes unchanged (the eye goes): the peek ends once.
    press(section.eye(), {5, 5});
    section.setChanged(false);
    EXPECT_EQ(peeks, (QList<bool>{true, false, true, false}));
    release(section.eye(), {5, 5});
    EXPECT_EQ(peeks.size(), 4);
    // Destroyed while held.
    auto* other = new PanelSection("Color", [] { return new QWidget; });
    other->onPeek = [&peeks](bool on) { peeks.append(on); };
    other->setChanged(true);
    other->show();
    press(other->eye(), {5, 5});
    delete other;
    EXPECT_EQ(peeks, (QList<bool>{true, false, true, false, true, false}));
}

TEST(CurveEditorWidget, OneBeginPerDragAndOnlyWhenHolding) {
    CurveEditor editor;
    editor.spline = [](const CurveEditing::Points&, double x) { return x; };
    int begins = 0;
    QList<CurveEditing::Points> writes;
    editor.onBegin = [&begins] { ++begins; };
    editor.onChange = [&writes, &editor](const CurveEditing::Points& p) {
        writes.append(p);
        editor.setPoints(p);
    };
    editor.setPoints({{0, 0}, {1, 1}});
    editor.resize(210, 200);
    editor.show();
    const QPointF origin = editor.square().topLeft();
    ASSERT_EQ(editor.square().width(), 200);
    // A stray drag where nothing may be added: no checkpoint at all, however many moves.
    press(&editor, origin + QPointF(3, 100));
    for (int i = 0; i < 10; ++i) move(&editor, origin + QPointF(3 + i, 100));
    release(&editor, origin + QPointF(13, 100));
    EXPECT_EQ(begins, 0);
    EXPECT_TRUE(writes.isEmpty());
    // A click on an allowed spot adds a point under the pointer, with one checkpoint.
    press(&editor, origin + QPointF(100, 60));
    move(&editor, origin + QPointF(100, 60));
    EXPECT_EQ(begins, 1);
    ASSERT_EQ(editor.points().size(), 3);
    EXPECT_EQ(editor.points()[1], QPointF(0.5, 0.7));
    // Dragged far out and back in: kept.
    move(&editor, origin + QPointF(100, 260));
    move(&editor, origin + QPointF(100, 120));
    release(&editor, origin + QPointF(100, 120));
    EXPECT_EQ(editor.points().size(), 3);
    // Dragged out beyond 24 points and let go there: removed, on release only.
    press(&editor, origin + QPointF(100, 120));
    move(&editor, origin + QPointF(-30, 120));
    EXPECT_EQ(editor.points().size(), 3);
    release(&editor, origin + QPointF(-30, 120));
    EXPECT_EQ(editor.points().size(), 2);
    EXPECT_EQ(begins, 2);
    // The ends are never removed.
    press(&editor, origin + QPointF(0, 200));
    move(&editor, origin + QPointF(0, 300));
    release(&editor, origin + QPointF(0, 300));
    EXPECT_EQ(editor.points(), (CurveEditing::Points{{0, 0}, {1, 1}}));
}

TEST(CurveEditorWidget, NoSizeTakesNoInput) {
    CurveEditor editor;
    editor.spline = [](const CurveEditing::Points&, double x) { return x; };
    int begins = 0;
    editor.onBegin = [&begins] { ++begins; };
    editor.setPoints({{0, 0}, {1, 1}});
    editor.resize(8, 0);
    editor.dragChanged({0, 0}, {0, 0});
    EXPECT_EQ(begins, 0);
    QImage image(10, 10, QImage::Format_ARGB32);
    editor.render(&image); // draws nothing, does not crash
}

TEST(ColorWheelWidget, HuesRunClockwiseFromThreeOClock) {
    ColorWheel wheel("Shadows", 78);
    wheel.show();
    QImage image(wheel.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    wheel.render(&image);
    const QPointF c = wheel.discRect().center();
    // Near the rim the fade to grey is faint: the hue is readable.
    const auto hueAt = [&](double degrees) {
        const double t = degrees * M_PI / 180;
        return image.pixelColor(QPoint(int(c.x() + 33 * std::cos(t)), int(c.y() + 33 * std::sin(t)))).hsvHueF() * 360;
    };
    EXPECT_NEAR(std::fmod(hueAt(0) + 180, 360) - 180, 0, 12);
    EXPECT_NEAR(hueAt(90), 90, 12);  // below: yellow-green
    EXPECT_NEAR(hueAt(180), 180, 12); // left: cyan
    EXPECT_NEAR(hueAt(270), 270, 12); // above: violet
}

TEST(ColorWheelWidget, DragsAndDoubleClick) {
    ColorWheel wheel("Midtones", 78);
    double hue = 30, amount = 0;
    int begins = 0;
    wheel.onBegin = [&begins] { ++begins; };
    wheel.onHue = [&hue](double v) { hue = v; };
    wheel.onAmount = [&amount](double v) { amount = v; };
    wheel.readAmount = [&amount] { return amount; };
    wheel.setValues(hue, amount);
    wheel.show();
    const QPointF c = wheel.discRect().center();
    press(&wheel, c); // the exact centre: amount 0, hue kept
    EXPECT_EQ(amount, 0);
    EXPECT_EQ(hue, 30);
    move(&wheel, c + QPointF(0, -19.5));
    release(&wheel, c + QPointF(0, -19.5));
    EXPECT_EQ(amount, 50);
    EXPECT_EQ(hue, 270);
    EXPECT_EQ(begins, 1);
    // A press in a corner of the square frame is not on the wheel.
    press(&wheel, wheel.discRect().topLeft() + QPointF(1, 1));
    EXPECT_EQ(begins, 1);
    // A double-click: the clicked colour first, then the amount cleared.
    QMouseEvent twice(QEvent::MouseButtonDblClick, c + QPointF(-20, 0), wheel.mapToGlobal(c + QPointF(-20, 0)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&wheel, &twice);
    EXPECT_EQ(hue, 180);
    EXPECT_EQ(amount, 0);
    EXPECT_EQ(begins, 3);
}

TEST(HistogramViewWidget, ButtonsAndWarnings) {
    HistogramView view;
    view.resize(268, 84);
    view.show();
    EXPECT_EQ(view.accessibleName(), "Histogram");
    EXPECT_EQ(view.help(HistogramMath::Side::shadows), "Nothing is pure black. Click to show clipping on the photo (J).");
    int toggles = 0;
    press(&view, {5, 5}); // no buttons without the toggle
    EXPECT_EQ(toggles, 0);
    view.setOnToggleClipping([&toggles] { ++toggles; });
    HistogramBins bins{QList<float>(256, 0.2f), QList<float>(256, 0.2f), QList<float>(256, 0.2f)};
    bins.blue.first() = 1;
    bins.red.last() = bins.green.last() = bins.blue.last() = 0;
    view.setHistogram(bins);
    EXPECT_EQ(view.help(HistogramMath::Side::shadows), "Some of the photo is pure black. Click to show where (J).");
    EXPECT_EQ(view.help(HistogramMath::Side::highlights), "Nothing is blown out. Click to show clipping on the photo (J).");
    press(&view, {5, 5});
    press(&view, {262, 5});
    press(&view, {130, 40});
    EXPECT_EQ(toggles, 2);
    // The left triangle wears the shadow warning colour; the right one is grey.
    QImage image(view.size(), QImage::Format_ARGB32);
    view.render(&image);
    const QColor left = image.pixelColor(6, 6), right = image.pixelColor(262, 6);
    EXPECT_GT(left.blue(), left.red() + 60);
    EXPECT_LT(std::abs(right.red() - right.blue()), 20);
    // Fewer than two bins: nothing drawn, no crash.
    view.setHistogram(HistogramBins{{0.5f}, {}, {}});
    view.render(&image);
}
