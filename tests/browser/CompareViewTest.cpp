/*
 * Checks how the compare screen moves between the compared photos and how its buttons, clicks and
 * keys act on the model. The stepping rule is tested as a pure function; everything else runs a
 * real view over a five-photo folder with services that open and render nothing. Each wiring test
 * calls compare() first, which selects the photos, switches the mode and gives a fresh view the
 * keyboard. After that, actions go in through the widgets and results are read from the model,
 * with window titles read from the widgets.
 */
#include "browser/CompareView.h"
#include "browser/KeyGate.h"
#include "BrowserTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace lumivale {
namespace {

using testing::BrowserTest;

// The step wraps round the list: from "a" at index 0, an offset of -1 lands on index 3, "d". In
// C++ the remainder of -1 by 4 is -1, so the backward cases guard the wrap as well as the forward
// ones. An empty list has nothing to choose, even with a focus.
TEST(CompareViewStepping, WrapsAtBothEndsAndStartsFromTheFirst) {
    const QStringList four = {"a", "b", "c", "d"};
    struct Case {
        QStringList ids;
        std::optional<QString> focused;
        int offset;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {four, std::nullopt, 1, "b"},  // no focus counts as the first
        {four, std::nullopt, -1, "d"},
        {four, "x", 1, "b"},           // a focus outside the compared photos too
        {four, "x", -1, "d"},
        {four, "d", 1, "a"},           // the last, then Next: the first
        {four, "a", -1, "d"},          // the first, then Previous: the last
        {four, "b", 1, "c"},
        {{"a", "b"}, "b", -1, "a"},
        {{}, "a", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids.join(',').toStdString() + " from " + c.focused.value_or("none").toStdString());
        EXPECT_EQ(CompareView::steppedID(c.ids, c.focused, c.offset), c.chosen);
    }
}

// Nothing opens or renders in these: the wiring is what they look at.
ComparePane::Services idle() {
    ComparePane::Services services;
    // A null source and an empty image are the answers for a file that does not open and a render
    // that yields nothing, so the panes have no background work worth waiting for.
    services.open = [](const QString&, const EditRecipe&) { return std::shared_ptr<PhotoSource>(); };
    services.render = [](PhotoSource&, const EditRecipe&, double) { return std::optional<QImage>(); };
    return services;
}

class CompareViewWiring : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        start();
        open(makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    }
    void TearDown() override {
        view.reset();
        ASSERT_TRUE(testing::settle(*model));
        BrowserTest::TearDown();
    }
    // Can be called more than once in a test. The new view is built before the assignment destroys
    // the previous one, so for a moment both exist on the same model.
    void compare(const QStringList& names) {
        QSet<QString> ids;
        for (const QString& name : names) ids.insert(id(name));
        model->setSelection(ids);
        model->compareSelected();
        ASSERT_EQ(model->mode(), AppModel::Mode::compare);
        view = std::make_unique<CompareView>(*model, idle());
        view->resize(1000, 600);
        view->show();
        // Keyboard focus belongs to the active window, so the window is activated and waited for
        // before the view takes the focus. The key tests depend on where the focus is.
        QApplication::setActiveWindow(view.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        view->setFocus();
    }
    QSet<QString> idsOf(const QStringList& names) const {
        QSet<QString> ids;
        for (const QString& name : names) ids.insert(id(name));
        return ids;
    }
    // Buttons are looked up by object name, so renaming one in the view makes this return null and
    // the tests that click it break.
    QToolButton* button(const char* name) { return view->findChild<QToolButton*>(name); }

    std::unique_ptr<CompareView> view;
};

TEST_F(CompareViewWiring, OnePanePerComparedPhotoInOrder) {
    // The selection is a set, so the order given here is lost; the panes come out as a, b, d.
    compare({"b.jpg", "d.jpg", "a.jpg"});
    ASSERT_EQ(view->panes().size(), 3);
    EXPECT_EQ(view->panes()[0]->photoID(), id("a.jpg")); // the visible order
    EXPECT_EQ(view->panes()[2]->photoID(), id("d.jpg"));
    EXPECT_EQ(view->panes()[0]->width(), view->panes()[1]->width());

    // The panes are gone as soon as the mode changes, with no event processing in between.
    model->setMode(AppModel::Mode::library);
    EXPECT_TRUE(view->panes().isEmpty()); // their originals go with them
}

TEST_F(CompareViewWiring, NextAndPreviousKeepEveryComparedPhotoSelected) {
    compare({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    model->setSelection({});
    // Since e is not among the compared photos, stepping counts from the first of them: Next goes
    // from a to b.
    model->setSelectedID(id("e.jpg")); // focused, but not compared
    button("next")->click();
    EXPECT_EQ(model->selectedID(), id("b.jpg"));
    // A union: the compared photos join what was selected (here e, selected by focusing it).
    EXPECT_EQ(model->selection(), idsOf({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));

    // The same start for Previous: one back from a wraps to d.
    model->setSelectedID(id("e.jpg"));
    button("previous")->click();
    EXPECT_EQ(model->selectedID(), id("d.jpg"));

    // The arrow keys follow the buttons' rule. d is the last, so Right wraps to a, and Left wraps
    // back to d.
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(model->selectedID(), id("a.jpg"));
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ(model->selectedID(), id("d.jpg"));
    EXPECT_EQ(CompareView::title(*model), "Compare — d.jpg");
    EXPECT_EQ(view->windowTitle(), "Compare — d.jpg");
}

TEST_F(CompareViewWiring, TheTitleGoesWithTheScreen) {
    QWidget window;
    window.setWindowTitle("Lumivale");
    compare({"a.jpg", "b.jpg"});
    // Changing the parent of a widget hides it, so the view has to be shown again below. From here
    // the title is set on the window around it.
    view->setParent(&window);
    window.show();
    view->show();
    EXPECT_EQ(window.windowTitle(), "Compare — a.jpg");
    model->setSelectedID(id("b.jpg"));
    EXPECT_EQ(window.windowTitle(), "Compare — b.jpg");
    model->setSelectedID(std::nullopt);
    EXPECT_EQ(window.windowTitle(), "Compare");
    // Hiding the view gives the window back the title it had before the view was shown.
    view->hide();
    EXPECT_EQ(window.windowTitle(), "Lumivale");
    // The window is a local that deletes its children when it goes out of scope, while the
    // fixture's unique_ptr also owns the view. Taking the view out first prevents a double delete.
    view->setParent(nullptr);
}

// A click moves the focus to that pane's photo and leaves all three compared photos selected.
TEST_F(CompareViewWiring, AClickChoosesThePane) {
    compare({"a.jpg", "b.jpg", "c.jpg"});
    ComparePane* third = view->panes()[2];
    QTest::mouseClick(third, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(model->selectedID(), id("c.jpg"));
    EXPECT_EQ(model->selection(), idsOf({"a.jpg", "b.jpg", "c.jpg"}));
}

TEST_F(CompareViewWiring, EscapeAndGGoBackToTheLibrary) {
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_G}) {
        // Each key leaves compare mode, so every round has to enter it again with a new view.
        compare({"a.jpg", "b.jpg"});
        QTest::keyClick(view.get(), key);
        EXPECT_EQ(model->mode(), AppModel::Mode::library) << key;
    }
}

// Going to edit narrows the selection to the focused photo, unlike stepping, which keeps the
// compared photos selected. The button and the E key must both do so.
TEST_F(CompareViewWiring, EditAndEOpenTheChosenPhotoAlone) {
    compare({"a.jpg", "b.jpg", "c.jpg"});
    model->setSelectedID(id("b.jpg"));
    button("edit")->click();
    EXPECT_EQ(model->mode(), AppModel::Mode::edit);
    EXPECT_EQ(model->selection(), idsOf({"b.jpg"}));
    EXPECT_EQ(model->selectedID(), id("b.jpg"));

    compare({"a.jpg", "c.jpg"});
    model->setSelectedID(id("c.jpg"));
    QTest::keyClick(view.get(), Qt::Key_E);
    EXPECT_EQ(model->mode(), AppModel::Mode::edit);
    EXPECT_EQ(model->selection(), idsOf({"c.jpg"}));
}

TEST_F(CompareViewWiring, KeysWaitWhileATextFieldHasTheKeyboard) {
    compare({"a.jpg", "b.jpg"});
    // The field is a child of the view, which deletes it. Key events a child does not accept
    // travel up to its parent, so the view could still see them and has to hold back.
    auto* field = new QLineEdit(view.get());
    field->show();
    field->setFocus();
    const std::optional<QString> before = model->selectedID();
    QTest::keyClick(field, Qt::Key_Right);
    QTest::keyClick(field, Qt::Key_G);
    EXPECT_EQ(model->selectedID(), before);
    EXPECT_EQ(model->mode(), AppModel::Mode::compare);

    view->setFocus();
    // The view itself has the focus now, so it is the model's open sheet alone that must stop
    // Escape from leaving compare mode.
    model->setShowExport(true); // a sheet that takes the keyboard
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(model->mode(), AppModel::Mode::compare);
    model->setShowExport(false);

    // A sheet the model does not count (the map) is a window-modal dialog all the same.
    QDialog sheet(view.get());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_FALSE(singleKeysAllowed(*model));
    sheet.reject();
    EXPECT_TRUE(singleKeysAllowed(*model));
}

} // namespace
} // namespace lumivale
