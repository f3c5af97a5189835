// Files that give no picture, and RAWs whose RAW data can't be read, say so in their grid cells.
#include "browser/BrowserTestSupport.h"
#include "browser/GridCell.h"
#include "browser/PhotoGrid.h"
#include "browser/ThumbnailLoader.h"
#include "fixtures/SyntheticDng.h"
#include "support/TestFiles.h"

namespace lumivale::testing {
namespace {

class UnreadableFilesTest : public BrowserTest {
protected:
    // A folder of one file of each kind, opened, and a grid over it with every load back.
    void SetUp() override {
        BrowserTest::SetUp();
        folder = makeFolder("Shoot", {"good.jpg"});
        ASSERT_TRUE(writeFile(folder + "/empty.jpg", QByteArray()));
        ASSERT_TRUE(writeFile(folder + "/notes.jpg", "These are my notes, not a photo.\n"));
        fixtures::DngOptions whole;
        whole.previewLongSide = 300;
        ASSERT_TRUE(fixtures::writeDNG(folder + "/whole.dng", whole));
        fixtures::DngOptions cut = whole;
        cut.keepData = 0.4;
        ASSERT_TRUE(fixtures::writeDNG(folder + "/cut.dng", cut));
        start();
        open(folder);
        grid = std::make_unique<PhotoGrid>(*model);
        grid->resize(1200, 800);
        grid->refreshList();
        grid->show();
        QCoreApplication::processEvents();
        lumivale::testing::waitUntil(
            [&] { return grid->loader().inFlight() == 0 && model->pendingWork() == 0; });
    }
    void TearDown() override {
        grid.reset();
        BrowserTest::TearDown();
    }

    GridCell::Look lookOf(const Photo& p) const { return GridCell::look(*model, p, grid->loader().failed(p.id)); }

    // The help text over the cell's top right corner, where the file mark sits.
    QString markHelp(const Photo& p) const {
        const QRectF cell(grid->visualRect(p.id));
        return GridCell::toolTipAt(p, lookOf(p), cell, grid->layout().boxHeight(),
                                   QPointF(cell.right() - 12, cell.top() + 12));
    }

    QString folder;
    std::unique_ptr<PhotoGrid> grid;
};

TEST_F(UnreadableFilesTest, EachCellSaysWhatItsFileGave) {
    ASSERT_EQ(model->photos().size(), 5);
    const QString rawHelp = "The RAW data couldn't be read. This is the picture saved inside the file.";
    struct Case {
        QString name;
        bool unreadable;
        bool rawUnreadable;
        QString help;
    };
    const Case cases[] = {
        {"empty.jpg", true, false, "\u201Cempty.jpg\u201D couldn't be opened."},
        {"notes.jpg", true, false, "\u201Cnotes.jpg\u201D couldn't be opened."},
        {"cut.dng", false, true, rawHelp},
        {"whole.dng", false, false, ""},
        {"good.jpg", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const Photo& p = photo(c.name);
        const GridCell::Look look = lookOf(p);
        EXPECT_EQ(look.unreadable, c.unreadable);
        EXPECT_EQ(look.rawUnreadable, c.rawUnreadable);
        EXPECT_EQ(markHelp(p), c.help);
        // A broken file keeps the grey placeholder; the truncated RAW shows its saved picture.
        EXPECT_EQ(grid->loader().image(p.id) != nullptr, !c.unreadable);
    }
}

} // namespace
} // namespace lumivale::testing
