/*
 * Checks printing of the focused photo, from preparing the image to handing it over with its
 * title. PrintTest puts its own print function into the model's environment, which appends to a
 * shared job list, so the tests can read size, title and brightness without a printer.
 * SkyEverywhere stands in for the mask detector through a static instance that TearDown clears.
 * The last test calls renderForPrint directly for the size limit and a missing file.
 */
#include "EditingTestSupport.h"
#include "render/AIMaskDetector.h"
#include "recipe/Mask.h"

#include <QMutex>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Finds sky everywhere and remembers what it was asked for.
struct SkyEverywhere : AIMaskDetector {
    // Guards asked, as masks may be requested from a thread other than the test's.
    QMutex lock;
    QStringList asked;
    Image makeMask(AIMaskKind kind, const QString& path) override {
        {
            QMutexLocker locked(&lock);
            asked.append(QFileInfo(path).fileName());
        }
        // One channel, full strength at every pixel for sky and zero for other kinds, so a sky
        // adjustment reaches the whole picture.
        Image mask(512, 512, 1);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) *mask.mutablePixel(x, y) = kind == AIMaskKind::sky ? 1.0f : 0.0f;
        return mask;
    }
};

struct PrintedJob {
    QImage image;
    QString title;
};

class PrintTest : public EditingTest {
protected:
    AppModel& startPrinting(const QStringList& names) {
        const QString folder = makeFolder("shoot", names);
        AppModel::Environment env = environment();
        env.saveScheduler = clock;
        env.thumbnailSource = thumbs;
        // The lambda copies the shared pointer and not the fixture's address, so the list stays
        // valid for as long as the model keeps the function.
        env.print = [jobs = jobs](const QImage& image, const QString& title) { jobs->append({image, title}); };
        model = std::make_unique<AppModel>(env);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
        // reference.
        EXPECT_TRUE(settle(*model));
        open(folder);
        return *model;
    }
    void TearDown() override { AIMaskDetector::setInstance(nullptr); }

    std::shared_ptr<QList<PrintedJob>> jobs = std::make_shared<QList<PrintedJob>>();
};

double meanGreen(const QImage& image) {
    double sum = 0;
    // One fixed format first, so averages from differently stored images can be compared; the
    // result lies between 0 and 255.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) sum += qGreen(rgb.pixel(x, y));
    return sum / (rgb.width() * rgb.height());
}

} // namespace

TEST_F(PrintTest, PrintsOnlyTheFocusedPhotoAtItsOwnSize) {
    AppModel& m = startPrinting({"a.jpg", "b.jpg"});
    // Both photos are selected but b alone has the focus, and the focus decides what is printed.
    m.setSelection({id("a.jpg"), id("b.jpg")});
    m.setSelectedID(id("b.jpg"));
    m.printSelected();
    ASSERT_TRUE(settle(m));
    ASSERT_EQ(jobs->size(), 1);
    EXPECT_EQ(jobs->at(0).title, "b.jpg");
    EXPECT_EQ(jobs->at(0).image.size(), QSize(16, 12));
    EXPECT_EQ(m.errorMessage(), std::nullopt);
}

TEST_F(PrintTest, NothingWithoutFocusAndAMessageForAMissingFile) {
    AppModel& m = startPrinting({"a.jpg"});
    m.setSelectedID(std::nullopt);
    m.printSelected();
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(jobs->isEmpty());
    EXPECT_EQ(m.errorMessage(), std::nullopt);

    m.setSelectedID(id("a.jpg"));
    // The file goes after the model has listed it, so the failure appears when the print is
    // prepared.
    ASSERT_TRUE(QFile::remove(photo("a.jpg").url()));
    m.printSelected();
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(jobs->isEmpty());
    EXPECT_EQ(m.errorMessage(), std::optional<QString>("That photo couldn't be prepared for printing."));
}

TEST_F(PrintTest, SkyMaskIsPreparedBeforeTheRender) {
    auto detector = std::make_shared<SkyEverywhere>();
    AIMaskDetector::setInstance(detector);
    AppModel& m = startPrinting({"a.jpg", "b.jpg"});
    m.setSelectedID(id("a.jpg"));
    m.printSelected();
    ASSERT_TRUE(settle(m));
    ASSERT_EQ(jobs->size(), 1);
    // Brightness of an unedited print, the baseline for the masked one.
    const double plain = meanGreen(jobs->at(0).image);

    Mask sky("sky");
    sky.exposure = 2;
    EditRecipe brighter;
    brighter.masks.push_back(sky);
    m.setRecipe(brighter, id("b.jpg"));
    m.setSelectedID(id("b.jpg"));
    m.printSelected();
    ASSERT_TRUE(settle(m));
    ASSERT_EQ(jobs->size(), 2);
    EXPECT_TRUE(detector->asked.contains("b.jpg"));
    // Two stops over the whole picture must raise the mean clearly. Had the render run before the
    // mask was ready, the edit would not show.
    EXPECT_GT(meanGreen(jobs->at(1).image), plain + 10);
}

TEST(PrintRender, LongerSideIsHeldTo6000Pixels) {
    QTemporaryDir dir;
    struct Case {
        int width, height;
        QSize printed;
    };
    // 6400 x 96 is scaled by 6000 / 6400 = 0.9375, which gives 6000 x 90. The 120 x 90 picture is
    // under the limit and is not enlarged.
    for (const Case c : {Case{6400, 96, {6000, 90}}, Case{120, 90, {120, 90}}}) {
        const QString path = dir.filePath(QString("wide-%1.jpg").arg(c.width));
        ASSERT_TRUE(fixtures::writeJPEG(path, c.width, c.height));
        const auto image = AppModel::renderForPrint(path, EditRecipe());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.printed);
    }
    EXPECT_FALSE(AppModel::renderForPrint(dir.filePath("gone.jpg"), EditRecipe()));
}
