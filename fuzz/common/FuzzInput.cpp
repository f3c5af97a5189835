/*
 * Carries the fuzzer's bytes into one scratch folder per process and aborts when a write or a
 * checked property fails.
 */
#include "common/FuzzInput.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace lumivale::fuzz {

QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString scratchFolder() {
    // The folder goes when this static is destroyed at normal exit; an abort skips that and leaves
    // it behind.
    static const auto dir = std::make_unique<QTemporaryDir>();
    return dir->path();
}

QString writeScratch(const QString& name, const QByteArray& bytes) {
    const QString path = scratchFolder() + QLatin1Char('/') + name;
    QFile file(path);
    // Truncating keeps a longer earlier input's tail out of this one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

} // namespace lumivale::fuzz
