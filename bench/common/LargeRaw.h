#pragma once

// A warm 24 MP RAW photo for the benchmarks that render as the editor does.

#include "fixtures/SyntheticDng.h"
#include "render/PhotoSource.h"
#include "WorkDir.h"

#include <QString>

#include <memory>

namespace lumivale::bench {

// A synthetic 24 MP RAW (6000 x 4000, noise of 1% of the white level) written into workDir() on first
// use; empty when it could not be written.
inline const QString& largeDngPath() {
    static const QString path = [] {
        const QString file = workDir().filePath(QStringLiteral("bench-24mp.dng"));
        fixtures::DngOptions options;
        options.width = 6000;
        options.height = 4000;
        options.noise = 0.01;
        return fixtures::writeDNG(file, options) ? file : QString();
    }();
    return path;
}

// That photo opened once and kept open, as the photo being edited: what the source keeps (its decode)
// stays warm between renders. Null when the file could not be written or opened.
inline PhotoSource* warmSource() {
    static const std::shared_ptr<PhotoSource> source =
        largeDngPath().isEmpty() ? nullptr : PhotoSource::open(largeDngPath());
    return source.get();
}

} // namespace lumivale::bench
