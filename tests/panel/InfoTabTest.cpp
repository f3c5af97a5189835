/*
 * Tests the photo information tab in a real window: the keyword field, the suggested keywords, the
 * reveal button and the fact labels. A second line edit stands below the tab so that keyboard
 * focus has somewhere to go. The tests change keywords or the focused photo in the model, let the
 * events run, then compare the photos' stored keywords with what the tab shows.
 */
#include "controls/FlowChips.h"
#include "model/AppModel.h"
#include "model/FileManager.h"
#include "panel/InfoTab.h"
#include "panel/KeywordField.h"
#include "panel/MaskTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Records the paths it is asked to reveal, so no file manager window opens during the tests.
struct RecordingFiles : FileManager {
    QStringList revealed;
    void showFolder(const QString&) override {}
    void revealFile(const QString& path) override { revealed.append(path); }
};

class InfoTabTest : public MaskTest {
protected:
    void SetUp() override {
        MaskTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(300, 1200);
        auto* column = new QVBoxLayout(window.get());
        tab = new InfoTab(*model, *session, &files);
        column->addWidget(tab);
        other = new QLineEdit;
        column->addWidget(other);
        window->show();
        // Keyboard focus is given only to widgets in the active window, so the typing tests depend
        // on this.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settleUI();
    }
    void TearDown() override {
        // Destroys the tab with its window while the model and session it was built on still
        // exist.
        window.reset();
        MaskTest::TearDown();
    }

    RecordingFiles files;
    std::unique_ptr<QWidget> window;
    // Both widgets are owned by the window through its layout and must not be used after it is
    // reset.
    InfoTab* tab = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(InfoTabTest, TypedKeywordsStayWithTheirPhotoWhenTheFocusedPhotoChanges) {
    KeywordField* field = tab->keywordField();
    field->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model->typingInPanel());
    QTest::keyClicks(field, "sea, sky");
    // A filmstrip click focuses another photo while the field is being typed in.
    model->setSelection({b});
    model->setSelectedID(b);
    settleUI();
    // The typed text is stored with the photo it was typed for, though Return was never pressed,
    // and the field then shows the new photo's empty keywords.
    EXPECT_EQ(photo("a.jpg").keywords, "sea, sky");
    EXPECT_EQ(photo("b.jpg").keywords, "");
    EXPECT_EQ(field->text(), "");
    // The field still has focus, so these keys go to b.jpg.
    QTest::keyClicks(field, "dune");
    QTest::keyClick(field, Qt::Key_Return);
    other->setFocus(Qt::MouseFocusReason);
    settleUI();
    EXPECT_FALSE(model->typingInPanel());
    EXPECT_EQ(photo("a.jpg").keywords, "sea, sky");
    EXPECT_EQ(photo("b.jpg").keywords, "dune");

    // Not being typed in, the field shows the focused photo's keywords at once.
    model->setSelectedID(a);
    settleUI();
    EXPECT_EQ(field->text(), "sea, sky");
}

TEST_F(InfoTabTest, ChipsSuggestTheScopesKeywordsAndAddThem) {
    model->saveKeywords({b}, "beach, sea, sun");
    model->saveKeywords({a}, "sea");
    settleUI();
    // The focused photo already has "sea", which leaves "beach" and "sun" to suggest.
    EXPECT_EQ(tab->chips()->items(), (QStringList{"beach", "sun"}));
    ASSERT_EQ(tab->chips()->chips().size(), 2);
    EXPECT_EQ(tab->chips()->chips()[1]->text(), "+ sun");
    tab->chips()->chips()[1]->click();
    settleUI();
    EXPECT_EQ(photo("a.jpg").keywords, "sea, sun");
    EXPECT_EQ(tab->chips()->items(), QStringList{"beach"});
    tab->chips()->chips()[0]->click();
    settleUI();
    // Both suggestions have now been taken, and with none left the row of chips hides.
    EXPECT_FALSE(tab->chips()->isVisible());

    tab->revealButton()->click();
    EXPECT_EQ(files.revealed, QStringList{photo("a.jpg").url()});

    // Without a focused photo the tab is empty.
    model->setSelectedID(std::nullopt);
    settleUI();
    EXPECT_FALSE(tab->keywordField()->isVisible());
}

TEST_F(InfoTabTest, FactsAreSelectablePlainText) {
    const auto labels = tab->valueLabels();
    ASSERT_GE(labels.size(), 3);
    EXPECT_EQ(labels[0]->property("fullText").toString(), "a.jpg");
    for (QLabel* label : labels) {
        // Plain text keeps a value that happens to contain markup, such as a file name, from being
        // shown as formatted text.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

} // namespace
