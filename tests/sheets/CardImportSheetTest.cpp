/*
 * Tests the card import sheet from choosing a source to the finished copy, with small card folders
 * in a scratch directory in place of real cards. Choosing a source starts a listing on the
 * fixture's thread pool, and the result reaches the sheet through the event loop; an import run
 * works the same way. Tests therefore wait on the pool and process events, or poll with until,
 * before they look at the sheet. Sheets made by one test share the model and its settings, so a
 * stored choice carries over to the next sheet.
 */
#include "sheets/CardImportSheet.h"

#include "import/CardTrees.h"
#include "model/ModelTestSupport.h"
#include "sheets/CardImportSheetView.h"
#include "support/EventWait.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// A volume list the tests write by hand. The sheet holds the same object through a shared pointer,
// so a change to mounts is what it reads the next time it asks.
struct FolderVolumes : VolumeList {
    QStringList mounts;
    QStringList volumes() const override { return mounts; }
};

class CardImportSheetTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        start();
        volumes = std::make_shared<FolderVolumes>();
    }
    // Lets the pool's work end before the fixture's members and the scratch folders it reads go
    // away.
    void TearDown() override { pool.waitForDone(); }

    CardImportSheet::Services services() {
        CardImportSheet::Services s;
        s.volumes = volumes;
        s.volumeWatch = watch;
        s.dialogs = dialogs;
        s.pool = &pool;
        s.picturesFolder = scratch.path("Pictures");
        // A fixed day makes the default folder name predictable: 2024-06-01 until a card's day
        // replaces it.
        s.today = QDate(2024, 6, 1);
        return s;
    }
    std::unique_ptr<CardImportSheet> sheet() { return std::make_unique<CardImportSheet>(*model, services()); }

    // A card folder with photos on the given days (local noon), named IMG<n>.JPG in order.
    QString card(const QString& name, const std::vector<QDate>& days) {
        const QString root = scratch.path(name);
        int n = 0;
        for (const QDate& day : days) {
            ++n;
            // Each file gets its own content, so no two photos are copies of each other. The
            // remainder keeps the last argument of noon between 0 and 59 on large cards; photo 60
            // gets 0 again.
            putFile(QString("%1/DCIM/100/IMG%2.JPG").arg(root).arg(n), QByteArray("photo ") + QByteArray::number(n),
                    noon(day.year(), day.month(), day.day(), n % 60));
        }
        return root;
    }

    // Runs the event loop until the condition holds (at most 20 s).
    bool until(const std::function<bool()>& condition) { return lumivale::testing::waitUntil(condition); }
    // Chooses a source and returns once its listing has arrived. Waiting for the pool is not
    // enough: the result is handed over as an event, so without processEvents the sheet would
    // still be without its days.
    void listed(CardImportSheet& s, const QString& source) {
        s.chooseSource(source);
        pool.waitForDone();
        QCoreApplication::processEvents();
    }

    QThreadPool pool;
    std::shared_ptr<FolderVolumes> volumes;
};

const QDate may17(2024, 5, 17), may18(2024, 5, 18), may19(2024, 5, 19);

} // namespace

TEST_F(CardImportSheetTest, FirstCardIsChosenWhenShown) {
    const QString a = card("A", {may17}), b = card("B", {may18});
    // NoCard is listed first but never created, so the sheet must pass over it and take A as its
    // first card.
    volumes->mounts = {scratch.path("NoCard"), a, b};
    auto s = sheet();
    // Building the sheet looks for no card; that begins with open.
    EXPECT_EQ(s->sourceText(), "Nothing chosen");
    s->open();
    ASSERT_TRUE(until([&] { return s->count() == 1; }));
    EXPECT_EQ(s->cards(), (QStringList{a, b}));
    EXPECT_EQ(s->source(), a);
    EXPECT_EQ(s->sourceText(), QString("A  \u00B7  1 photo"));
    // One day: no picker, everything copied, the date-shaped name becomes that day.
    EXPECT_TRUE(s->dayChoices().empty());
    EXPECT_EQ(s->chosenDay(), "");
    EXPECT_EQ(s->folderName(), "2024-05-17");

    // A later card list (a card was inserted) never replaces the source.
    volumes->mounts = {b, a};
    watch->changed();
    // Waiting for the new order proves that the second list has arrived. Without it, the unchanged
    // source below would prove nothing.
    ASSERT_TRUE(until([&] { return s->cards().first() == b; }));
    EXPECT_EQ(s->source(), a);

    volumes->mounts.clear();
    auto empty = sheet();
    empty->open();
    // There is no state to poll for when no card is found, so the test lets all the work finish
    // and then checks that the source is still unset.
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(empty->source());
    EXPECT_FALSE(empty->canImport());
}

TEST_F(CardImportSheetTest, DaysPickerAndFolderNameFollowTheDay) {
    auto s = sheet();
    EXPECT_EQ(s->folderName(), "2024-06-01"); // today, in UTC
    listed(*s, card("Card", {may17, may18, may18, may19, may19, may19}));
    const QLocale us("en_US");
    using Choice = CardImportSheet::DayChoice;
    // Days run from the newest to the oldest, and the last choice, with an empty day, stands for
    // the whole card: 3 + 2 + 1 = 6 photos. The locale is passed in so that the wording does not
    // depend on the machine.
    EXPECT_EQ(s->dayChoices(us), (std::vector<Choice>{{"Latest shoot: May 19, 2024  \u00B7  3 photos", "2024-05-19"},
                                                     {"May 18, 2024  \u00B7  2 photos", "2024-05-18"},
                                                     {"May 17, 2024  \u00B7  1 photo", "2024-05-17"},
                                                     {"Everything on the card  \u00B7  6 photos", ""}}));
    EXPECT_EQ(s->daysCaption(), "This card holds photos from 3 different days. Each shoot can go in a folder of its own.");
    EXPECT_EQ(s->chosenDay(), "2024-05-19");
    EXPECT_EQ(s->folderName(), "2024-05-19");
    EXPECT_EQ(s->toCopy(), 3);
    s->setChosenDay("2024-05-17");
    EXPECT_EQ(s->folderName(), "2024-05-17");
    EXPECT_EQ(s->toCopy(), 1);
    s->setChosenDay(""); // everything: the name stays
    EXPECT_EQ(s->folderName(), "2024-05-17");
    EXPECT_EQ(s->toCopy(), 6);

    // A name that is not a bare date counts as the user's own and survives both a change of day
    // and a new listing of the same card. A bare date is replaced even if it was typed, as
    // 2023-01-01 is below.
    s->setFolderName("Spring concert");
    s->setChosenDay("2024-05-18");
    listed(*s, *s->source());
    EXPECT_EQ(s->folderName(), "Spring concert");
    s->setFolderName("2023-01-01");
    s->setChosenDay("2024-05-17");
    EXPECT_EQ(s->folderName(), "2024-05-17");

    struct Shape {
        const char* name;
        bool date;
    };
    // The whole text must be four, two and two digits with dashes. The case with a newline matters
    // because a pattern that ends in $ would also match just before a final newline.
    for (const Shape& c : {Shape{"2024-05-17", true}, Shape{"2024-05-17 wedding", false}, Shape{" 2024-05-17", false},
                           Shape{"2024-05-17\n", false}, Shape{"2024-5-17", false}, Shape{"Spring concert", false}})
        EXPECT_EQ(CardImportSheet::hasDateShape(c.name), c.date) << c.name;
}

TEST_F(CardImportSheetTest, Labels) {
    auto s = sheet();
    // The label uses the last part of the path, and a folder for which no photos are known reads
    // "no photos found".
    EXPECT_EQ(s->sourceLabel("/media/ann/EOS_DIGITAL"), QString("EOS_DIGITAL  \u00B7  no photos found"));
    EXPECT_EQ(CardImportSheet::shootDayLabel("2024-05-17", QLocale("en_US")), "May 17, 2024");
    // Text that is not a day is passed through unchanged.
    EXPECT_EQ(CardImportSheet::shootDayLabel("someday", QLocale("en_US")), "someday");
    // With no prefix the caption uses the word "name" as an example. A typed prefix is shown
    // exactly as it stands, spaces included, as the next caption shows.
    EXPECT_EQ(s->renameCaption(), QString("They become name-0001, -0002\u2026 in the order they were shot."));
    s->setPrefix(" anna ");
    EXPECT_EQ(s->renameCaption(), QString("They become  anna -0001, -0002\u2026 in the order they were shot."));
    EXPECT_EQ(s->parentLabel(), scratch.path("Pictures").replace(QDir::homePath(), "~"));
    EXPECT_EQ(s->backupLabel(), "Not chosen");
    s->setParentPath(QDir::homePath() + "/Shoots");
    EXPECT_EQ(s->parentLabel(), "~/Shoots");
    EXPECT_EQ(settings->text("importParent"), QDir::homePath() + "/Shoots");
    s->setBackupOn(true);
    EXPECT_TRUE(sheet()->backupOn()); // stored: the next sheet starts with it
}

// Checks when the Import button may be used. The name must still hold something after cleaning,
// renaming needs a prefix that is not blank, a second copy needs a folder, and the chosen day must
// have photos.
TEST_F(CardImportSheetTest, ImportRule) {
    const QString source = card("Card", {may17, may18});
    struct Case {
        const char* what;
        QString folderName;
        bool rename;
        QString prefix;
        bool backupOn;
        QString backupPath;
        QString chosenDay;
        bool enabled;
    };
    const Case cases[] = {
        {"plain", "Shoot", false, "", false, "", "", true},
        {"spaces only", "  \t ", false, "", false, "", "", false},
        {"dots only", "..", false, "", false, "", "", false},
        {"a leading dot is dropped", ".hidden", false, "", false, "", "", true},
        {"rename without prefix", "Shoot", true, "", false, "", "", false},
        {"rename with spaces", "Shoot", true, "   ", false, "", "", false},
        {"rename", "Shoot", true, "anna", false, "", "", true},
        {"second copy not chosen", "Shoot", false, "", true, "", "", false},
        {"second copy", "Shoot", false, "", true, "/backup", "", true},
        {"a day with no photos", "Shoot", false, "", false, "", "2020-01-01", false},
    };
    for (const Case& c : cases) {
        auto s = sheet();
        EXPECT_FALSE(s->canImport()) << "no source";
        listed(*s, source);
        s->setFolderName(c.folderName);
        // Each field is set in every round, even to its plain value, because a setting such as the
        // second copy is stored and the next sheet would start with it.
        s->setRename(c.rename);
        s->setPrefix(c.prefix);
        s->setBackupOn(c.backupOn);
        s->setBackupPath(c.backupPath);
        // An empty day in the table means that the sheet keeps its own choice, the latest day.
        // Passing it on would choose the whole card instead.
        if (!c.chosenDay.isEmpty()) s->setChosenDay(c.chosenDay);
        EXPECT_EQ(s->canImport(), c.enabled) << c.what;
    }
}

TEST_F(CardImportSheetTest, PlanFromTheForm) {
    const QString source = card("Card", {may17, may18});
    auto s = sheet();
    listed(*s, source);
    // The outer spaces go and the slash becomes a dash, so the typed name makes one folder,
    // "Trip-Day 1", and not two nested ones. The second copy uses the same cleaned name.
    s->setFolderName("  Trip/Day 1 ");
    s->setParentPath("/shoots");
    s->setBackupOn(true);
    s->setBackupPath("/backup");
    s->setRename(true);
    s->setPrefix(" anna ");
    auto plan = s->plan();
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->source, source);
    EXPECT_EQ(plan->destination, "/shoots/Trip-Day 1");
    EXPECT_EQ(plan->backup, "/backup/Trip-Day 1");
    EXPECT_EQ(plan->renamePrefix, " anna "); // the run cleans it
    // No day was chosen here, so the plan holds the default, the latest of the card's two days.
    EXPECT_EQ(plan->days, QSet<QString>{"2024-05-18"});

    s->setChosenDay("");
    s->setRename(false);
    s->setBackupPath("");
    // With the whole card chosen, days is unset rather than an empty set. The prefix is still in
    // the form but is left out once renaming is off, and a second copy without a folder gives no
    // backup path even though the switch is on.
    plan = s->plan();
    EXPECT_FALSE(plan->days);
    EXPECT_EQ(plan->renamePrefix, "");
    EXPECT_FALSE(plan->backup);
}

TEST_F(CardImportSheetTest, OutcomeMessages) {
    using Outcome = CardImportSheet::Outcome;
    struct Case {
        std::optional<CardImportResult> result;
        Outcome outcome;
    };
    // A result holds the number copied, the number already there and the names that failed; no
    // result at all means the run could not be done. Three failed names are listed in full, while
    // of seven the first four are shown, followed by an ellipsis. A plain success has no message.
    const Case cases[] = {
        {std::nullopt, {"The photos couldn't be copied. Is there room on the drive?", false, false}},
        {CardImportResult{9, 0, {"A.CR2", "B.CR2", "C.CR2"}},
         {"9 copied. 3 couldn't be copied: A.CR2, B.CR2, C.CR2", true, false}},
        {CardImportResult{0, 0, {"1", "2", "3", "4", "5", "6", "7"}},
         {QString("0 copied. 7 couldn't be copied: 1, 2, 3, 4\u2026"), false, false}},
        {CardImportResult{3, 0, {}}, {std::nullopt, true, true}},
        {CardImportResult{0, 12, {}}, {"All 12 were already there.", true, true}},
        {CardImportResult{}, {"Nothing was copied.", false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(CardImportSheet::outcome(c.result), c.outcome);
}

TEST_F(CardImportSheetTest, ImportCopiesOpensTheFolderAndCloses) {
    const QString source = card("Card", {may17, may17, may17});
    auto s = sheet();
    listed(*s, source);
    QSignalSpy closing(s.get(), &CardImportSheet::closeRequested);
    s->startImport();
    // The sheet must be busy as soon as startImport returns, and canImport is false meanwhile, so
    // a second click cannot start another run.
    EXPECT_TRUE(s->working());
    EXPECT_FALSE(s->canImport());
    ASSERT_TRUE(until([&] { return !s->working(); }));
    const QString folder = scratch.path("Pictures/2024-05-17");
    // Renaming is off, so the copies keep the names they had on the card.
    EXPECT_EQ(entriesOf(folder), (QStringList{"IMG1.JPG", "IMG2.JPG", "IMG3.JPG"}));
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(s->message());
    EXPECT_EQ(model->folderURL(), folder);

    // Again: all there; the folder opens and the sheet closes with the message set.
    s->startImport();
    ASSERT_TRUE(until([&] { return !s->working(); }));
    EXPECT_EQ(s->message(), "All 3 were already there.");
    EXPECT_EQ(closing.count(), 2);

    // A parent that is a file: the folder cannot be made.
    writeFile(scratch.path("file"), "not a folder");
    // A plain file cannot hold a folder, so the run fails as a whole. The close count below stays
    // at 2, which keeps the sheet open with its message.
    s->setParentPath(scratch.path("file"));
    s->startImport();
    ASSERT_TRUE(until([&] { return !s->working(); }));
    EXPECT_EQ(s->message(), "The photos couldn't be copied. Is there room on the drive?");
    EXPECT_EQ(closing.count(), 2);
}

TEST_F(CardImportSheetTest, ClosingMidRunStopsAndForgets) {
    std::vector<QDate> days(60, may17);
    const QString source = card("Card", days);
    auto s = sheet();
    listed(*s, source);
    s->startImport();
    // The sheet is destroyed before the pool is waited for, so the run may still be at work. Its
    // late result must then neither reach the dead sheet nor open the folder in the model.
    s.reset(); // the window went away
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_NE(model->folderURL(), scratch.path("Pictures/2024-05-17"));
    // How many photos get across depends on timing, so the test asks only that no file with a
    // leading dot is left in the folder.
    for (const QString& name : entriesOf(scratch.path("Pictures/2024-05-17"))) EXPECT_FALSE(name.startsWith('.'));
}

TEST_F(CardImportSheetTest, StaleDayListsAreDropped) {
    std::vector<QDate> many(400, may17);
    // The listing of 400 files is still likely to be under way when the second source is chosen,
    // and the two results may arrive in either order. The sheet must keep the one that belongs to
    // the current source: 2 photos, not 400.
    const QString slow = card("Slow", many), quick = card("Quick", {may18, may19});
    auto s = sheet();
    s->chooseSource(slow);
    s->chooseSource(quick);
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(s->source(), quick);
    EXPECT_EQ(s->count(), 2);
    EXPECT_EQ(s->shoots().front().day, "2024-05-19");
}

TEST_F(CardImportSheetTest, ViewFollowsTheSheetAndEscapeCloses) {
    const QString source = card("Card", {may17});
    volumes->mounts = {source};
    CardImportSheetView view(*model, services());
    // The flag is set by hand so that the last check can show that Escape clears it.
    model->setShowCardImport(true);
    view.open();
    // This is whichever button is found first and serves only to show that there is one; the
    // Import button is picked out by its text below.
    auto* import = view.findChild<QPushButton*>();
    ASSERT_TRUE(until([&] { return view.sheet().canImport(); }));
    QPushButton* importButton = nullptr;
    for (auto* button : view.findChildren<QPushButton*>())
        if (button->text() == "Import") importButton = button;
    ASSERT_TRUE(import && importButton);
    EXPECT_TRUE(importButton->isEnabled());
    // The test relies on the folder name being the first line edit found in the view. Typed keys,
    // rather than setText, take the same path as a user's input.
    auto* name = view.findChildren<QLineEdit*>().first();
    name->clear();
    QTest::keyClicks(name, "  ");
    EXPECT_FALSE(importButton->isEnabled());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(model->showCardImport());
}
