// The library screen at the main window's smallest size: the filter bar keeps every label whole, the
// search box narrowing first and the chips shortening after it.
#include "browser/BrowserTestSupport.h"
#include "browser/FilterBar.h"
#include "browser/LibraryScreen.h"
#include "browser/SearchBox.h"

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>

namespace lumivale::testing {
namespace {

class SmallWindowTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        const QString folder = makeFolder("shoot", {"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
        start();
        open(folder);
        // The main window's least size less its menu bar and frame.
        screen = std::make_unique<LibraryScreen>(*model, nullptr);
        screen->resize(1000, 610);
        screen->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        screen.reset();
        BrowserTest::TearDown();
    }

    FilterBar& bar() const { return *screen->findChild<FilterBar*>(); }

    // Every button and label of the bar shows its whole text (a chip shows the text it was shortened to).
    void expectWhole(const char* state) {
        SCOPED_TRACE(state);
        QCoreApplication::processEvents();
        FilterBar& b = bar();
        EXPECT_LE(b.width(), 1000 - 216);
        EXPECT_LE(b.minimumSizeHint().width(), b.width());
        int checked = 0;
        for (QWidget* w : b.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&b) || w->parentWidget() == b.searchBox()) continue;
            if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w)) continue;
            ++checked;
            const QString text = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                          : qobject_cast<QAbstractButton*>(w)->text();
            EXPECT_GE(w->width(), w->sizeHint().width()) << text.toStdString();
            EXPECT_GE(w->geometry().left(), 0) << text.toStdString();
            EXPECT_LE(w->mapTo(&b, QPoint(w->width(), 0)).x(), b.width()) << text.toStdString();
        }
        EXPECT_GE(checked, 14);
        EXPECT_GE(b.searchBox()->width(), FilterBar::searchLeast);
    }

    std::unique_ptr<LibraryScreen> screen;
};

TEST_F(SmallWindowTest, TheFilterBarFitsWhole) {
    // Three rejected photos and the stars' "and up".
    model->selectAll();
    model->setFlagAndAdvance(-1);
    PhotoFilter filter;
    filter.minRating = 2;
    model->setFilter(filter);
    expectWhole("plain");

    // Everything at once: stacks, a place and a finding with their chips, a search, Clear, and the analysis.
    model->setStacksOn(true);
    filter.place = QSet<QString>{id("a.jpg"), id("b.jpg"), id("c.jpg")};
    filter.issue = CullIssue::similar;
    filter.text = "a";
    model->setFilter(filter);
    *held = true;
    model->startAnalysis();
    QElapsedTimer clock;
    clock.start();
    while (!bar().analysisBar()->isVisibleTo(&bar()) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(bar().analysisBar()->isVisibleTo(&bar()));
    expectWhole("everything");
    // Short of room, the search box gave way first and the chips then say the rest in their tooltips.
    EXPECT_LT(bar().searchBox()->width(), 190);
    for (QLabel* chip : {bar().placeChipLabel(), bar().issueChipLabel()}) {
        if (chip->text() != FilterBar::placeChip(filter) && chip->text() != FilterBar::issueChip(filter)) {
            EXPECT_FALSE(chip->toolTip().isEmpty()) << chip->text().toStdString();
        }
    }
}

TEST(FilterBarShares, TheSearchBoxNarrowsFirstThenTheChipsAlike) {
    struct Case {
        int room;
        QList<int> chips;
        FilterBar::Shares shares;
    };
    const Case cases[] = {
        {400, {}, {190, {}}},                  // room to spare
        {150, {}, {150, {}}},                  // the box narrows
        {40, {}, {80, {}}},                    // never below its least
        {400, {120, 90}, {190, {120, 90}}},    // chips whole, box whole
        {300, {120, 90}, {90, {120, 90}}},     // the box gives way first
        {250, {120, 90}, {80, {85, 85}}},      // then the chips share what is left
        {260, {200, 60}, {80, {120, 60}}},     // a short chip leaves the rest to the other
        {200, {120, 90}, {80, {60, 60}}},      // both, alike
        {100, {120, 90}, {80, {48, 48}}},      // none below its least
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilterBar::share(c.room, 190, FilterBar::searchLeast, c.chips, FilterBar::chipLeast), c.shares)
            << c.room << " " << c.chips.size();
    }
}

} // namespace
} // namespace lumivale::testing
