#pragma once

#include <QTemporaryDir>

namespace lumivale::bench {

// The program's scratch folder for the files it writes, removed when it ends.
inline QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

} // namespace lumivale::bench
