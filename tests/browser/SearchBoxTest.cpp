/*
 * Types into the search field of a real filter bar with simulated key presses and checks what
 * reaches the model: the filter text, the names it leaves visible and whether typing is on. SetUp
 * opens a folder of three files and then builds the window around the bar. The tests begin with
 * focusField(), because typing goes on when the field gains the focus and must go off however it
 * is lost: by a key, another widget, hiding or destruction.
 */
#include "browser/FilterBar.h"
#include "browser/SearchBox.h"
#include "model/ModelTestSupport.h"

#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

using namespace lumivale;
using namespace lumivale::testing;

// The search box inside a filter bar in a shown, active window, as the library screen holds it.
class SearchBoxTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Words the photo analysis never gives as labels, so its results cannot change what a search finds.
        const QString folder = makeFolder("shoot", {"beach.jpg", "pier.jpg", "beach pier.jpg"});
        start();
        open(folder);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        bar = new FilterBar(*model);
        layout->addWidget(bar);
        // A second place for the focus, so that a test can take it from the field.
        other = new QLineEdit;
        layout->addWidget(other);
        // A window key like the screens' own Esc; the field must keep Esc and Return for itself.
        windowEscapes = 0;
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
        QObject::connect(escape, &QShortcut::activated, [this] { ++windowEscapes; });
        window->show();
        QApplication::setActiveWindow(window.get());
        // A widget has the focus only in an active window, so without this wait focusField() could
        // fail.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        field = bar->searchBox()->field();
    }
    void focusField() {
        field->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(field->hasFocus());
    }

    // Owns the bar and both line edits through Qt's parent chain; the raw pointers below dangle
    // once it is reset.
    std::unique_ptr<QWidget> window;
    FilterBar* bar = nullptr;
    QLineEdit* other = nullptr;
    QLineEdit* field = nullptr;
    int windowEscapes = 0;
};

TEST_F(SearchBoxTest, EveryKeystrokeFiltersAndFocusTurnsTypingOn) {
    EXPECT_EQ(field->placeholderText(), "Name, keyword, or what's in it");
    focusField();
    EXPECT_TRUE(model->typingInPanel());
    EXPECT_TRUE(model->modalActive());
    QTest::keyClicks(field, "  PIER   beach ");
    // The filter keeps the text exactly as typed. Matching ignores case and extra spaces but needs
    // both words, so "beach.jpg" and "pier.jpg" drop out.
    EXPECT_EQ(model->filter().text, "  PIER   beach ");
    EXPECT_EQ(visibleNames(), QStringList{"beach pier.jpg"});
    other->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->typingInPanel());
}

TEST_F(SearchBoxTest, EscapeEmptiesTheSearchAndGivesUpTheKeyboard) {
    focusField();
    QTest::keyClicks(field, "beach");
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(model->filter().text, "");
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(model->typingInPanel());
    EXPECT_EQ(visibleNames().size(), 3);
    EXPECT_EQ(windowEscapes, 0);
}

TEST_F(SearchBoxTest, ReturnOnlyGivesUpTheKeyboard) {
    focusField();
    QTest::keyClicks(field, "beach");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(model->filter().text, "beach");
    EXPECT_EQ(field->text(), "beach");
    EXPECT_FALSE(field->hasFocus());
    EXPECT_FALSE(model->typingInPanel());
}

TEST_F(SearchBoxTest, ClearingTheFilterElsewhereEmptiesTheField) {
    focusField();
    QTest::keyClicks(field, "sun");
    model->setFilter(PhotoFilter());
    EXPECT_EQ(field->text(), "");
}

TEST_F(SearchBoxTest, LeavingTheScreenWhileTypingTurnsTypingOff) {
    focusField();
    EXPECT_TRUE(model->typingInPanel());
    bar->hide();
    // No events are processed after hide(), so typing must be off by the time it returns.
    EXPECT_FALSE(model->typingInPanel());
}

TEST_F(SearchBoxTest, DestroyedWhileTypingTurnsTypingOff) {
    focusField();
    window.reset();
    EXPECT_FALSE(model->typingInPanel());
}
