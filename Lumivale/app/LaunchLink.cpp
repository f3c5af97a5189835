#include "app/LaunchLink.h"

#include <cstring>

namespace lumivale {

LaunchLink::LaunchLink(int argc, char** argv) {
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const std::size_t length = std::strlen(argv[i]);
        if (length < 9 || qstrnicmp(argv[i], "lumivale:", 9) != 0) continue;
        taken_.emplace_back(argv[i], QByteArray(argv[i], qsizetype(length)));
        // In place: the kernel shows this very memory as the command line.
        std::memset(argv[i], 0, length);
    }
}

QString LaunchLink::link(int argc, char** argv) const {
    if (argc < 2 || !argv || !argv[1]) return {};
    for (const auto& [where, text] : taken_) {
        if (where == argv[1]) return QString::fromLocal8Bit(text);
    }
    return {};
}

} // namespace lumivale
