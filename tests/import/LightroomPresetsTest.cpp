/*
 * Writes small XMP and Lua preset files into a temporary folder tree and checks which presets come
 * out of it, under which names, in which order and with which notes. The two text builders make
 * the file contents, and the fixture puts them in one of three folders whose order decides which
 * of two presets with the same name is kept. The last test leaves reading aside and saves
 * hand-made presets into a store that already holds some.
 */
#include "catalog/PresetStore.h"
#include "import/LightroomPresets.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivale;
using lumivale::testing::writeFile;

namespace {

// Without a name the crs:Name element is left out, and the tests then expect the file's base name,
// so Nameless.xmp becomes "Nameless". The settings go in unescaped as attributes of
// rdf:Description.
QByteArray xmpPreset(const char* name, const char* settings) {
    QByteArray text = "<x:xmpmeta><rdf:Description ";
    text += settings;
    text += ">";
    if (name) text += QByteArray("<crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">") + name + "</rdf:li></rdf:Alt></crs:Name>";
    return text + "</rdf:Description></x:xmpmeta>";
}

// The settings land in the inner value table, while the title sits beside that table in s. A null
// title leaves the line out, so the file name has to serve.
QByteArray luaPreset(const char* title, const char* settings) {
    QByteArray text = "s = {\n";
    if (title) text += QByteArray("\ttitle = \"") + title + "\",\n";
    return text + "\tvalue = {\n" + settings + "\n\t},\n}\n";
}

QStringList names(const QList<LightroomPreset>& presets) {
    QStringList list;
    for (const LightroomPreset& preset : presets) list.append(preset.name);
    return list;
}

struct PresetsTest : ::testing::Test {
    QTemporaryDir home;
    // Members are initialised in the order they are declared, so home must stay above folders,
    // which builds its paths from it. The list keeps the order that LightroomPresets::folders() is
    // expected to give.
    QStringList folders{home.filePath("Adobe/CameraRaw/Settings"), home.filePath("Adobe/CameraRaw/ImportedSettings"),
                        home.filePath("Adobe/Lightroom/Develop Presets")};
    void write(int folder, const QString& name, const QByteArray& bytes) {
        // A failed ASSERT returns from write only; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(writeFile(folders[folder] + "/" + name, bytes));
    }
};

} // namespace

TEST_F(PresetsTest, FoldersLieInTheUserDataFolder) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    EXPECT_EQ(LightroomPresets::folders(),
              (QStringList{data + "/Adobe/CameraRaw/Settings", data + "/Adobe/CameraRaw/ImportedSettings",
                           data + "/Adobe/Lightroom/Develop Presets"}));
}

// Only the temporary home exists here, so this covers folders that are missing, not just empty
// ones.
TEST_F(PresetsTest, NoFoldersNoPresets) { EXPECT_TRUE(LightroomPresets::read(folders).isEmpty()); }

TEST_F(PresetsTest, NamesKindsAndWhatIsKept) {
    // The vibrance is what makes this a preset, since the temperature isn't carried over.
    write(0, "WarmFilm.xmp", xmpPreset("Warm Film", "crs:Temperature=\"+10\" crs:Vibrance=\"+15\""));
    write(0, "Nameless.xmp", xmpPreset(nullptr, "crs:Exposure2012=\"0.3\""));
    // Extensions match in any case, here and in Fade.LRTEMPLATE below.
    write(0, "Punch.XMP", xmpPreset("Punch", "crs:Clarity2012=\"+30\""));
    write(0, "sub/Deep.xmp", xmpPreset(nullptr, "crs:Contrast2012=\"-20\""));
    // Hidden files are left out, and so are visible files inside a hidden folder, though both hold
    // a usable setting.
    write(0, ".Hidden.xmp", xmpPreset(nullptr, "crs:Contrast2012=\"-20\""));
    write(0, ".hidden/Inside.xmp", xmpPreset(nullptr, "crs:Contrast2012=\"-20\""));
    // A crop is dropped from presets, which leaves this file with nothing to import.
    write(0, "CropOnly.xmp", xmpPreset(nullptr, "crs:HasCrop=\"True\" crs:CropLeft=\"0.1\" crs:CropTop=\"0\" "
                                                "crs:CropRight=\"0.9\" crs:CropBottom=\"1\""));
    write(0, "Kelvin.xmp", xmpPreset(nullptr, "crs:WhiteBalance=\"Custom\" crs:Temperature=\"5500\""));
    // The content would be a valid setting, so the extension alone keeps this file out.
    write(1, "notes.txt", "crs:Exposure2012=\"1\"");
    write(2, "Old.lrtemplate", luaPreset("Old Look", "Exposure2012 = 0.5,"));
    write(2, "Fade.LRTEMPLATE", luaPreset(nullptr, "Saturation = -30,"));
    write(2, "Again.lrtemplate", luaPreset("Punch", "Contrast2012 = 50,")); // the first "Punch" wins
    // Names that differ only in case are two presets, and "Film" sorts before "film". The pair
    // needs a file system that tells case apart, or the second write would replace the first.
    write(2, "film.lrtemplate", luaPreset(nullptr, "Exposure2012 = 1,"));
    write(2, "Film.lrtemplate", luaPreset(nullptr, "Exposure2012 = 2,"));

    const QList<LightroomPreset> presets = LightroomPresets::read(folders);
    EXPECT_EQ(names(presets), (QStringList{"Deep", "Fade", "Film", "film", "Nameless", "Old Look", "Punch", "Warm Film"}));
    for (const LightroomPreset& preset : presets) {
        EXPECT_TRUE(preset.recipe.hasAdjustments()) << preset.name.toStdString();
        EXPECT_TRUE(preset.recipe.geometry.isIdentity());
    }
    // Index 6 is "Punch". The clarity of 30 shows that it came from folder 0, because
    // Again.lrtemplate in folder 2 sets only contrast.
    EXPECT_EQ(presets[6].recipe.effects.clarity, 30);
    EXPECT_EQ(presets[7].recipe.color.vibrance, 15);
    EXPECT_EQ(presets[7].recipe.whiteBalance, WhiteBalance()); // no photo, so no absolute white balance
}

// Each row is one file and the note it should leave. A preset that loses everything is refused
// with a reason. "Soft" loses two settings but keeps its clarity, so its note carries false for
// refused and the preset still arrives. The export file gives neither preset nor note, and "Grade"
// comes over whole and needs none.
TEST_F(PresetsTest, PresetsThatDoNotComeOverSaySo) {
    const struct Case {
        int folder;
        const char* file;
        QByteArray text;
        LightroomPresetNote note; // none: no note
    } cases[] = {
        {0,
         "AutoTone.lrtemplate",
         luaPreset("Auto Tone", "AutoTone = true,\nProcessVersion = \"6.7\","),
         {"Auto Tone", "it uses Auto Tone, which Lumivale doesn't have"}},
        {0,
         "Both.xmp",
         xmpPreset("Auto All", "crs:AutoExposure=\"True\" crs:WhiteBalance=\"Auto\""),
         {"Auto All", "it uses Auto Tone and Auto White Balance, which Lumivale doesn't have"}},
        {0,
         "AutoWB.xmp",
         xmpPreset("Auto WB", "crs:WhiteBalance=\"Auto\""),
         {"Auto WB", "it uses Auto White Balance, which Lumivale doesn't have"}},
        {0,
         "Profile.xmp",
         xmpPreset("Standard", "crs:CameraProfile=\"Adobe Standard\""),
         {"Standard", "it only sets a camera profile, which Lumivale doesn't have"}},
        {0,
         "Grad.lrtemplate",
         luaPreset("Grad", "GradientBasedCorrections = { { What = \"Correction\", }, },"),
         {"Grad", "it only has masks, which can't be carried over"}},
        {0,
         "Lens.lrtemplate",
         luaPreset("Lens Correction", "LensProfileEnable = 1,\nLensProfileSetup = \"LensDefaults\","),
         {"Lens Correction", "it only turns on lens correction, which Lumivale does already"}},
        {0,
         "Haze.xmp",
         xmpPreset("Haze", "crs:Dehaze=\"-15\""),
         {"Haze", "Dehaze \u221215 can't be brought over"}},
        {0,
         "Soft.xmp",
         xmpPreset("Soft", "crs:Dehaze=\"-15\" crs:Clarity2012=\"-20\" crs:PostCropVignetteRoundness=\"-13\""),
         {"Soft", "Dehaze \u221215, Vignette Roundness \u221213 can't be brought over", false}},
        {0,
         "Crop.xmp",
         xmpPreset("Crop", "crs:HasCrop=\"True\" crs:CropRight=\"0.5\""),
         {"Crop", "it only sets a crop, and presets here don't crop"}},
        {0,
         "Kelvin.xmp",
         xmpPreset("Kelvin", "crs:Temperature=\"5500\""),
         {"Kelvin", "it only sets a white balance in kelvin, which needs a photo to be carried over"}},
        {0, "Empty.xmp", "not a preset", {"Empty", "it holds no develop setting Lumivale can use"}},
        {0, "Export.lrtemplate", "s = { title = \"Export\", type = \"export\", value = { size = 2 } }\n", {}},
        {2,
         "Again.lrtemplate",
         luaPreset("Soft", "Contrast2012 = 50,"),
         {"Soft", "another preset of this name came first"}},
        {2,
         "Grade.lrtemplate",
         luaPreset("Grade", "ColorGradeGlobalHue = 200,\nColorGradeGlobalSat = 30,"),
         {}},
    };
    QList<LightroomPresetNote> expected;
    for (const Case& c : cases) {
        write(c.folder, c.file, c.text);
        // An empty name marks a row without a note, so 12 of the 14 rows are expected to report
        // something.
        if (!c.note.name.isEmpty()) expected.append(c.note);
    }
    // By name; of one name, in the order found.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        // The sort has to be stable because "Soft" occurs twice: the note on its lost settings
        // comes from folder 0 and must stay ahead of the duplicate's note from folder 2.
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    QList<LightroomPresetNote> notes;
    const QList<LightroomPreset> presets = LightroomPresets::read(folders, &notes);
    EXPECT_EQ(names(presets), (QStringList{"Grade", "Soft"}));
    EXPECT_EQ(presets[0].recipe.grade.globalHue, 200);
    // The value comes from Soft.xmp in folder 0; the refused duplicate in folder 2 sets contrast
    // only.
    EXPECT_EQ(presets[1].recipe.effects.clarity, -20);
    // This must be an ASSERT, since the loop below indexes both lists by the same i.
    ASSERT_EQ(notes.size(), expected.size());
    for (qsizetype i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].name, expected[i].name) << i;
        EXPECT_EQ(notes[i].reason, expected[i].reason) << i;
        EXPECT_EQ(notes[i].refused, expected[i].refused) << i;
    }
}

TEST_F(PresetsTest, FilesOfTwoMillionBytesOrMoreAreSkipped) {
    QByteArray fits = xmpPreset("Fits", "crs:Exposure2012=\"1\"");
    // Trailing spaces bring the file to exactly maxFileSize bytes without touching its settings.
    // That size is still read, while the next file, one byte longer, is skipped.
    fits += QByteArray(LightroomPresets::maxFileSize - fits.size(), ' ');
    write(0, "fits.xmp", fits);
    QByteArray large = luaPreset("Large", "Exposure2012 = 1,");
    large += QByteArray(LightroomPresets::maxFileSize + 1 - large.size(), ' ');
    write(0, "large.lrtemplate", large);
    // Bytes that aren't valid UTF-8 don't reject the file. The lone \xc3 in the name turns into
    // U+FFFD, and the exposure before the bad bytes still makes it a preset.
    write(0, "broken.xmp", QByteArray("crs:Exposure2012=\"1\" \xff\xfe crs:Name=\"Bro\xc3ken\""));
    EXPECT_EQ(names(LightroomPresets::read(folders)), (QStringList{"Bro\uFFFDken", "Fits"}));
}

TEST_F(PresetsTest, SavingNeverReplacesAPreset) {
    QTemporaryDir store;
    // The store has to point at the temporary folder before the first save, as the file count at
    // the end relies on that folder holding nothing else.
    PresetStore::setFolder(store.path());
    EditRecipe mine;
    mine.tone.contrast = 5;
    PresetStore::save("Mine", mine);
    PresetStore::save("Sun-Rain", mine);

    // Imported presets carry exposure 1 and the ones saved beforehand contrast 5, so the values
    // read back tell which of the two survived.
    const auto preset = [](const QString& name) {
        LightroomPreset p{name, {}};
        p.recipe.tone.exposure = 1;
        return p;
    };
    const QString longName(300, u'n');
    // Names clash by the file name they lead to, not only by their own text: "Sun/Rain" becomes
    // "Sun-Rain", which is taken. The explicit length 3 keeps the null character in "A\0B", where
    // fromUtf8 would otherwise stop after "A".
    const QList<LightroomPreset> imported{preset("Mine"),       preset("Punchy"),        preset("Sun/Rain"),
                                          preset("New"),        preset(QString::fromUtf8("A\0B", 3)), preset("..dots"),
                                          preset(longName),     preset(longName + "x"),  preset("New")};
    int existing = 0;
    // Saved and existing together account for all nine imported presets, 4 + 5.
    EXPECT_EQ(LightroomPresets::save(imported, &existing), 4); // New, A-B, -.dots, the first long name
    // Mine, built-in Punchy, Sun/Rain and the longer long name as files, New again
    EXPECT_EQ(existing, 5);

    const QList<Preset> all = PresetStore::loadAll();
    // Built-in presets are passed over, so a hit is one that was saved into the store.
    const auto find = [&](const QString& name) {
        for (const Preset& p : all)
            if (!p.builtIn && p.name == name) return std::optional<Preset>(p);
        // Both returns name the same optional type because a lambda without a declared return type
        // can deduce only one.
        return std::optional<Preset>();
    };
    EXPECT_EQ(find("Mine")->recipe.tone.contrast, 5);
    EXPECT_EQ(find("Mine")->recipe.tone.exposure, 0);
    EXPECT_EQ(find("Sun-Rain")->recipe.tone.exposure, 0);
    EXPECT_EQ(find("New")->recipe.tone.exposure, 1);
    EXPECT_TRUE(find("A-B"));
    EXPECT_TRUE(find("-.dots"));
    // Two files were saved beforehand and four were imported, so none of the five clashes left a
    // file of its own.
    EXPECT_EQ(QDir(store.path()).entryList(QDir::Files).size(), 6);
}
