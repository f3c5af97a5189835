/*
 * Keeps a photo's edits in a JSON file beside it. Both directions take the path from url, so read
 * looks where write stored.
 */
#include "catalog/Sidecar.h"

#include "support/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

namespace lumivale::Sidecar {

QString url(const QString& photoPath) { return photoPath + QStringLiteral(".lumivale.json"); }

std::optional<EditRecipe> read(const QString& photoPath) {
    const QString path = url(photoPath);
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > maxFileSize) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Asks for one byte past the limit, so a file that grew after the size check shows itself and
    // is refused.
    const QByteArray bytes = file.read(maxFileSize + 1);
    if (bytes.size() > maxFileSize || file.error() != QFileDevice::NoError) return std::nullopt;
    try {
        return EditRecipe::fromJSON(bytes).normalized();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void write(const EditRecipe& recipe, const QString& photoPath) {
    const QString path = url(photoPath);
    if (recipe.isDefault()) {
        QFile::remove(path);
        return;
    }
    QByteArray bytes;
    try {
        // Encoded before the file is touched, so a recipe that throws leaves the old sidecar in
        // place.
        bytes = recipe.jsonData();
    } catch (const std::exception&) {
        return;
    }
    writeFileAtomically(path, bytes);
}

} // namespace lumivale::Sidecar
