/*
 * Runs the preset store against a real temporary folder and checks both ends of it: the files and
 * JSON that save leaves on disk, and the presets that loadAll makes of them. The fixture points
 * the store's static folder at a fresh directory before each test, so the files a test saves or
 * writes by hand are the ones listed after the built-ins. The tests cover which files count as
 * presets, how names become file names, when a save replaces a file or is refused, and what
 * deletion may touch.
 */
#include "catalog/PresetError.h"
#include "catalog/PresetStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lumivale;

namespace {

class PresetStoreTest : public ::testing::Test {
protected:
    // The folder is static state of PresetStore and outlives a test, so it is set again each time,
    // before anything is saved. Some tests point it at a missing folder, which would otherwise
    // carry over to the next one.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        PresetStore::setFolder(dir.path());
    }

    QString path(const QString& fileName) const { return dir.filePath(fileName); }

    // A failed ASSERT leaves only this helper; the calling test runs on, with the failure
    // recorded.
    void write(const QString& fileName, const QByteArray& bytes) const {
        QFile file(path(fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A file that can't be opened reads as empty bytes, and readObject then gives an empty object.
    // Tests that expect a key to be absent therefore also need a check that the file was really
    // written.
    QByteArray read(const QString& fileName) const {
        QFile file(path(fileName));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QJsonObject readObject(const QString& fileName) const {
        return QJsonDocument::fromJson(read(fileName)).object();
    }

    // Hidden and system entries are included so that a leftover temporary file with a leading dot,
    // or a pipe, shows up in the comparison too.
    QStringList folderEntries() const {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                          QDir::Name);
    }

    // Deletes the folder with its contents when the fixture is destroyed after the test.
    QTemporaryDir dir;
};

QStringList names(const QList<Preset>& presets) {
    QStringList list;
    for (const Preset& preset : presets) list << preset.name;
    return list;
}

// The user presets: what loadAll gives after the built-ins.
QList<Preset> userPresets() { return PresetStore::loadAll().mid(PresetStore::builtIns().size()); }

// The order counts as much as the names: tests pick built-ins by index, such as 3 for "Black and
// white", and expect user presets from index 7 on.
const QStringList builtInNames = {"Punchy",
                                  "Soft matte",
                                  "Warm evening",
                                  "Black and white",
                                  "Portrait: soft skin, bright eyes",
                                  "Landscape: deep sky",
                                  "Subject pop"};

// Mixes adjustments a preset carries with things it must drop: a crop, a spot, a snapshot and a
// key the recipe does not know. A round trip that merely copied the recipe would therefore be
// noticed.
EditRecipe editedRecipe() {
    EditRecipe recipe;
    recipe.whiteBalance.temperature = 12;
    recipe.tone.exposure = 0.7;
    recipe.tone.contrast = 20;
    recipe.curves.rgb = {{0, 0.1}, {1, 1}};
    recipe.color.vibrance = 15;
    recipe.detail = Detail();
    recipe.effects.clarity = 30;
    recipe.masks.push_back(Mask(QStringLiteral("sky")));
    recipe.geometry.crop = CropRect{0.1, 0.2, 0.5, 0.5};
    recipe.spots.push_back(Spot());
    recipe.snapshots.push_back(Snapshot(QStringLiteral("before"), EditRecipe()));
    recipe.unknown[QStringLiteral("futureKey")] = JSONValue(3.0);
    return recipe;
}

} // namespace

TEST_F(PresetStoreTest, AnEmptyOrMissingFolderGivesTheSevenBuiltInsInOrder) {
    EXPECT_EQ(names(PresetStore::loadAll()), builtInNames);
    // This folder is never created. Listing it must give no user presets instead of throwing.
    PresetStore::setFolder(path("missing"));
    EXPECT_EQ(names(PresetStore::loadAll()), builtInNames);
}

TEST_F(PresetStoreTest, BuiltInsCarryTheirValuesAndStayTheSameWithinARun) {
    const QList<Preset>& presets = PresetStore::builtIns();
    ASSERT_EQ(presets.size(), 7);
    for (const Preset& preset : presets) {
        EXPECT_TRUE(preset.builtIn);
        EXPECT_FALSE(preset.parts);
    }
    const EditRecipe& matte = presets[1].recipe;
    EXPECT_EQ(matte.curves.rgb, (std::vector<CurvePoint>{{0, 0.07}, {0.3, 0.3}, {1, 0.96}}));
    EXPECT_EQ(matte.color.saturation, -12);

    const EditRecipe& mono = presets[3].recipe;
    EXPECT_EQ(mono.color.saturation, -100);
    // The black and white look comes from a saturation of -100 alone; the monochrome switch stays
    // off.
    EXPECT_FALSE(mono.color.monochrome);

    const EditRecipe& portrait = presets[4].recipe;
    ASSERT_EQ(portrait.masks.size(), 3u);
    EXPECT_EQ(portrait.masks[0].name, "Soften skin");
    EXPECT_EQ(portrait.masks[0].kind, "skin");
    EXPECT_EQ(portrait.masks[0].texture, -40);
    EXPECT_EQ(portrait.masks[2].kind, "teeth");
    EXPECT_EQ(portrait.masks[2].saturation, -45);
    // Values the preset does not set keep the defaults of the mask's kind, so the feather has to
    // equal that of a newly made skin mask.
    EXPECT_EQ(portrait.masks[0].feather, Mask(QStringLiteral("skin")).feather);

    const EditRecipe& pop = presets[6].recipe;
    ASSERT_EQ(pop.masks.size(), 2u);
    EXPECT_EQ(pop.masks[1].kind, "background");
    EXPECT_EQ(pop.masks[1].exposure, -0.4);
    EXPECT_EQ(pop.tone, Tone());

    // Equal mask ids over separate calls show that the built-ins are made once per run. Masks made
    // anew at each call would get new ids, and a recipe with the preset applied would no longer
    // match it.
    EXPECT_EQ(PresetStore::builtIns()[6].recipe.masks[0].id, pop.masks[0].id);
    EXPECT_EQ(PresetStore::loadAll()[6], presets[6]);
}

TEST_F(PresetStoreTest, UserPresetsFollowTheBuiltInsSortedWithoutRegardToCase) {
    for (const char* name : {"beta", "Alpha", "gamma", "Punchy"})
        PresetStore::save(name, editedRecipe());
    const QList<Preset> all = PresetStore::loadAll();
    EXPECT_EQ(names(all.mid(0, 7)), builtInNames);
    // Sorting by character code would give Alpha, Punchy, beta, gamma. The user's "Punchy" is also
    // listed beside the built-in of that name; the "user:" prefix of its id tells them apart.
    EXPECT_EQ(names(all.mid(7)), (QStringList{"Alpha", "beta", "gamma", "Punchy"}));
    EXPECT_FALSE(all[7].builtIn);
    EXPECT_EQ(all[10].id(), "user:Punchy");
}

TEST_F(PresetStoreTest, APresetOfAllPartsRoundTripsAsItsPresetCopy) {
    const EditRecipe recipe = editedRecipe();
    PresetStore::save(QStringLiteral("Mine"), recipe, std::nullopt);
    PresetStore::save(QStringLiteral("All ten"), recipe, RecipePart::allParts());
    // No part set and the full set are written alike, without a presetParts key, and both come
    // back as a preset with no part set.
    for (const char* file : {"Mine.json", "All ten.json"}) {
        const QJsonObject object = readObject(file);
        EXPECT_FALSE(object.contains("presetParts")) << file;
        EXPECT_FALSE(object.contains("snapshots")) << file;
        EXPECT_FALSE(object.contains("futureKey")) << file;
    }

    const QList<Preset> user = userPresets();
    ASSERT_EQ(user.size(), 2);
    for (const Preset& preset : user) {
        EXPECT_FALSE(preset.parts);
        EXPECT_EQ(preset.recipe, recipe.presetCopy());
        EXPECT_TRUE(preset.recipe.geometry.isIdentity());
        EXPECT_TRUE(preset.recipe.spots.empty());
    }
}

TEST_F(PresetStoreTest, APresetOfSomePartsStoresThemInTheirOrderAndDefaultsTheRest) {
    const EditRecipe recipe = editedRecipe();
    PresetStore::save(QStringLiteral("Some"), recipe, RecipeParts{RecipePart::color, RecipePart::light});
    const QJsonObject object = readObject("Some.json");
    // The parts were passed as color, light; the file lists them in the order of the recipe parts,
    // whatever the order in the call.
    EXPECT_EQ(object.value("presetParts").toArray(), (QJsonArray{"light", "color"}));

    // Parsing the file directly, without the store, shows that the other parts were already reset
    // on saving and are not merely filtered out on loading.
    const EditRecipe stored = EditRecipe::fromJSON(read("Some.json"));
    EXPECT_EQ(stored.tone, recipe.tone);
    EXPECT_EQ(stored.color, recipe.color);
    EXPECT_EQ(stored.whiteBalance, WhiteBalance());
    EXPECT_EQ(stored.curves, Curves());
    EXPECT_EQ(stored.effects, Effects());
    EXPECT_TRUE(stored.masks.empty());

    const QList<Preset> user = userPresets();
    ASSERT_EQ(user.size(), 1);
    EXPECT_EQ(user[0].parts, (RecipeParts{RecipePart::light, RecipePart::color}));
    EXPECT_EQ(user[0].recipe.tone, recipe.tone);
    // The file's presetParts key must not linger among the recipe's unknown keys, or the preset
    // would differ from a recipe holding the same values.
    EXPECT_TRUE(user[0].recipe.unknown.empty());
}

TEST_F(PresetStoreTest, AnEmptyPartSetIsSavedButNeverListed) {
    PresetStore::save(QStringLiteral("Nothing"), editedRecipe(), RecipeParts{});
    const QJsonObject object = readObject("Nothing.json");
    // An empty array differs from a missing key: without the key the preset stands for all parts,
    // with [] for none. The second kind is written as a default recipe and then left out by
    // loadAll.
    ASSERT_TRUE(object.value("presetParts").isArray());
    EXPECT_TRUE(object.value("presetParts").toArray().isEmpty());
    EXPECT_TRUE(EditRecipe::fromJSON(read("Nothing.json")).presetCopy().isDefault());
    EXPECT_TRUE(userPresets().isEmpty());
}

TEST_F(PresetStoreTest, ReadingDropsWhatAPresetDoesNotCarry) {
    // A foreign file with a crop, spots, snapshots and adjustments outside its parts.
    EditRecipe recipe = editedRecipe();
    QJsonObject object = QJsonDocument::fromJson(recipe.jsonData()).object();
    object.insert("presetParts", QJsonArray{"whiteBalance"});
    object.insert("schemaVersion", 0);
    write("Foreign.json", QJsonDocument(object).toJson());

    const QList<Preset> user = userPresets();
    ASSERT_EQ(user.size(), 1);
    // Built up from a default recipe plus the one chosen part, so anything else that got through
    // from the file would break the equality. The version 0 written above has to come back as 1.
    EditRecipe expected;
    expected.whiteBalance = recipe.whiteBalance;
    EXPECT_EQ(user[0].recipe, expected);
    EXPECT_EQ(user[0].recipe.schemaVersion, 1);
    EXPECT_EQ(user[0].parts, RecipeParts{RecipePart::whiteBalance});
}

TEST_F(PresetStoreTest, ReadPartsFollowsTheFileHead) {
    struct Case {
        const char* json;
        std::optional<RecipeParts> parts;
    };
    // In an array, items that name no part (a number, null, a nested array or object) are skipped,
    // and a part named twice counts once. An array always gives a set, even an empty one. A
    // presetParts value of another type, a missing key, a top level that is no object and
    // unparsable text give no set at all.
    const Case cases[] = {
        {R"({"presetParts": ["light", 7, "Light", null, ["color"], {"a": 1}]})", RecipeParts{RecipePart::light}},
        {R"({"presetParts": ["masks", "whiteBalance", "masks"]})", RecipeParts{RecipePart::whiteBalance, RecipePart::masks}},
        {R"({"presetParts": []})", RecipeParts{}},
        {R"({"presetParts": null})", std::nullopt},
        {R"({"presetParts": "light"})", std::nullopt},
        {R"({"tone": {}})", std::nullopt},
        {R"(["light"])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PresetStore::readParts(c.json), c.parts) << c.json;
}

TEST_F(PresetStoreTest, OnlyReadablePresetFilesWithTheExactExtensionAreListed) {
    const QByteArray good = editedRecipe().jsonData();
    write("Upper.JSON", good);
    write("Backup.json.bak", good);
    write("Broken.json", "{\"tone\": ");
    write("Array.json", "[1, 2]");
    write("Empty.json", "");
    // The length is passed because the data starts with a zero byte; without it QByteArray would
    // stop there and the file would be empty.
    write("Binary.json", QByteArray("\x00\xff\xfe{", 4));
    // A presetParts value that is no array does not spoil the file: it loads as a preset of all
    // parts, with its adjustments kept.
    write("Null parts.json", R"({"presetParts": null, "tone": {"exposure": 1}})");
    write("Text parts.json", R"({"presetParts": "light"})");
    write(".Hidden.json", good);
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.json"));
    // Opening a pipe for reading blocks until someone opens it for writing. A store that opened it
    // before checking for a regular file would hang here instead of failing.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("Pipe.json")).constData(), 0600), 0);
    {
        // Made one byte larger than the limit by resizing, without writing that much data. The
        // inner scope closes the file before the store looks at the folder.
        QFile huge(path("Huge.json"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(PresetStore::maxFileSize + 1));
    }

    const QList<Preset> user = userPresets();
    // The dot file is listed under its name, dot included, although the store itself does not
    // create such names; deletion has to cope with it as well.
    EXPECT_EQ(names(user), (QStringList{".Hidden", "Null parts", "Text parts"}));
    for (const Preset& preset : user) EXPECT_FALSE(preset.parts);
    EXPECT_EQ(user[1].recipe.tone.exposure, 1);
}

TEST_F(PresetStoreTest, SlashesAndColonsBecomeHyphens) {
    PresetStore::save(QStringLiteral("Sun/Rain: Day"), editedRecipe());
    // Each slash and colon becomes one hyphen and the space stays, so "Rain: Day" turns into
    // "Rain- Day". The listed name is the one from the file, not the one the user typed.
    EXPECT_TRUE(QFileInfo(path("Sun-Rain- Day.json")).isFile());
    EXPECT_EQ(names(userPresets()), QStringList{"Sun-Rain- Day"});
}

TEST_F(PresetStoreTest, SavingTheSamePresetAgainReplacesItsFile) {
    PresetStore::save(QStringLiteral("Sun/Rain: Day"), editedRecipe());
    EditRecipe changed;
    changed.tone.exposure = -1.5;
    // The typed name differs from the file's "Sun-Rain- Day", yet this is no clash: the file also
    // keeps the name it was saved under, and the same name may replace it.
    EXPECT_NO_THROW(PresetStore::save(QStringLiteral("Sun/Rain: Day"), changed));
    EXPECT_EQ(folderEntries(), QStringList{"Sun-Rain- Day.json"});
    const QList<Preset> user = userPresets();
    ASSERT_EQ(user.size(), 1);
    EXPECT_EQ(user[0].name, "Sun-Rain- Day");
    EXPECT_EQ(user[0].recipe, changed); // the name kept in the file is not part of the preset's recipe

    // Another name of the same file is still refused, and the saved preset stays as it was.
    const QByteArray before = read("Sun-Rain- Day.json");
    // This name gives the same file name, but the name kept in the file is a different one, so the
    // save must throw before it touches the file.
    EXPECT_THROW(PresetStore::save(QStringLiteral("Sun:Rain/ Day"), editedRecipe()), PresetError);
    EXPECT_EQ(read("Sun-Rain- Day.json"), before);
}

TEST_F(PresetStoreTest, ANameWhoseFirstCharacterIsTooLongStillMakesAListedFile) {
    // One letter with 120 combining marks: 241 bytes, more than a file name may take for one character.
    const QString name = QStringLiteral("e") + QString(120, QChar(0x0301));
    const QString file = PresetStore::fileName(name);
    // Shortening by whole characters alone would drop this single long character entirely and
    // leave ".json", a hidden file without a name. Some beginning of the character has to survive,
    // starting with its letter.
    EXPECT_NE(file, ".json");
    EXPECT_FALSE(file.startsWith(u'.')) << file.toStdString();
    EXPECT_TRUE(file.startsWith(u'e')) << file.toStdString();
    EXPECT_LE(QFile::encodeName(file).size(), 255);

    PresetStore::save(name, editedRecipe());
    EXPECT_EQ(folderEntries(), QStringList{file});
    const QList<Preset> user = userPresets();
    ASSERT_EQ(user.size(), 1);
    // The listed name is only a beginning of the typed one. The next save with the full name must
    // still recognise the file as its own and replace it, not refuse it as another preset's.
    EXPECT_TRUE(name.startsWith(user[0].name)) << user[0].name.toStdString();
    EXPECT_NO_THROW(PresetStore::save(name, EditRecipe())); // saving it again replaces it
    EXPECT_EQ(userPresets().size(), 1);
}

TEST_F(PresetStoreTest, NoNameReachesOutsideTheFolderOrMakesABadFileName) {
    const QString longName = QString(300, QChar(0x00e9));
    const QString emojiName = QStringLiteral("a") + QStringLiteral("👍").repeated(100);
    // The explicit length 8 keeps the zero character inside the name: three letters, the zero,
    // four letters. The entry with 0xd800 is half a surrogate pair, which has no valid UTF-8 form.
    const QStringList hostile = {QStringLiteral("../../escape"), QStringLiteral("/etc/passwd"),
                                 QStringLiteral(".."),           QStringLiteral("."),
                                 QStringLiteral(".hidden"),      QStringLiteral("tab\there"),
                                 QStringLiteral("line\nbreak"),  QString::fromUtf16(u"nul\u0000byte", 8),
                                 QString(QChar(0xd800)) + "x",   longName,
                                 emojiName};
    for (const QString& name : hostile) {
        const QString file = PresetStore::fileName(name);
        EXPECT_FALSE(file.contains(u'/')) << file.toStdString();
        EXPECT_FALSE(file.startsWith(u'.')) << file.toStdString();
        EXPECT_LE(QFile::encodeName(file).size(), 255) << file.toStdString();
        for (QChar c : file) EXPECT_NE(c.category(), QChar::Other_Control) << file.toStdString();
        EXPECT_NO_THROW(PresetStore::save(name, editedRecipe())) << name.toStdString();
    }
    // Everything landed in the folder as plain preset files, and nothing else is there.
    const QStringList entries = folderEntries();
    // Equal counts also mean that no two of these names ended up in the same file; such a pair
    // would have made the second save throw.
    EXPECT_EQ(entries.size(), hostile.size());
    for (const QString& entry : entries) EXPECT_TRUE(entry.endsWith(".json")) << entry.toStdString();
    EXPECT_EQ(userPresets().size(), hostile.size());
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).absoluteFilePath("../../escape.json")));

    // Long names keep whole characters: no emoji is cut in half.
    EXPECT_EQ(PresetStore::fileName(longName), QString(100, QChar(0x00e9)) + ".json");
    EXPECT_EQ(PresetStore::fileName(emojiName), QStringLiteral("a") + QStringLiteral("👍").repeated(49) + ".json");
}

TEST_F(PresetStoreTest, TwoNamesOfOneFileDoNotReplaceEachOther) {
    EditRecipe first = editedRecipe();
    PresetStore::save(QStringLiteral("a-b"), first);
    const QByteArray before = read("a-b.json");

    EditRecipe second;
    second.tone.exposure = -2;
    EXPECT_THROW(PresetStore::save(QStringLiteral("a/b"), second), PresetError);
    EXPECT_THROW(PresetStore::save(QStringLiteral("a:b"), second), PresetError);
    EXPECT_EQ(read("a-b.json"), before);

    // Saving under the same name replaces the file, as the user asked.
    PresetStore::save(QStringLiteral("a-b"), second);
    EXPECT_EQ(userPresets()[0].recipe.tone.exposure, -2);

    try {
        PresetStore::save(QStringLiteral("a/b"), first);
        // Without this, a save that did not throw would skip the handler and the test would pass
        // unnoticed.
        FAIL();
    } catch (const PresetError& error) {
        EXPECT_TRUE(error.message().contains("“a-b”")) << error.what();
    }
}

TEST_F(PresetStoreTest, ASaveThatCannotWriteFailsAndLeavesNothingBehind) {
    PresetStore::setFolder(path("missing"));
    EXPECT_THROW(PresetStore::save(QStringLiteral("Mine"), editedRecipe()), PresetError);
    // A failed save must not create the missing folder on the way.
    EXPECT_FALSE(QFileInfo::exists(path("missing")));

    PresetStore::setFolder(dir.path());
    EditRecipe broken = editedRecipe();
    // JSON has no form for NaN, so the failure comes from writing the recipe and has the recipe's
    // error type, not PresetError.
    broken.tone.exposure = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(PresetStore::save(QStringLiteral("Mine"), broken), RecipeJSONError);
    EXPECT_THROW(PresetStore::save(QString(), editedRecipe()), PresetError);
    EXPECT_TRUE(folderEntries().isEmpty());

    PresetStore::save(QStringLiteral("Mine"), editedRecipe());
    PresetStore::save(QStringLiteral("Mine"), EditRecipe());
    EXPECT_EQ(folderEntries(), QStringList{"Mine.json"}); // no temporary files left
}

TEST_F(PresetStoreTest, DeletingRemovesOnlyTheUserPresetsFile) {
    PresetStore::save(QStringLiteral("Punchy"), editedRecipe());
    PresetStore::save(QStringLiteral("Sun/Rain"), editedRecipe());
    PresetStore::save(QStringLiteral("Keep"), editedRecipe());
    // Written by hand because save does not produce a name with a leading dot. Deletion must find
    // the file by its listed name, and not only through the name that saving would have given it.
    write(".Foreign.json", editedRecipe().jsonData());

    PresetStore::deletePreset(QStringLiteral("Punchy"));
    PresetStore::deletePreset(QStringLiteral("Sun/Rain"));
    PresetStore::deletePreset(QStringLiteral(".Foreign")); // as listed
    // Deleting a preset that has no file is not an error; an exception here would fail the test.
    PresetStore::deletePreset(QStringLiteral("Not there"));
    // Must not reach "Keep", as it would if the directory part were simply cut off the name.
    PresetStore::deletePreset(QStringLiteral("../Keep"));
    EXPECT_EQ(names(PresetStore::loadAll()), builtInNames + QStringList{"Keep"});
}
