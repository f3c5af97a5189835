// The preset store: any preset file loads without crashing, and any name saves to a file that loadAll
// lists again.
#include "common/FuzzInput.h"

#include "catalog/PresetError.h"
#include "catalog/PresetStore.h"

#include <QDir>

using namespace lumivale;

namespace {

QDir emptyFolder() {
    QDir dir(fuzz::scratchFolder() + QStringLiteral("/Presets"));
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
    PresetStore::setFolder(dir.path());
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    {
        const QDir dir = emptyFolder();
        fuzz::writeScratch(QStringLiteral("Presets/Fuzz.json"), bytes);
        const QList<Preset> presets = PresetStore::loadAll();
        for (const Preset& preset : presets) preset.matches(EditRecipe());
    }
    // The same bytes as a preset's name.
    const QString name = QString::fromUtf8(bytes);
    if (name.isEmpty()) return 0;
    emptyFolder();
    try {
        PresetStore::save(name, EditRecipe());
    } catch (const std::exception&) {
        return 0;
    }
    const QString stem = PresetStore::fileName(name).chopped(5);
    bool listed = false;
    for (const Preset& preset : PresetStore::loadAll()) listed |= !preset.builtIn && preset.name == stem;
    fuzz::require(listed, "a saved preset is listed");
    return 0;
}
