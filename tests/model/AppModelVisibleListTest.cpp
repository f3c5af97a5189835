/*
 * Checks which photos the model's list shows and in what order while the filter, the hiding of
 * rejects, the sort key and the stacks change. The photos go into the catalog first, then the
 * model starts, loads the scope of all photos and has to settle before a list is read. After that
 * the tests call setters on the model and read the names straight away, with no further wait, so
 * they also require those setters to take effect inside the call.
 */
#include "ModelTestSupport.h"

using namespace lumivale;
using namespace lumivale::testing;

namespace {

class VisibleListTest : public ModelTest {
protected:
    // Photos in the catalog, loaded as all photos (in the order given, by capture time).
    void load(const QList<Photo>& photos) {
        // Photos go in before start(). ASSERT_TRUE returns from the function it stands in, which
        // is why this helper has to return void.
        insertPhotos(catalog(), photos);
        start();
        model->loadScope(LibraryScope::all());
        ASSERT_TRUE(settle(*model));
    }
    // Without a date every photo gets the same capture time, so the order falls to the name. The
    // file time is fixed as well, so it can't tell photos apart unless a test changes it.
    static Photo make(const QString& name, const QDateTime& date = {}) {
        Photo p = makePhoto("/p/" + name, date.isValid() ? date : utc(2024, 1, 1));
        p.modifiedAt = utc(2023, 1, 1);
        return p;
    }
};

} // namespace

// Each photo carries the values that a few of the cases look for: a is picked, b is rejected, c
// and d keep the default flag. The search words are spread over different fields of c and d.
TEST_F(VisibleListTest, FilterConditionsAndTheHidingOfRejects) {
    Photo a = make("a.jpg"), b = make("b.jpg"), c = make("c.jpg"), d = make("d.jpg");
    a.flag = 1;
    a.rating = 3;
    a.colorLabel = "red";
    b.flag = -1;
    b.rating = 5;
    c.rating = 2;
    c.camera = "Nikon Z6";
    c.keywords = "beach, Sunset";
    d.lens = "50mm";
    d.autoKeywords = "dog, grass";
    load({a, b, c, d});
    AppModel& m = *model;

    struct Case {
        const char* name;
        std::function<void(PhotoFilter&)> set;
        bool hide;
        QStringList visible;
    };
    // Search text is split at spaces, letter case is ignored, and every word must be found, though
    // each may be in another field: "  SUNSET   nikon " finds c by its keywords and its camera.
    // "jpgnikon" would match c only if the name and the camera were joined into one string. Asking
    // for rejected photos wins over hiding them.
    const Case cases[] = {
        {"default", [](PhotoFilter&) {}, false, {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}},
        {"hiding rejects under All", [](PhotoFilter&) {}, true, {"a.jpg", "c.jpg", "d.jpg"}},
        {"rejected shows though hidden", [](PhotoFilter& f) { f.flag = FlagFilter::rejected; }, true, {"b.jpg"}},
        {"picked", [](PhotoFilter& f) { f.flag = FlagFilter::picked; }, false, {"a.jpg"}},
        {"unflagged", [](PhotoFilter& f) { f.flag = FlagFilter::unflagged; }, false, {"c.jpg", "d.jpg"}},
        {"three stars", [](PhotoFilter& f) { f.minRating = 3; }, false, {"a.jpg", "b.jpg"}},
        {"red", [](PhotoFilter& f) { f.label = "red"; }, false, {"a.jpg"}},
        {"two words, extra spaces", [](PhotoFilter& f) { f.text = "  SUNSET   nikon "; }, false, {"c.jpg"}},
        {"lens and auto keywords", [](PhotoFilter& f) { f.text = "50MM dog"; }, false, {"d.jpg"}},
        {"not across fields", [](PhotoFilter& f) { f.text = "jpgnikon"; }, false, {}},
        {"not the folder", [](PhotoFilter& f) { f.text = "/p/"; }, false, {}},
        {"place", [&](PhotoFilter& f) { f.place = QSet<QString>{c.id, "unknown"}; }, false, {"c.jpg"}},
        {"blink issue", [](PhotoFilter& f) { f.issue = CullIssue::blink; }, false, {"d.jpg"}},
    };
    // The fourth argument is what marks d as a blink photo, and the last case depends on it.
    m.setCullResults({}, {}, {}, {d.id}, {});
    for (const Case& c : cases) {
        // Each case starts from a fresh filter, and both setters run every time, because the model
        // keeps its state from one case to the next.
        PhotoFilter f;
        c.set(f);
        m.setHideRejected(c.hide);
        m.setFilter(f);
        EXPECT_EQ(visibleNames(), c.visible) << c.name;
        // The count stays 1 in all cases, also where b is filtered out or hidden, so it must not
        // be taken from the visible list.
        EXPECT_EQ(m.rejectedCount(), 1) << c.name;
    }
}

TEST_F(VisibleListTest, EditedOnlyCountsRecipesThatChangeTheLook) {
    Photo a = make("a.jpg"), b = make("b.jpg"), c = make("c.jpg");
    // load() can't be used here, since it starts the model itself and the recipes have to be in
    // the catalog before that.
    insertPhotos(catalog(), {a, b, c});
    EditRecipe edited, versionOnly;
    edited.tone.exposure = 0.5;
    // A field the program doesn't know is kept in the recipe but alters nothing in the picture, so
    // b has a saved recipe and still doesn't count as edited.
    versionOnly.unknown.emplace(QStringLiteral("future"), JSONValue(true));
    catalog().saveRecipe(edited, a.id);
    catalog().saveRecipe(versionOnly, b.id);
    start();
    model->loadScope(LibraryScope::all());
    ASSERT_TRUE(settle(*model));
    PhotoFilter f;
    f.editedOnly = true;
    model->setFilter(f);
    EXPECT_EQ(visibleNames(), QStringList{"a.jpg"});
    EXPECT_TRUE(model->isEdited(photo("a.jpg")));
    EXPECT_FALSE(model->isEdited(photo("b.jpg")));
    EXPECT_FALSE(model->isEdited(photo("c.jpg")));
}

TEST_F(VisibleListTest, SortOrdersAndTheirTies) {
    const QDateTime t = utc(2024, 3, 1, 12);
    Photo nine = make("IMG_9.CR3", t), ten = make("IMG_10.CR3", t);
    Photo upper = make("B.jpg", t.addSecs(60)), lower = make("a.jpg", t.addSecs(60));
    // Two spellings of one name: the first has a single code point for its first letter, the
    // second a plain e followed by a combining accent. They are equal once composed.
    Photo composed = make(QString::fromUtf8("\xC3\xA9t\xC3\xA9.jpg"), t.addSecs(120));
    Photo decomposed = make(QString::fromUtf8("e\xCC\x81t\xC3\xA9.jpg"), t.addSecs(120));
    Photo undated = make("undated.jpg");
    undated.captureDate.reset();
    undated.modifiedAt = t.addSecs(90); // sorts by its file time, between the others
    nine.rating = 2;
    ten.rating = 2;
    upper.rating = 5;
    load({nine, ten, upper, lower, composed, decomposed, undated});
    AppModel& m = *model;
    const QString e1 = composed.fileName, e2 = decomposed.fileName;

    // Drops the order, for the two names whose order between themselves is left open.
    auto asSet = [](const QStringList& list) { return QSet<QString>(list.begin(), list.end()); };
    // Capture time, then the code points of the composed names: IMG_10 before IMG_9, B before a.
    EXPECT_EQ(names().mid(0, 5), (QStringList{"IMG_10.CR3", "IMG_9.CR3", "B.jpg", "a.jpg", "undated.jpg"}));
    EXPECT_EQ(asSet(names().mid(5)), (QSet<QString>{e1, e2})); // the same name once composed
    // By name, letter case is ignored and digits compare as numbers: a before B, and 9 before 10,
    // the opposite of the code point order above.
    m.setSortKey(SortKey::name);
    EXPECT_EQ(names().mid(0, 2), (QStringList{"a.jpg", "B.jpg"}));
    EXPECT_EQ(asSet(names().mid(2, 2)), (QSet<QString>{e1, e2}));
    EXPECT_EQ(names().mid(4), (QStringList{"IMG_9.CR3", "IMG_10.CR3", "undated.jpg"}));
    m.setSortKey(SortKey::rating);
    m.setSortAscending(false);
    EXPECT_EQ(names().first(), "B.jpg");
    EXPECT_EQ(names().mid(1, 2), (QStringList{"IMG_9.CR3", "IMG_10.CR3"})); // full ties: the reverse of the load order
    // Both sort choices are also written to the settings, the key by its raw text.
    EXPECT_EQ(settings->text("sortKey"), "Rating");
    EXPECT_EQ(settings->boolValue("sortAscending"), false);
}

TEST_F(VisibleListTest, TiesKeepTheirOrderHoweverOftenTheListIsSorted) {
    const QDateTime t = utc(2024, 3, 1, 12);
    Photo source = make("IMG_1.jpg", t), other = make("IMG_2.jpg", t.addSecs(1));
    load({source, other});
    AppModel& m = *model;
    // The copy is made from the selected photo and becomes the selection itself, which is how its
    // id is found.
    m.setSelection({source.id});
    m.makeVirtualCopy();
    const QString copyID = *m.selectedID();
    auto ids = [&] {
        QStringList list;
        for (const Photo& p : m.photos()) list.append(p.id == copyID ? "copy" : p.fileName);
        return list;
    };
    // Descending is the exact mirror of ascending, ties included. Under the rating key all three
    // photos tie, and the copy must still stay in the middle.
    const QStringList ascending{"IMG_1.jpg", "copy", "IMG_2.jpg"};
    const QStringList descending{"IMG_2.jpg", "copy", "IMG_1.jpg"};
    EXPECT_EQ(ids(), ascending);
    for (SortKey key : {SortKey::captured, SortKey::name, SortKey::rating}) {
        m.setSortKey(key);
        // Setting the same direction twice catches a sort that only reverses the current list: the
        // second call would turn it back.
        for (int round = 0; round < 2; ++round) {
            m.setSortAscending(false);
            m.setSortAscending(false);
            EXPECT_EQ(ids(), descending) << rawValue(key).toStdString();
            m.setSortAscending(true);
            m.setSortAscending(true);
            EXPECT_EQ(ids(), ascending) << rawValue(key).toStdString();
        }
    }
    // The key is still rating from the last round, on which these two tie, so the answer comes
    // from the tie-break and has to follow the direction too.
    EXPECT_TRUE(m.compareByKey(photo("IMG_1.jpg"), photo("IMG_2.jpg"), true));
    EXPECT_FALSE(m.compareByKey(photo("IMG_1.jpg"), photo("IMG_2.jpg"), false));
}

TEST_F(VisibleListTest, ClosedStacksShowTheirLeaderOnly) {
    Photo a = make("a.jpg"), b = make("b.jpg"), c = make("c.jpg"), d = make("d.jpg");
    a.rating = 1;
    c.rating = 1;
    d.rating = 1;
    load({a, b, c, d});
    AppModel& m = *model;
    // b leads the stack {a, b, c}; d stands alone.
    m.setStacks({{a.id, b.id}, {b.id, b.id}, {c.id, b.id}}, {{b.id, 3}});
    EXPECT_EQ(visibleNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"})); // stacks off
    m.setStacksOn(true);
    EXPECT_EQ(visibleNames(), (QStringList{"b.jpg", "d.jpg"}));
    // Collapsing affects the visible list only; the filtered photos still hold all members of a
    // closed stack.
    EXPECT_EQ(names(m.filteredPhotos()), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    m.toggleStack(b.id);
    EXPECT_EQ(visibleNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}));
    m.toggleStack(b.id);

    PhotoFilter f;
    f.minRating = 1; // hides the leader
    m.setFilter(f);
    // No other member stands in for a filtered leader: a and c pass the filter, but their closed
    // stack shows nothing.
    EXPECT_EQ(visibleNames(), QStringList{"d.jpg"});
    m.toggleStack(b.id);
    // Once opened, the stack shows those of its members that pass the filter, even without the
    // leader.
    EXPECT_EQ(visibleNames(), (QStringList{"a.jpg", "c.jpg", "d.jpg"}));
    m.toggleStack(b.id);

    // The stack was closed again just above, so seeing all three names below proves that this view
    // ignores stacks.
    m.setCullResults({}, {a.id, b.id, c.id}, {b.id}, {}, {});
    f = PhotoFilter();
    f.issue = CullIssue::similar; // looking at the look-alikes themselves: nothing collapses
    m.setFilter(f);
    EXPECT_EQ(visibleNames(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
}
