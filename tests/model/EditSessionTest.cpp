/*
 * Checks how an edit session notifies about changes, reads and writes its settings, and opens
 * photos. In the loading tests the opener holds each file's open until the test releases it by
 * name, so a test decides in which order the opens finish and can look at the session in between.
 * A finished open goes to the front of the session's list of recent photos and becomes the source
 * only if its photo is still the one wanted. Sessions share the model, the settings and the
 * renderer's static overlay style, so tests that depend on a stored value set or remove it first.
 */
#include "EditSessionTestSupport.h"
#include "render/RenderContext.h"

#include <QMetaProperty>
#include <cmath>

using namespace lumivale;
using namespace lumivale::testing;

namespace {

// Unequal to itself, so assigning it over itself counts as a change wherever values are compared
// with ==.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- Observation ---------------------------------------------------------------------------------------

struct ObservationCase {
    const char* name;
    // Looked up by name at run time; a name that isn't a property gives index -1 and fails the
    // case.
    const char* property;
    std::function<void(EditSession&)> first;  // the value in place before
    std::function<void(EditSession&)> second; // the assignment watched
    bool notifies;
};

// Two results with different arguments differ in a single red bin, the smallest change a
// comparison has to notice.
Histogram histogramWithRed(float red) {
    Histogram histogram;
    histogram.red[10] = red;
    histogram.green[20] = 0.5f;
    return histogram;
}

TEST_F(EditSessionTest, AssignmentsNotifyOnlyForChangedValues) {
    // The table is built before the photo is opened. Its functions therefore hold this outer
    // pointer and read the source through it when they run, after it has been filled in.
    auto same = std::make_shared<std::shared_ptr<PhotoSource>>();
    // Plain values notify only when they differ, and without tolerance: a pan height going from 2
    // to 2.000001 counts. The source is the exception and notifies on every assignment, even of
    // the same object or of none over none.
    const ObservationCase cases[] = {
        {"equal tab", "panelTab", [](EditSession&) {}, [](EditSession& s) { s.setPanelTab(PanelTab::edit); }, false},
        {"other tab", "panelTab", [](EditSession&) {}, [](EditSession& s) { s.setPanelTab(PanelTab::masks); }, true},
        {"equal double", "brushSize", [](EditSession& s) { s.setBrushSize(3); }, [](EditSession& s) { s.setBrushSize(3); }, false},
        {"NaN over NaN", "brushSize", [](EditSession& s) { s.setBrushSize(nan); }, [](EditSession& s) { s.setBrushSize(nan); }, true},
        {"equal zoom", "zoom", [](EditSession& s) { s.setZoom(2.0); }, [](EditSession& s) { s.setZoom(2.0); }, false},
        {"no zoom twice", "zoom", [](EditSession&) {}, [](EditSession& s) { s.setZoom(std::nullopt); }, false},
        {"NaN zoom over NaN", "zoom", [](EditSession& s) { s.setZoom(nan); }, [](EditSession& s) { s.setZoom(nan); }, true},
        {"equal pan", "pan", [](EditSession& s) { s.setPan({1, 2}); }, [](EditSession& s) { s.setPan({1, 2}); }, false},
        {"pan height", "pan", [](EditSession& s) { s.setPan({1, 2}); }, [](EditSession& s) { s.setPan({1, 2.000001}); }, true},
        {"pan width", "pan", [](EditSession& s) { s.setPan({1, 2}); }, [](EditSession& s) { s.setPan({1.000001, 2}); }, true},
        {"NaN pan", "pan", [](EditSession& s) { s.setPan({nan, 0}); }, [](EditSession& s) { s.setPan({nan, 0}); }, true},
        {"equal text", "selectedMaskID", [](EditSession& s) { s.setSelectedMaskID(QString("M")); },
         [](EditSession& s) { s.setSelectedMaskID(QString("M")); }, false},
        {"text to none", "selectedMaskID", [](EditSession& s) { s.setSelectedMaskID(QString("M")); },
         [](EditSession& s) { s.setSelectedMaskID(std::nullopt); }, true},
        {"equal side", "clipDrag", [](EditSession& s) { s.setClipDrag(ClipSide::high); },
         [](EditSession& s) { s.setClipDrag(ClipSide::high); }, false},
        {"other side", "clipDrag", [](EditSession& s) { s.setClipDrag(ClipSide::high); },
         [](EditSession& s) { s.setClipDrag(ClipSide::low); }, true},
        {"equal histogram", "histogram", [](EditSession& s) { s.setHistogram(histogramWithRed(0.25f)); },
         [](EditSession& s) { s.setHistogram(histogramWithRed(0.25f)); }, false},
        {"other histogram", "histogram", [](EditSession& s) { s.setHistogram(histogramWithRed(0.25f)); },
         [](EditSession& s) { s.setHistogram(histogramWithRed(0.5f)); }, true},
        {"equal flag", "cropping", [](EditSession&) {}, [](EditSession& s) { s.setCropping(false); }, false},
        {"flag on", "cropping", [](EditSession&) {}, [](EditSession& s) { s.setCropping(true); }, true},
        {"source none again", "source", [](EditSession&) {}, [](EditSession& s) { s.setSource(nullptr); }, true},
        {"source same object", "source", [same](EditSession& s) { s.setSource(*same); },
         [same](EditSession& s) { s.setSource(*same); }, true},
        {"equal guide", "cropGuide", [](EditSession& s) { s.setCropGuide(CropGuide::grid); },
         [](EditSession& s) { s.setCropGuide(CropGuide::grid); }, false},
        {"equal overlay", "maskOverlay", [](EditSession& s) { s.setMaskOverlay(Renderer::MaskOverlayStyle::blue); },
         [](EditSession& s) { s.setMaskOverlay(Renderer::MaskOverlayStyle::blue); }, false},
        {"other overlay", "maskOverlay", [](EditSession&) {},
         [](EditSession& s) { s.setMaskOverlay(Renderer::MaskOverlayStyle::white); }, true},
    };
    *same = PhotoSource::open(jpegPhoto("A", "a.jpg").url());
    ASSERT_TRUE(*same);
    for (const ObservationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so an empty first step means the initial value is in place.
        EditSession& s = newSession();
        c.first(s);
        const QMetaObject* meta = s.metaObject();
        const int index = meta->indexOfProperty(c.property);
        ASSERT_GE(index, 0);
        // Created after the first step, so it counts only the signals of the assignment under
        // test.
        QSignalSpy spy(&s, meta->property(index).notifySignal());
        c.second(s);
        EXPECT_EQ(spy.count(), c.notifies ? 1 : 0);
    }
}

// The crop guide and the mask overlay aren't checked here, because their first values depend on
// the settings.
TEST_F(EditSessionTest, StartsFromTheInitialValues) {
    EditSession& s = newSession();
    EXPECT_FALSE(s.source());
    EXPECT_FALSE(s.loadedID());
    EXPECT_FALSE(s.zoom());
    EXPECT_EQ(s.pan(), QSizeF(0, 0));
    EXPECT_EQ(s.brushSize(), 1.2);
    EXPECT_EQ(s.healFeather(), 30);
    EXPECT_EQ(s.healOpacity(), 100);
    EXPECT_TRUE(s.showMaskOverlay());
    EXPECT_EQ(s.previewScale, 0.25);
    EXPECT_EQ(s.zoomDecodeScale(), 1);
    EXPECT_EQ(s.panelTab(), PanelTab::edit);
    EXPECT_EQ(s.maskBrushSize(), 4);
    EXPECT_EQ(s.maskBrushFlow(), 100);
    EXPECT_EQ(s.maskVersion(), 0);
    EXPECT_FALSE(s.openFailed());
    EXPECT_TRUE(s.opened.empty());
}

// These texts are also what the settings store, so changing one would make a value saved earlier
// unreadable. Matching allows no other letter case and no extra space.
TEST_F(EditSessionTest, RawValuesMapBackOnlyByExactMatch) {
    QStringList tabs;
    for (PanelTab tab : allPanelTabs()) tabs.append(rawValue(tab));
    EXPECT_EQ(tabs, QStringList({"Edit", "Masks", "Presets", "History", "Info"}));
    QStringList guides;
    for (CropGuide guide : allCropGuides()) guides.append(rawValue(guide));
    EXPECT_EQ(guides, QStringList({"Thirds", "Golden ratio", "Grid", "Diagonals", "None"}));
    EXPECT_EQ(panelTabFromRaw("Masks"), PanelTab::masks);
    EXPECT_EQ(panelTabFromRaw("masks"), std::nullopt);
    EXPECT_EQ(cropGuideFromRaw("Diagonals"), CropGuide::diagonals);
    EXPECT_EQ(cropGuideFromRaw("Diagonals "), std::nullopt);
}

// ---- Settings ------------------------------------------------------------------------------------------

TEST_F(EditSessionTest, InitialGuideAndOverlayComeFromExactSettings) {
    // A missing optional stands for a key that isn't in the settings at all.
    struct Case {
        std::optional<QString> guideText;
        CropGuide guide;
        std::optional<QString> overlayText;
        Renderer::MaskOverlayStyle overlay;
    };
    using Style = Renderer::MaskOverlayStyle;
    // Anything but the exact text falls back to thirds or red: "golden ratio" and "Golden  ratio"
    // with two spaces both give thirds, and "BlackAndWhite" gives red.
    const Case cases[] = {
        {std::nullopt, CropGuide::thirds, std::nullopt, Style::red},
        {"Golden ratio", CropGuide::golden, "blackAndWhite", Style::blackAndWhite},
        {"golden ratio", CropGuide::thirds, "BlackAndWhite", Style::red},
        {"GOLDEN RATIO", CropGuide::thirds, "black And White", Style::red},
        {"Golden  ratio", CropGuide::thirds, "blackandwhite", Style::red},
        {"Spiral", CropGuide::thirds, "purple", Style::red},
        {"", CropGuide::thirds, "", Style::red},
        {"None", CropGuide::none, "green", Style::green},
        {"Grid", CropGuide::grid, "white", Style::white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.guideText.value_or("absent") + " / " + c.overlayText.value_or("absent")).toStdString());
        // The settings outlast each session, so the texts of the case before have to go first.
        settings->remove("cropGuide");
        settings->remove("maskOverlayStyle");
        if (c.guideText) settings->setValue("cropGuide", *c.guideText);
        if (c.overlayText) settings->setValue("maskOverlayStyle", *c.overlayText);
        // No case expects blue, so finding the expected style afterwards proves that the new
        // session passed it on to the renderer.
        Renderer::maskOverlayStyle.store(Style::blue);
        EditSession& s = newSession();
        EXPECT_EQ(s.cropGuide(), c.guide);
        EXPECT_EQ(s.maskOverlay(), c.overlay);
        EXPECT_EQ(Renderer::maskOverlayStyle.load(), c.overlay);
        // Taking over the stored style isn't a change of the masks, so the version doesn't move.
        EXPECT_EQ(s.maskVersion(), 0);
        // Reading writes nothing.
        EXPECT_EQ(settings->text("cropGuide"), c.guideText);
        EXPECT_EQ(settings->text("maskOverlayStyle"), c.overlayText);
    }
}

TEST_F(EditSessionTest, WritersRunForEqualValuesToo) {
    // With nothing stored the session starts from thirds and red, which makes the first assignment
    // of each below an equal one.
    settings->remove("cropGuide");
    settings->remove("maskOverlayStyle");
    EditSession& s = newSession();
    QSignalSpy guides(&s, &EditSession::cropGuideChanged);
    QSignalSpy versions(&s, &EditSession::maskVersionChanged);
    QSignalSpy overlays(&s, &EditSession::maskOverlayChanged);

    // The value stays the same, so there is no signal, yet the text is written: a key that was
    // absent now holds "Thirds".
    s.setCropGuide(CropGuide::thirds);
    EXPECT_EQ(guides.count(), 0);
    EXPECT_EQ(settings->text("cropGuide"), QString("Thirds"));
    s.setCropGuide(CropGuide::diagonals);
    EXPECT_EQ(guides.count(), 1);
    EXPECT_EQ(settings->text("cropGuide"), QString("Diagonals"));

    // Changes the renderer's style behind the session's back. The session still holds red, and
    // assigning red again must put it back in the renderer.
    Renderer::maskOverlayStyle.store(Renderer::MaskOverlayStyle::green);
    s.setMaskOverlay(Renderer::MaskOverlayStyle::red);
    EXPECT_EQ(overlays.count(), 0);
    // The version goes up with every call, from 0 to 1 for the equal style and to 2 for the new
    // one, while the overlay's own signal comes only with the second.
    EXPECT_EQ(versions.count(), 1);
    EXPECT_EQ(s.maskVersion(), 1);
    EXPECT_EQ(Renderer::maskOverlayStyle.load(), Renderer::MaskOverlayStyle::red);
    EXPECT_EQ(settings->text("maskOverlayStyle"), QString("red"));
    s.setMaskOverlay(Renderer::MaskOverlayStyle::blackAndWhite);
    EXPECT_EQ(overlays.count(), 1);
    EXPECT_EQ(s.maskVersion(), 2);
    EXPECT_EQ(settings->text("maskOverlayStyle"), QString("blackAndWhite"));
    EXPECT_EQ(Renderer::maskOverlayStyle.load(), Renderer::MaskOverlayStyle::blackAndWhite);
}

TEST_F(EditSessionTest, NextSessionStartsFromWhatTheLastOneWrote) {
    newSession().setCropGuide(CropGuide::golden);
    session->setMaskOverlay(Renderer::MaskOverlayStyle::white);
    // Starts from golden and white, as the first session wrote them, and then changes only the
    // overlay. The third session therefore gets the first one's guide and this one's style.
    EditSession second(*model, services());
    second.setMaskOverlay(Renderer::MaskOverlayStyle::green);
    EditSession third(*model, services());
    EXPECT_EQ(third.cropGuide(), CropGuide::golden);
    EXPECT_EQ(third.maskOverlay(), Renderer::MaskOverlayStyle::green);
    EXPECT_EQ(third.maskVersion(), 0);
}

// ---- Loading -------------------------------------------------------------------------------------------

TEST_F(EditSessionTest, LoadingOpensOffTheUIThreadAndResetsThePerPhotoState) {
    const Photo a = jpegPhoto("A", "a.jpg");
    EditSession& s = newSession();
    // Everything that belongs to one photo gets a value other than its initial one, so that each
    // reset by the load can be seen.
    s.setZoom(2.0);
    s.setPan({5, 6});
    s.setShowBefore(true);
    s.setHealing(true);
    s.setSelectedSpot(1);
    s.setPickingPoint(true);
    s.setPickingWhite(true);
    s.setLevelFailed(true);
    s.setSelectedPointID(QString("P"));
    s.setSelectedMaskID(QString("M"));
    // What carries over from photo to photo.
    s.setCropping(true);
    s.setPanelTab(PanelTab::history);
    s.setShowClipping(true);
    s.setSideBySide(true);
    s.setHistogram(histogramWithRed(1));
    s.setMaskBrushSize(9);
    // A counter on the shared render context. Only the difference means anything, since earlier
    // tests may have raised it.
    const auto generation = RenderContext::ciContext().generation();
    QSignalSpy sources(&s, &EditSession::sourceChanged);

    // The id changes and the tools are reset inside the call. Only the source has to wait for the
    // open to come back.
    s.load(a);
    EXPECT_EQ(RenderContext::ciContext().generation(), generation + 1);
    EXPECT_EQ(s.loadedID(), QString("A"));
    EXPECT_FALSE(s.source()); // not inside the call, whatever the opener does
    EXPECT_FALSE(s.zoom());
    EXPECT_EQ(s.pan(), QSizeF(0, 0));
    EXPECT_FALSE(s.showBefore());
    EXPECT_FALSE(s.healing());
    EXPECT_FALSE(s.selectedSpot());
    EXPECT_FALSE(s.pickingPoint());
    EXPECT_FALSE(s.pickingWhite());
    EXPECT_FALSE(s.levelFailed());
    EXPECT_FALSE(s.selectedPointID());
    EXPECT_FALSE(s.selectedMaskID());
    EXPECT_TRUE(s.cropping());
    EXPECT_EQ(s.panelTab(), PanelTab::history);
    EXPECT_TRUE(s.showClipping());
    EXPECT_TRUE(s.sideBySide());
    EXPECT_TRUE(s.histogram());
    EXPECT_EQ(s.maskBrushSize(), 9);

    opener->release("a.jpg");
    ASSERT_TRUE(waitUntil([&] { return s.source() != nullptr; }));
    EXPECT_EQ(sources.count(), 2); // none at the change, then the opened original
    EXPECT_EQ(s.source()->url(), a.url());
    ASSERT_EQ(s.opened.size(), 1u);
    // The entry in the list and the session hold the same source and the same preview cache, not
    // equal copies; this is what makes coming back to a photo immediate.
    EXPECT_EQ(s.opened.front().source, s.source());
    ASSERT_TRUE(s.previewCache());
    EXPECT_EQ(s.opened.front().previewCache, s.previewCache());
    EXPECT_FALSE(s.openFailed());
}

// A load of the id already loaded stops early: no signal, no reset of the tools, no new render
// generation and no second open.
TEST_F(EditSessionTest, LoadingTheShownPhotoChangesNothing) {
    const Photo a = jpegPhoto("A", "a.jpg");
    newSession();
    show(a);
    session->setZoom(3.0);
    session->setHealing(true);
    const auto generation = RenderContext::ciContext().generation();
    QSignalSpy sources(session.get(), &EditSession::sourceChanged);
    session->load(a);
    EXPECT_EQ(sources.count(), 0);
    EXPECT_EQ(session->zoom(), 3.0);
    EXPECT_TRUE(session->healing());
    EXPECT_EQ(RenderContext::ciContext().generation(), generation);
    EXPECT_EQ(opener->startedNames(), QStringList({"a.jpg"}));
}

// Loading nothing clears the source and the id but isn't a change to another photo, so zoom, pan
// and tools stay and the render generation isn't raised.
TEST_F(EditSessionTest, LoadingNoneKeepsTheToolState) {
    const Photo a = jpegPhoto("A", "a.jpg");
    newSession();
    show(a);
    session->setZoom(3.0);
    session->setPan({2, 2});
    session->setHealing(true);
    const auto generation = RenderContext::ciContext().generation();
    QSignalSpy sources(session.get(), &EditSession::sourceChanged);
    session->load(std::nullopt);
    EXPECT_EQ(sources.count(), 1);
    EXPECT_FALSE(session->source());
    EXPECT_FALSE(session->loadedID());
    EXPECT_EQ(session->zoom(), 3.0);
    EXPECT_EQ(session->pan(), QSizeF(2, 2));
    EXPECT_TRUE(session->healing());
    EXPECT_EQ(RenderContext::ciContext().generation(), generation);
    session->load(std::nullopt);
    EXPECT_EQ(sources.count(), 2); // source notifies on every assignment
}

TEST_F(EditSessionTest, APhotoInTheRecentListShowsAtOnceAndMovesToTheFront) {
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg"), c = jpegPhoto("C", "c.jpg");
    newSession();
    show(a);
    show(b);
    show(c);
    EXPECT_EQ(openedIDs(), QStringList({"C", "B", "A"}));
    // The list runs from the newest to the oldest, so the photo shown first is at the back.
    const auto cacheOfA = session->opened.back().previewCache;
    const auto sourceOfA = session->opened.back().source;
    const auto generation = RenderContext::ciContext().generation();

    session->load(a);
    EXPECT_EQ(session->source(), sourceOfA); // inside the call: no task, no waiting
    EXPECT_EQ(session->previewCache(), cacheOfA);
    EXPECT_EQ(openedIDs(), QStringList({"A", "C", "B"}));
    // The generation goes up for every change to another photo, also when nothing has to be
    // opened.
    EXPECT_EQ(RenderContext::ciContext().generation(), generation + 1);
    // Still one open per file: coming back to A took its source from the list.
    EXPECT_EQ(opener->startedNames(), QStringList({"a.jpg", "b.jpg", "c.jpg"}));
}

TEST_F(EditSessionTest, TheRecentListKeepsFiveOneEntryPerID) {
    // One photo more than the list keeps, so the first one, P1, drops out.
    QList<Photo> photos;
    for (const char* name : {"1", "2", "3", "4", "5", "6"})
        photos.append(jpegPhoto(QString("P%1").arg(name), QString("%1.jpg").arg(name)));
    newSession();
    for (const Photo& photo : photos) show(photo);
    EXPECT_EQ(openedIDs(), QStringList({"P6", "P5", "P4", "P3", "P2"}));

    // A separate source object, made from P3's file. Remembering it as P4 replaces that entry's
    // source and moves the entry to the front, so the list stays at five and nothing drops out.
    const auto again = PhotoSource::open(photos[2].url());
    session->remember("P4", again);
    EXPECT_EQ(openedIDs(), QStringList({"P4", "P6", "P5", "P3", "P2"}));
    EXPECT_EQ(session->opened.front().source, again);
    // A new id makes a sixth entry, so the oldest one, P2, leaves the list.
    session->remember("P9", again);
    EXPECT_EQ(openedIDs(), QStringList({"P9", "P4", "P6", "P5", "P3"}));
    // One object under two ids shares its preview cache.
    EXPECT_EQ(session->opened[0].previewCache, session->opened[1].previewCache);
}

TEST_F(EditSessionTest, AnOpenThatComesBackLateIsRememberedButNotShown) {
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg"), c = jpegPhoto("C", "c.jpg"),
                d = jpegPhoto("D", "d.jpg"), e = jpegPhoto("E", "e.jpg");
    EditSession& s = newSession();
    // Neighbours open one after another: C starts beside A's own open, and E waits for C.
    s.load(a, {c, e});
    // Needed before the next load, which drops neighbours that haven't started; C is to be one
    // that has.
    ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("c.jpg"); })); // under way already
    s.load(b, {d});
    // C's open ends first and also makes room for D, which waits its turn behind it.
    opener->release("c.jpg");
    ASSERT_TRUE(waitUntil([&] { return !s.opened.empty(); }));
    QSignalSpy sources(&s, &EditSession::sourceChanged);
    opener->release("a.jpg");
    ASSERT_TRUE(waitUntil([&] { return s.opened.size() == 2; }));
    // The order is that of arrival, not of the loads: C came back first, then A went in front of
    // it.
    EXPECT_EQ(openedIDs(), QStringList({"A", "C"}));
    EXPECT_FALSE(s.source());
    EXPECT_EQ(sources.count(), 0);
    // B is still the photo wanted, so A's late result changes neither the source nor the id.
    EXPECT_EQ(s.loadedID(), QString("B"));

    opener->release("b.jpg");
    ASSERT_TRUE(waitUntil([&] { return s.source() != nullptr; }));
    EXPECT_EQ(s.source()->url(), b.url());
    opener->release("d.jpg");
    ASSERT_TRUE(waitUntil([&] { return s.opened.size() == 4; }));
    EXPECT_EQ(openedIDs(), QStringList({"D", "B", "A", "C"}));
    EXPECT_FALSE(opener->startedNames().contains("e.jpg")); // A's neighbours not started yet are dropped
}

TEST_F(EditSessionTest, AFileThatDoesNotOpenShowsNoSourceAndIsTriedAgainLater) {
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg"), c = jpegPhoto("C", "c.jpg");
    // The file is gone before the load, so the open itself fails.
    ASSERT_TRUE(QFile::remove(a.url()));
    EditSession& s = newSession();
    QSignalSpy failures(&s, &EditSession::openFailedChanged);
    s.load(a, {c});
    opener->release("a.jpg");
    ASSERT_TRUE(waitUntil([&] { return s.openFailed(); }));
    EXPECT_FALSE(s.source());
    // The id stays even though nothing could be shown, and this is why loading the same photo
    // again below does nothing.
    EXPECT_EQ(s.loadedID(), QString("A"));
    EXPECT_TRUE(s.opened.empty());
    // Neighbours are still opened in advance.
    ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("c.jpg"); }));

    // Same id as before, so there is no new attempt and the failure stays as it is.
    s.load(a);
    EXPECT_EQ(opener->startedNames().count("a.jpg"), 1);
    EXPECT_TRUE(s.openFailed());

    s.load(b);
    EXPECT_FALSE(s.openFailed());
    // One signal when A failed and one when the load of B cleared it.
    EXPECT_EQ(failures.count(), 2);
    ASSERT_TRUE(fixtures::writeJPEG(a.url(), 48, 32));
    show(a);
    // A failed open leaves nothing in the recent list, so coming back to A after another photo
    // opens the file a second time, and now it is there.
    EXPECT_EQ(opener->startedNames().count("a.jpg"), 2);
    ASSERT_TRUE(s.source());
    EXPECT_FALSE(s.openFailed());
}

TEST_F(EditSessionTest, AFailedOpenOfAPhotoNoLongerWantedIsNoFailure) {
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg");
    ASSERT_TRUE(QFile::remove(a.url()));
    EditSession& s = newSession();
    s.load(a);
    s.load(b);
    opener->release("a.jpg");
    // Two opens were running; one left means that A's failure has been handled. Without this wait
    // the checks below could pass simply because it hadn't arrived yet.
    ASSERT_TRUE(waitUntil([&] { return model->pendingWork() == 1; })); // B's open still runs
    EXPECT_FALSE(s.openFailed());
    EXPECT_TRUE(s.opened.empty());
}

TEST_F(EditSessionTest, PrefetchSkipsOpenedPhotosAndRemembersEachOnce) {
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg"), c = jpegPhoto("C", "c.jpg");
    EditSession& s = newSession();
    show(b);
    // B is in the recent list and is skipped, so C is the first neighbour to be opened.
    show(a, {b, c});
    ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("c.jpg"); }));
    EXPECT_EQ(opener->startedNames().count("b.jpg"), 1); // B was open already: no task

    // A second prefetch of C while its open runs starts no second open.
    s.prefetch({c});
    opener->release("c.jpg");
    // Three opens in all: B, A and C. Settling afterwards lets the last result reach the session.
    ASSERT_TRUE(waitUntil([&] { return opener->finishedCount() == 3; }));
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(opener->startedNames().count("c.jpg"), 1);
    // A neighbour also goes to the front when it arrives, ahead of the photo being shown.
    EXPECT_EQ(openedIDs(), QStringList({"C", "A", "B"}));
    EXPECT_EQ(s.source()->url(), a.url()); // prefetching never changes the shown photo

    // D's own open and a prefetch of it run at once: the one that comes second is not remembered.
    const Photo d = jpegPhoto("D", "d.jpg");
    // D's own open starts here. The load of A shows A at once from the list, and the prefetch then
    // starts a second open of D, because only a running neighbour open is reused.
    s.load(d);
    s.load(a);
    s.prefetch({d});
    ASSERT_TRUE(waitUntil([&] { return opener->startedNames().count("d.jpg") == 2; }));
    // Both opens of the file are held, so both have to be released.
    opener->release("d.jpg", 2);
    ASSERT_TRUE(waitUntil([&] { return opener->finishedCount() == 5; }));
    ASSERT_TRUE(settle(*model));
    // One entry for D in spite of two results. A stands before C because loading it again moved it
    // to the front.
    EXPECT_EQ(openedIDs(), QStringList({"D", "A", "C", "B"}));
    EXPECT_EQ(s.source()->url(), a.url());
}

TEST_F(EditSessionTest, APhotoChosenWhileItsNeighbourOpenRunsIsShownFromThatOpen) {
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg"), c = jpegPhoto("C", "c.jpg");
    EditSession& s = newSession();
    show(a, {b});
    ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("b.jpg"); }));

    QSignalSpy sources(&s, &EditSession::sourceChanged);
    // B's neighbour open is still running. The load takes it over instead of starting another, and
    // its result will be shown like that of an own open.
    s.load(b, {c, a});
    EXPECT_FALSE(s.source());
    opener->release("b.jpg");
    ASSERT_TRUE(waitUntil([&] { return s.source() != nullptr; }));
    EXPECT_EQ(s.source()->url(), b.url());
    EXPECT_FALSE(s.openFailed());
    // A second open of B, or a result that is only remembered, would give a different count.
    EXPECT_EQ(sources.count(), 2); // cleared by the load, then the arrival
    EXPECT_EQ(openedIDs(), QStringList({"B", "A"}));
    // The chosen photo's neighbours are opened in advance once it is shown; A is open already.
    ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("c.jpg"); }));
    opener->release("c.jpg");
    ASSERT_TRUE(settle(*model));
    QStringList started = opener->startedNames(); // A's and B's opens start together
    started.sort();
    EXPECT_EQ(started, QStringList({"a.jpg", "b.jpg", "c.jpg"})); // B opened once
    EXPECT_EQ(openedIDs(), QStringList({"C", "B", "A"}));
}

TEST_F(EditSessionTest, NeighboursOpenOneAtATimeInOrderFromTheLoadOn) {
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg"), c = jpegPhoto("C", "c.jpg"),
                d = jpegPhoto("D", "d.jpg"), e = jpegPhoto("E", "e.jpg"), f = jpegPhoto("F", "f.jpg");
    EditSession& s = newSession();
    s.load(a, {b, c, d});
    // The next photo's open starts beside the shown photo's own; the others wait their turn.
    ASSERT_TRUE(waitUntil([&] {
        const QStringList started = opener->startedNames();
        return started.contains("a.jpg") && started.contains("b.jpg");
    }));
    // Exactly two at this point: A's own open and that of the first neighbour, while C and D wait.
    EXPECT_EQ(opener->startedNames().size(), 2);
    // The neighbour may finish before the shown photo. It is remembered and lets C start, though A
    // is still being opened.
    opener->release("b.jpg");
    ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("c.jpg"); }));
    EXPECT_EQ(openedIDs(), QStringList({"B"}));
    EXPECT_FALSE(s.source()); // A's open still runs
    EXPECT_FALSE(opener->startedNames().contains("d.jpg"));

    // A change of photo lets the running open finish and drops D, which had not started.
    s.load(e, {f, b});
    opener->release("c.jpg");
    ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("f.jpg"); }));
    EXPECT_EQ(openedIDs(), QStringList({"C", "B"}));
    // Released one by one, each waited for until it is in the list, because the final order
    // follows the arrivals: F, then A, then E in front.
    for (const auto& [name, id] : {std::pair{"f.jpg", "F"}, {"a.jpg", "A"}, {"e.jpg", "E"}}) {
        opener->release(name);
        ASSERT_TRUE(waitUntil([&] { return openedIDs().contains(id); }));
    }
    ASSERT_TRUE(settle(*model));
    EXPECT_EQ(s.source()->url(), e.url());
    EXPECT_FALSE(opener->startedNames().contains("d.jpg"));
    EXPECT_EQ(opener->startedNames().count("b.jpg"), 1); // open already when E named it
    EXPECT_EQ(openedIDs(), QStringList({"E", "A", "F", "C", "B"}));
}

// A neighbour still waiting in the queue has no open to take over, so choosing it starts its own
// at once, beside the one that is running.
TEST_F(EditSessionTest, ANeighbourChosenBeforeItsOpenStartedOpensAsTheShownPhoto) {
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg"), c = jpegPhoto("C", "c.jpg");
    EditSession& s = newSession();
    show(a, {b, c});
    ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("b.jpg"); }));
    s.load(c, {b}); // C waits behind B's open: it does not wait for it once shown
    ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("c.jpg"); }));
    opener->release("c.jpg");
    ASSERT_TRUE(waitUntil([&] { return s.source() != nullptr; }));
    EXPECT_EQ(s.source()->url(), c.url());
    opener->release("b.jpg");
    ASSERT_TRUE(settle(*model));
    // Choosing C took it out of the queue, so it isn't opened again when B is done. B was named as
    // a neighbour once more, but its running open was enough.
    EXPECT_EQ(opener->startedNames().count("c.jpg"), 1);
    EXPECT_EQ(opener->startedNames().count("b.jpg"), 1);
    // B was released last and is therefore at the front, although C is the photo shown.
    EXPECT_EQ(openedIDs(), QStringList({"B", "C", "A"}));
}

TEST_F(EditSessionTest, ATakenOverNeighbourOpenFailsOrComesBackLateAsTheShownPhotosOwnWould) {
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg"), c = jpegPhoto("C", "c.jpg");
    {
        SCOPED_TRACE("the user moved on before it came back");
        EditSession& s = newSession();
        show(a, {b});
        ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("b.jpg"); }));
        // Takes over the running neighbour open and names C as the one to open after B is shown.
        s.load(b, {c});
        s.load(a); // open: shown at once
        // Created after the return to A, so any signal it counts could come only from B's late
        // result.
        QSignalSpy sources(&s, &EditSession::sourceChanged);
        opener->release("b.jpg");
        ASSERT_TRUE(settle(*model));
        EXPECT_EQ(sources.count(), 0);
        EXPECT_EQ(s.source()->url(), a.url());
        // B is kept for later, just as a late open of its own would be.
        EXPECT_EQ(openedIDs(), QStringList({"B", "A"}));
        EXPECT_FALSE(opener->startedNames().contains("c.jpg")); // B's neighbours are not prefetched
    }
    {
        SCOPED_TRACE("the open fails");
        // Removed before the new session prefetches it, so the open that is taken over will fail.
        ASSERT_TRUE(QFile::remove(b.url()));
        EditSession& s = newSession();
        s.prefetch({b});
        s.prefetch({b}); // already being opened: no second open
        // The failure now counts as that of the shown photo: the session reports it and still goes
        // on to B's neighbours.
        s.load(b, {c});
        opener->release("b.jpg");
        ASSERT_TRUE(waitUntil([&] { return s.openFailed(); }));
        EXPECT_FALSE(s.source());
        EXPECT_EQ(s.loadedID(), QString("B"));
        ASSERT_TRUE(waitUntil([&] { return opener->startedNames().contains("c.jpg"); }));
        // The opener is shared by both sessions and has counted since the start of the test.
        EXPECT_EQ(opener->startedNames().count("b.jpg"), 2); // one here, one in the session before
    }
}

TEST_F(EditSessionTest, AVirtualCopyAndItsMasterAreSeparateEntries) {
    const Photo master = jpegPhoto("M", "m.jpg");
    Photo copy = master;
    copy.id = "V";
    // The path of a copy is that of its master with a suffix; the source still opens the master's
    // file.
    copy.path = master.path + "#copy-ABCDEF12";
    EditSession& s = newSession();
    show(master);
    show(copy);
    EXPECT_EQ(openedIDs(), QStringList({"V", "M"}));
    // Entries go by id, not by file, so the same file is opened twice and each entry has its own
    // source object.
    EXPECT_NE(s.opened[0].source, s.opened[1].source);
    EXPECT_EQ(s.opened[0].source->url(), master.url());
    EXPECT_EQ(opener->startedNames(), QStringList({"m.jpg", "m.jpg"}));
}

TEST_F(EditSessionTest, ResultsForAGoneSessionGoNowhere) {
    const Photo a = jpegPhoto("A", "a.jpg"), b = jpegPhoto("B", "b.jpg");
    // Both opens are held and still running when the session is destroyed below.
    newSession().load(a, {b});
    session->prefetch({b});
    session.reset();
    // Lets every held open finish now that the session is gone; its results must not reach the
    // destroyed object.
    opener->openAll();
    // The model must still count the work as done. If the end of an open were lost along with its
    // session, this would never settle.
    EXPECT_TRUE(settle(*model));
}

} // namespace
