// Moving over from Lightroom Classic: reading a 50,000-photo catalog, importing it into the library, and
// reading the edits saved with 10,000 photos. Each import benchmark runs on all cores and on 2
// (argument "cores").
//
// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "catalog/Catalog.h"
#include "catalog/FolderPaths.h"
#include "db/DatabaseQueue.h"
#include "fixtures/FixtureImages.h"
#include "fixtures/LightroomCatalogWriter.h"
#include "import/LightroomCatalog.h"
#include "import/LightroomImport.h"
#include "import/LightroomLua.h"
#include "import/LightroomXMP.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <thread>

using namespace lumivale;

namespace {

// Must divide evenly by folderCount, because the fixture puts photoCount / folderCount = 250
// photos in a folder. With a remainder, fewer photos would be made than the item checks expect.
constexpr int photoCount = 50'000;
constexpr int folderCount = 200;
constexpr int collectionCount = 200;
// The first 2,000 photos get a copy, which fills folders 0 to 7 (8 x 250). Copies come on top of
// photoCount.
constexpr int virtualCopyCount = 2'000;
constexpr int savedEditCount = 10'000;

// The folder is made on the first call and removed with its contents when the process exits. The
// fixtures kept here are handed around as paths, so nothing holds one of their files open through
// this object.
QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

// A develop-settings text of about 6 KB, as Lightroom Classic keeps one per photo: some 170 sliders,
// a few curves, and for every tenth photo a list of spot corrections.
QString developText(int i) {
    // Slider values depend on i modulo 61, band values on i modulo 41 and curves on i modulo 20.
    // These share no factor, so a text would first repeat after 61 x 41 x 20 = 50,020 photos, and
    // the 50,000 texts all differ. Keep that in mind when changing a modulus.
    static const char* names[] = {
        "AutoLateralCA", "AutoWhiteVersion", "Blacks2012", "BlueHue", "BlueSaturation", "Brightness",
        "CameraProfile", "Clarity2012", "ColorNoiseReduction", "ColorNoiseReductionDetail",
        "ColorNoiseReductionSmoothness", "Contrast2012", "ConvertToGrayscale", "CropAngle", "CropBottom",
        "CropLeft", "CropRight", "CropTop", "DefringeGreenAmount", "DefringeGreenHueHi", "DefringeGreenHueLo",
        "DefringePurpleAmount", "DefringePurpleHueHi", "DefringePurpleHueLo", "Dehaze", "EnableCalibration",
        "EnableColorAdjustments", "EnableDetail", "EnableEffects", "EnableGrayscaleMix", "EnableLensCorrections",
        "EnableSplitToning", "EnableToneCurve", "Exposure2012", "GrainAmount", "GrainFrequency", "GrainSize",
        "GreenHue", "GreenSaturation", "HasCrop", "Highlights2012", "IncrementalTint", "LensManualDistortionAmount",
        "LensProfileEnable", "LensProfileSetup", "LuminanceNoiseReductionContrast", "LuminanceNoiseReductionDetail",
        "LuminanceSmoothing", "ParametricDarks", "ParametricHighlightSplit", "ParametricHighlights",
        "ParametricLights", "ParametricMidtoneSplit", "ParametricShadowSplit", "ParametricShadows",
        "PerspectiveAspect", "PerspectiveHorizontal", "PerspectiveRotate", "PerspectiveScale", "PerspectiveUpright",
        "PerspectiveVertical", "PerspectiveX", "PerspectiveY", "PostCropVignetteAmount", "PostCropVignetteFeather",
        "PostCropVignetteHighlightContrast", "PostCropVignetteMidpoint", "PostCropVignetteRoundness",
        "PostCropVignetteStyle", "ProcessVersion", "RedHue", "RedSaturation", "Saturation", "ShadowTint",
        "Shadows2012", "SharpenDetail", "SharpenEdgeMasking", "SharpenRadius", "Sharpness", "SplitToningBalance",
        "SplitToningHighlightHue", "SplitToningHighlightSaturation", "SplitToningShadowHue",
        "SplitToningShadowSaturation", "Temperature", "Texture", "Tint", "ToneCurveName2012", "Vibrance",
        "VignetteAmount", "VignetteMidpoint", "WhiteBalance", "Whites2012"};
    static const char* bands[] = {"Red", "Orange", "Yellow", "Green", "Aqua", "Blue", "Purple", "Magenta"};
    QString text = QStringLiteral("s = {\n");
    // One allocation up front, with room beyond the 5,800 characters that the padding at the end
    // aims for.
    text.reserve(6500);
    // Runs on through both loops below, so neighbouring settings of one photo get different
    // values.
    int n = 0;
    // Values stay within -30 to 30: for photo 1 the first name gets 7 % 61 - 30 = -23, the next
    // one -22.
    for (const char* name : names)
        text += QStringLiteral("\t%1 = %2,\n").arg(QLatin1StringView(name)).arg((i * 7 + n++) % 61 - 30);
    // Four prefixes times eight bands give 32 settings, with values from -20 to 20.
    for (const char* prefix : {"HueAdjustment", "SaturationAdjustment", "LuminanceAdjustment", "GrayMixer"})
        for (const char* band : bands)
            text += QStringLiteral("\t%1%2 = %3,\n").arg(QLatin1StringView(prefix), QLatin1StringView(band)).arg((i + n++) % 41 - 20);
    // A curve is one flat list of six numbers, of which only the second changes with the photo,
    // from 0 to 19.
    for (const char* curve : {"ToneCurvePV2012", "ToneCurvePV2012Red", "ToneCurvePV2012Green", "ToneCurvePV2012Blue"})
        text += QStringLiteral("\t%1 = {\n\t\t0,\n\t\t%2,\n\t\t128,\n\t\t131,\n\t\t255,\n\t\t255,\n\t},\n")
                    .arg(QLatin1StringView(curve)).arg(i % 20);
    text += QStringLiteral("\tWhiteBalance = \"As Shot\",\n\tTreatment = \"Color\",\n");
    // A photo with spots gets the whole RetouchInfo block eight times, with centerX running from
    // 0.0 to 0.7. It comes before the padding, so these photos get fewer padding lines rather than
    // a longer text.
    if (i % 10 == 0)
        for (int spot = 0; spot < 8; ++spot)
            text += QStringLiteral("\tRetouchInfo = {\n\t\t{ centerX = 0.%1, centerY = 0.5, radius = 0.02, sourceX = 0.4, },\n\t},\n").arg(spot);
    while (text.size() < 5800) text += QStringLiteral("\tToolkitIdentifier%1 = \"com.adobe.lightroom\",\n").arg(text.size());
    // The padding above names its keys after the length reached so far, so no two of them are
    // alike. This brace closes the table opened by "s = {".
    return text + QStringLiteral("}\n");
}

// The bytes of an 8 x 8 JPEG, written as every photo of the benchmarks.
QByteArray tinyJpeg() {
    // The picture is encoded once to a file and read back, so that the fixtures can write the same
    // bytes thousands of times without encoding again. A sample that can't be opened gives an
    // empty array.
    const QString sample = workDir().filePath("sample.jpg");
    fixtures::writeJPEG(sample, 8, 8);
    QFile in(sample);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// 50,000 tiny JPEGs in 200 folders, and a catalog of them with develop settings, keywords, 200
// collections and 2,000 virtual copies. Made once per run.
struct LightroomLibrary {
    // Without a slash at the end; the catalog writer gets one added below.
    QString root;
    QString catalog;
};

// Built on the first call and shared by the benchmarks after that. Callers ask for it outside
// their timed part, since the first call writes 50,000 files and a catalog.
const LightroomLibrary& library() {
    static const LightroomLibrary made = [] {
        LightroomLibrary lib;
        // The files, the catalog's root folder and the later scan all start from this one string,
        // so that a photo has the same path in all three.
        lib.root = standardizedPath(workDir().filePath("Pictures"));
        lib.catalog = workDir().filePath("Lightroom Catalog.lrcat");
        const QByteArray bytes = tinyJpeg();
        // One task owns one folder, so the tasks share only data they read.
        tbb::parallel_for(0, folderCount, [&](int f) {
            const QString folder = QStringLiteral("%1/2023/day-%2").arg(lib.root).arg(f, 3, 10, QChar(u'0'));
            QDir().mkpath(folder);
            for (int k = 0; k < photoCount / folderCount; ++k) {
                // The number is folder x 1000 + position, which stays unique across folders
                // because a folder holds just 250 photos: folder 3, photo 7 becomes
                // IMG_003007.jpg.
                QFile out(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(f * 1000 + k, 6, 10, QChar(u'0')));
                out.open(QIODevice::WriteOnly);
                out.write(bytes);
            }
        });
        // The catalog is written on one thread, parents first: photos need the ids of their
        // folder, keywords and collections.
        fixtures::LightroomCatalogWriter w(lib.catalog);
        const qint64 root = w.addRoot(lib.root + "/");
        std::vector<qint64> keywords;
        for (int k = 0; k < 300; ++k) keywords.push_back(w.addKeyword(QStringLiteral("keyword %1").arg(k)));
        std::vector<qint64> collections;
        for (int c = 0; c < collectionCount; ++c) collections.push_back(w.addCollection(QStringLiteral("Album %1").arg(c)));
        for (int f = 0; f < folderCount; ++f) {
            const qint64 folder = w.addFolder(root, QStringLiteral("2023/day-%1/").arg(f, 3, 10, QChar(u'0')));
            for (int k = 0; k < photoCount / folderCount; ++k) {
                // The running number of the photo over all folders, from 0 to 49,999: folder 3,
                // photo 7 is 3 x 250 + 7 = 757.
                const int i = f * (photoCount / folderCount) + k;
                // Has to follow the same pattern as the file names written above, or the catalog
                // would point to photos that aren't on disk.
                const QString name = QStringLiteral("IMG_%1.jpg").arg(f * 1000 + k, 6, 10, QChar(u'0'));
                // The first number runs from 0 to 5 and the second from -1 to 1. Photo 757 gets 1,
                // 0 and "Red"; every fifth photo is "Green".
                const qint64 image = w.addPhoto(folder, name, {i % 6, i % 3 - 1, i % 5 ? "Red" : "Green"});
                w.addDevelopSettings(image, developText(i));
                // Steps of 97 within 300 keep a photo's three keywords distinct: photo 250 gets
                // numbers 250, 47 and 144.
                for (int t = 0; t < 3; ++t) w.tag(image, keywords[size_t((i + t * 97) % 300)]);
                // Every fifth photo joins one collection, 10,000 in all, so each of the 200
                // collections holds 50. Photo 1005 goes to 201 % 200 = 1, "Album 1". None stays
                // empty, and the import check counts on all 200 arriving.
                if (i % 5 == 0) w.addToCollection(collections[size_t(i / 5 % collectionCount)], image);
                // A copy has the folder and name of its photo and names that photo's id as its
                // master. It gets no develop settings, keywords or collections of its own.
                if (i < virtualCopyCount) w.addPhoto(folder, name, {5, 1, "Blue", image});
            }
        }
        w.finish();
        return lib;
    }();
    return made;
}

// Peak resident memory since the last reset, in MB.
void resetPeakMemory() {
    malloc_trim(0); // what earlier runs freed would otherwise count as resident
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 here sets the process's peak back to what is resident now. If the file
    // can't be opened, the old peak stays and later readings include earlier work.
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// The kernel reports the peak in kB, so a line "VmHWM: 204800 kB" gives 200. Returns 0 when the
// file or the line is missing.
double peakMemoryMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// Takes the items of one iteration. The rate counter divides by the time of the whole run, so the
// items are multiplied by the iterations first: 3 x 50,000 items in 6 s are 25,000 per second. It
// reads range(0), so the calling benchmark must be registered with a core count as its argument.
void setCounters(benchmark::State& state, double items) {
    state.counters["items_per_s"] = benchmark::Counter(items * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cores"] = double(state.range(0));
}

void catalogLoad(benchmark::State& state) {
    // Asked for before the core limit is set, so that making the fixture may use all cores even in
    // a run on 2.
    const LightroomLibrary& lib = library();
    // The limit holds as long as this object lives, which is to the end of the run, and covers TBB
    // work started deep inside the load as well.
    tbb::global_control cores(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    double peak = 0;
    for (auto _ : state) {
        // Reset before every load, so that one load's peak isn't carried into the next; the
        // highest of them is reported.
        resetPeakMemory();
        const LightroomCatalog catalog = LightroomCatalog::load(lib.catalog);
        benchmark::DoNotOptimize(catalog.items.size());
        peak = std::max(peak, peakMemoryMB());
        // The 2,000 virtual copies must not show up as items: the expected number is that of the
        // photos alone, not 52,000.
        if (catalog.items.size() != photoCount) state.SkipWithError("the catalog lost items");
    }
    setCounters(state, photoCount);
    state.counters["peak_MB"] = peak;
}
// Real time is measured because the work is spread over TBB's threads, and the CPU time of the
// calling thread would miss most of it.
BENCHMARK(catalogLoad)->Arg(int(std::thread::hardware_concurrency()))->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: SQLite's own shell running the same five queries over the same file, printing nothing.
void sqliteShellFloor(benchmark::State& state) {
    const LightroomLibrary& lib = library();
    // Searches the PATH and returns an empty string when there is no such program.
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) {
        state.SkipWithError("no sqlite3 shell (scripts/install-deps bench installs it)");
        // Once an error is set, the loop gets no iterations, so it ends at once.
        for (auto _ : state) {}
        return;
    }
    // Sending the output to /dev/null still makes the shell fetch and format the rows. The
    // comparison holds only while these queries match those of the load, so change them together.
    // The image query doesn't filter out virtual copies; it returns the master column that tells
    // them apart.
    const QByteArray queries =
        ".output /dev/null\n"
        "SELECT absolutePath FROM AgLibraryRootFolder;\n"
        "SELECT i.id_local AS id, i.rating AS rating, i.pick AS pick, i.colorLabels AS label, i.masterImage AS master,"
        " r.absolutePath AS root, f.pathFromRoot AS sub, file.idx_filename AS name FROM Adobe_images i"
        " JOIN AgLibraryFile file ON file.id_local = i.rootFile JOIN AgLibraryFolder f ON f.id_local = file.folder"
        " JOIN AgLibraryRootFolder r ON r.id_local = f.rootFolder;\n"
        "SELECT image, text FROM Adobe_imageDevelopSettings;\n"
        "SELECT ki.image AS image, k.name AS name FROM AgLibraryKeywordImage ki"
        " JOIN AgLibraryKeyword k ON k.id_local = ki.tag WHERE k.name IS NOT NULL;\n"
        "SELECT c.name AS name, ci.image AS image FROM AgLibraryCollectionImage ci"
        " JOIN AgLibraryCollection c ON c.id_local = ci.collection"
        " WHERE c.name IS NOT NULL AND c.creationId = 'com.adobe.ag.library.collection';\n";
    for (auto _ : state) {
        QProcess process;
        // Opened read-only, so the catalog that the other benchmarks share stays unchanged.
        // Starting the process is part of the measured time.
        process.start(shell, {QStringLiteral("-readonly"), lib.catalog});
        process.write(queries);
        // The shell exits at the end of its input. With the channel left open it would wait for
        // more, and the wait below, which has no time limit, would never return.
        process.closeWriteChannel();
        process.waitForFinished(-1);
    }
}
BENCHMARK(sqliteShellFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The parsing share of a load: every develop text of the catalog, in parallel.
void parseDevelopTexts(benchmark::State& state) {
    tbb::global_control cores(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    // The texts are made before the timed loop, so only parsing is measured.
    std::vector<QString> texts(photoCount);
    for (int i = 0; i < photoCount; ++i) texts[size_t(i)] = developText(i);
    qint64 bytes = 0;
    // Counts UTF-16 units, which equals the number of bytes in UTF-8 here because the texts are
    // plain ASCII.
    for (const QString& text : texts) bytes += text.size();
    for (auto _ : state) {
        // Sized in advance so that a task writes only its own slot and needs no lock. Keeping the
        // sizes also gives the parse a result that can't be optimized away.
        std::vector<qsizetype> sizes(texts.size());
        tbb::parallel_for(size_t(0), texts.size(), [&](size_t i) { sizes[i] = LightroomLua::parse(texts[i]).size(); });
        benchmark::DoNotOptimize(sizes.data());
    }
    setCounters(state, photoCount);
    state.counters["KB_per_text"] = double(bytes) / photoCount / 1024;
}
BENCHMARK(parseDevelopTexts)->Arg(int(std::thread::hardware_concurrency()))->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A sidecar of about 5 KB as Lightroom Classic writes one: some 120 settings as attributes, four curves
// as lists, marks and keywords.
QString sidecarText(int i) {
    QString attributes;
    // Every third value is negative: for photo 10, Setting3 is "-13" and Setting4 is "+14".
    for (int n = 0; n < 120; ++n)
        attributes += QStringLiteral("\n   crs:Setting%1=\"%2%3\"").arg(n).arg(QLatin1StringView(n % 3 ? "+" : "-")).arg((i + n) % 100);
    // The middle point moves with the photo but stays between the two ends: photo 7 has 67, 71.
    // The channel name fills both the opening and the closing tag.
    QString curves;
    for (const char* channel : {"", "Red", "Green", "Blue"})
        curves += QStringLiteral("\n   <crs:ToneCurvePV2012%1>\n    <rdf:Seq>\n     <rdf:li>0, 0</rdf:li>\n"
                                 "     <rdf:li>%2, %3</rdf:li>\n     <rdf:li>255, 255</rdf:li>\n    </rdf:Seq>\n"
                                 "   </crs:ToneCurvePV2012%1>")
                      .arg(QLatin1StringView(channel)).arg(60 + i % 40).arg(64 + i % 30);
    // The two long pieces go in last and in a single call, so their text isn't searched for place
    // markers. Photo 12 gets rating 0 and exposure +0.12.
    return QStringLiteral(
               "<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 5.6-c140\">\n"
               " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
               "  <rdf:Description rdf:about=\"\"\n    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
               "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
               "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
               "   xmp:Rating=\"%1\" xmp:Label=\"Red\" crs:Exposure2012=\"+0.%2\"%3>%4\n"
               "   <dc:subject>\n    <rdf:Bag>\n     <rdf:li>trip</rdf:li>\n     <rdf:li>Rock &amp; Roll</rdf:li>\n"
               "    </rdf:Bag>\n   </dc:subject>\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n"
               "<?xpacket end=\"w\"?>")
        .arg(i % 6)
        .arg(i % 90)
        .arg(attributes, curves);
}

// The reading share of saved edits: 10,000 sidecar texts parsed, in parallel.
void parseSidecars(benchmark::State& state) {
    // Covers the parsing below; the texts themselves are made on one thread.
    tbb::global_control cores(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    std::vector<QString> texts(savedEditCount);
    for (int i = 0; i < savedEditCount; ++i) texts[size_t(i)] = sidecarText(i);
    qint64 bytes = 0;
    for (const QString& text : texts) bytes += text.size();
    bool complete = true;
    for (auto _ : state) {
        std::vector<qsizetype> sizes(texts.size());
        tbb::parallel_for(size_t(0), texts.size(),
                          [&](size_t i) { sizes[i] = LightroomXMP::parse(texts[i]).settings.size(); });
        // 125 is the 120 numbered settings, Exposure2012 and four curves; rating, label and
        // keywords don't count as settings. The texts all carry the same set, so the first one
        // stands for the rest. Adding a setting to sidecarText() means changing this number.
        complete = complete && sizes.front() == 125;
    }
    if (!complete) state.SkipWithError("settings were missed");
    setCounters(state, savedEditCount);
    state.counters["KB_per_text"] = double(bytes) / savedEditCount / 1024;
}
// Also runs on a single core, which shows how the parsing scales.
BENCHMARK(parseSidecars)->Arg(int(std::thread::hardware_concurrency()))->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A library that holds the photo folders already (scanned, nothing imported), kept as a file to copy.
const QString& heldLibrary() {
    // Scanned once and then only copied, so the import benchmarks start from the same state
    // without paying for a first scan.
    static const QString path = [] {
        const QString file = workDir().filePath("held.sqlite");
        {
            // The inner scope closes the catalog before the path is handed out, because the file
            // is then copied as it lies on disk.
            Catalog catalog(file);
            catalog.scanFolder(library().root);
            catalog.addRoot(library().root);
        }
        return file;
    }();
    return path;
}

// A fresh copy of the held library in its own folder.
std::unique_ptr<Catalog> copyOfHeldLibrary(QTemporaryDir& dir) {
    // The folder belongs to the caller and must outlive the returned catalog: destroying it
    // deletes the database file. Declare it before the catalog, as the benchmark below does.
    const QString path = dir.filePath("catalog.sqlite");
    // QFile::copy doesn't overwrite, so the folder must not hold a catalog.sqlite yet.
    QFile::copy(heldLibrary(), path);
    return std::make_unique<Catalog>(path);
}

void importIntoHeldLibrary(benchmark::State& state) {
    // Loaded once, before the limit and the timing, so that reading the Lightroom catalog isn't
    // counted as importing.
    const LightroomCatalog catalog = LightroomCatalog::load(library().catalog);
    tbb::global_control cores(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    double scan = 0, mapping = 0, apply = 0, total = 0;
    bool complete = true;
    for (auto _ : state) {
        // Everything up to the matching resume is kept out of the benchmark's own time; the split
        // is measured with the separate timer.
        state.PauseTiming();
        QTemporaryDir dir;
        auto target = copyOfHeldLibrary(dir);
        // The split, timed apart on a second copy: a rescan of the held folders, the mapping alone, then
        // reading the library, mapping and writing.
        QTemporaryDir splitDir;
        // The steps below write to this copy, so the one that is imported into stays as it was
        // scanned.
        auto split = copyOfHeldLibrary(splitDir);
        QElapsedTimer timer;
        timer.start();
        split->scanFolder(library().root);
        // restart() returns the milliseconds so far and starts again from zero.
        scan += double(timer.restart());
        QHash<QString, LightroomEdit> edits;
        for (const auto& item : catalog.items) edits.insert(item.path, item.edit);
        // Drops the time spent filling the hash, which belongs to none of the three parts.
        timer.restart();
        // These recipes are thrown away; they exist only to time the mapping.
        // applyLightroomEdits() starts from the edits again, so map_and_write_ms includes a
        // mapping of its own and the two counters must not be added up.
        std::vector<EditRecipe> recipes(catalog.items.size());
        tbb::parallel_for(size_t(0), recipes.size(),
                          [&](size_t i) { recipes[i] = LightroomXMP::recipe(catalog.items[i].edit.settings); });
        mapping += double(timer.elapsed());
        LightroomImportReport ignored;
        timer.restart();
        applyLightroomEdits(*split, edits, ignored);
        apply += double(timer.elapsed());
        timer.restart();
        state.ResumeTiming();
        const LightroomImportReport report = importLightroom(*target, catalog);
        state.PauseTiming();
        total += double(timer.elapsed());
        // Every photo has develop settings and every collection has members, so a full import
        // reports exactly these two numbers.
        complete = complete && report.editsImported == photoCount && report.collections == collectionCount;
        state.ResumeTiming();
    }
    if (!complete) state.SkipWithError("the import missed edits or collections");
    setCounters(state, photoCount);
    // The sums are over all iterations, so dividing gives the average of one import.
    const double runs = double(state.iterations());
    state.counters["rescan_ms"] = scan / runs;
    state.counters["mapping_ms"] = mapping / runs;
    state.counters["map_and_write_ms"] = apply / runs;
    state.counters["import_ms"] = total / runs;
}
BENCHMARK(importIntoHeldLibrary)->Arg(int(std::thread::hardware_concurrency()))->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Unlike importIntoHeldLibrary(), the target starts empty with no folder scanned, so bringing in
// the photos themselves is part of the measured time.
void firstImport(benchmark::State& state) {
    const LightroomCatalog catalog = LightroomCatalog::load(library().catalog);
    tbb::global_control cores(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the catalog, so that the catalog is closed before its folder is deleted.
        QTemporaryDir dir;
        Catalog target(dir.filePath("catalog.sqlite"));
        state.ResumeTiming();
        const LightroomImportReport report = importLightroom(target, catalog);
        benchmark::DoNotOptimize(report.photos);
    }
    setCounters(state, photoCount);
}
BENCHMARK(firstImport)->Arg(int(std::thread::hardware_concurrency()))->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// 10,000 photos, half with a sidecar and half with the packet inside the file, in a library that holds them.
struct SavedEdits {
    QString folder;
    // A database in which the folder is scanned but no edits are read yet; the benchmark works on
    // copies of it.
    QString library;
};

// Made once, on the first call, and only read afterwards.
const SavedEdits& savedEdits() {
    static const SavedEdits made = [] {
        SavedEdits s;
        s.folder = standardizedPath(workDir().filePath("Exported"));
        QDir().mkpath(s.folder);
        const QByteArray jpeg = tinyJpeg();
        // A task writes only the files of its own photo, so the order in which they run doesn't
        // matter.
        tbb::parallel_for(0, savedEditCount, [&](int i) {
            const QByteArray packet = QStringLiteral(
                "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                "<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                "xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" xmp:Rating=\"%1\" "
                "xmp:Label=\"Red\" crs:Exposure2012=\"+0.%2\" crs:Contrast2012=\"+12\" crs:Highlights2012=\"-30\" "
                "crs:WhiteBalance=\"As Shot\"><crs:ToneCurvePV2012><rdf:Seq><rdf:li>0, 0</rdf:li>"
                "<rdf:li>255, 255</rdf:li></rdf:Seq></crs:ToneCurvePV2012><dc:subject><rdf:Bag><rdf:li>trip"
                "</rdf:li></rdf:Bag></dc:subject></rdf:Description></rdf:RDF></x:xmpmeta>").arg(i % 6).arg(i % 90).toUtf8();
            const QString photo = QStringLiteral("%1/DSC_%2.jpg").arg(s.folder).arg(i, 5, 10, QChar(u'0'));
            QFile out(photo);
            out.open(QIODevice::WriteOnly);
            out.write(jpeg);
            // Odd photos carry the packet themselves and even ones have it beside them, 5,000 of
            // each.
            if (i % 2) {
                out.write(packet); // inside the file, after the picture
            } else {
                // Cuts off ".jpg", so DSC_00042.jpg gets DSC_00042.xmp.
                QFile sidecar(photo.chopped(4) + ".xmp");
                sidecar.open(QIODevice::WriteOnly);
                sidecar.write(packet);
            }
        });
        s.library = workDir().filePath("saved.sqlite");
        // Opened only after all files are written, so that the scan finds the complete folder.
        Catalog catalog(s.library);
        catalog.scanFolder(s.folder);
        return s;
    }();
    return made;
}

void readSavedEdits(benchmark::State& state) {
    const SavedEdits& s = savedEdits();
    tbb::global_control cores(tbb::global_control::max_allowed_parallelism, size_t(state.range(0)));
    bool complete = true;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        // A fresh copy for every iteration; otherwise the second one would meet the edits that the
        // first had already stored.
        QFile::copy(s.library, dir.filePath("catalog.sqlite"));
        Catalog catalog(dir.filePath("catalog.sqlite"));
        state.ResumeTiming();
        // The full count is reached only if both kinds are read, those in sidecars and those
        // inside the photos. After a short count the && skips further imports, and the run ends as
        // an error.
        complete = complete && importXMPSidecars(catalog, s.folder).editsImported == savedEditCount;
    }
    if (!complete) state.SkipWithError("saved edits were missed");
    setCounters(state, savedEditCount);
}
BENCHMARK(readSavedEdits)->Arg(int(std::thread::hardware_concurrency()))->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
