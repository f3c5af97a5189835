// Benchmark driver: one card import, as the sheet runs it, from a card folder into a new folder.
//   card-import [--no-read-back] [--split] <card folder> <destination>
// --no-read-back skips reading each copy back (the copies are still flushed and named); --split prints the
// seconds of each step (summed over the files; the read-back overlaps the next file's copy) on stderr.
#include "import/CardImport.h"

#include <QString>
#include <cstdio>
#include <cstring>

using namespace lumivale;

int main(int argc, char** argv) {
    CardCopyOptions options;
    CardCopyTimes times;
    bool split = false;
    int at = 1;
    for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
        if (std::strcmp(argv[at], "--no-read-back") == 0) options.readBack = false;
        else if (std::strcmp(argv[at], "--split") == 0) split = true;
    }
    if (argc - at != 2) {
        std::fprintf(stderr, "usage: card-import [--no-read-back] [--split] <card folder> <destination>\n");
        return 2;
    }
    if (split) options.times = &times;
    try {
        const auto result = CardImport::run(CardImportPlan(QString::fromLocal8Bit(argv[at]), QString::fromLocal8Bit(argv[at + 1])),
                                            [](qint64, qint64) { return true; }, options);
        if (split)
            std::fprintf(stderr, "read %.2f  hash %.2f  write %.2f  flush %.2f  read-back %.2f  name %.2f s\n", times.read,
                         times.hash, times.write, times.flush, times.readBack, times.name);
        if (!result.failed.isEmpty()) {
            std::fprintf(stderr, "%lld copies failed\n", (long long)result.failed.size());
            return 1;
        }
        std::printf("%lld copied\n", (long long)result.copied);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
