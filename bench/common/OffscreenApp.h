#pragma once

// The widget benchmarks' surroundings: an offscreen application with cache and data folders of its own, a
// model on a scratch catalog, thumbnails made at once, and the figures they print.

#include "model/AppModel.h"
#include "model/Settings.h"
#include "model/ThumbnailSource.h"
#include "model/VolumeWatch.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace lumivale::bench {

inline QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// The application, once, named after the program; the user's thumbnail files are never touched.
inline void ensureOffscreenApp(const char* programName) {
    if (QCoreApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch().filePath("cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch().filePath("data")));
    static int argc = 1;
    static QByteArray name(programName);
    static char* argv[] = {name.data(), nullptr};
    new QApplication(argc, argv);
}

struct QuietWatch : VolumeWatch {
    void install() override {}
};

// Thumbnails as the files give them (480 by 320, 8-bit), made at once: the figures are the views' own.
struct InstantThumbnails : ThumbnailSource {
    std::optional<QImage> render(const Photo& photo, const EditRecipe&) override { return stored(photo); }
    std::optional<QImage> stored(const Photo& photo) override {
        QImage image(480, 320, QImage::Format_RGB888);
        image.fill(QColor::fromHsv(int(qHash(photo.id) % 360), 90, 160));
        return image;
    }
    bool hasEdited(const Photo&) override { return false; }
};

// A model on a catalog and settings of its own, named `name` in the scratch folder.
inline std::unique_ptr<AppModel> makeScratchModel(const QString& name, std::shared_ptr<ThumbnailSource> thumbnails) {
    AppModel::Environment env;
    env.settings = std::make_shared<Settings>(scratch().filePath(name + ".ini"));
    env.volumeWatch = std::make_shared<QuietWatch>();
    env.catalogPath = scratch().filePath(name + ".sqlite");
    env.dailyBackup = false;
    if (thumbnails) env.thumbnailSource = std::move(thumbnails);
    return std::make_unique<AppModel>(env);
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace lumivale::bench
