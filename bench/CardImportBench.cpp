// How long the card import's day listing takes on a card of 10,000 photos (the sheet shows the days once
// the listing is back).
#include "common/WorkDir.h"
#include "import/CardImport.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace lumivale;

namespace {

// 10,000 empty photo files in 100 folders, over 20 days.
const QString& tenThousandCard() {
    static const QString card = [] {
        const QString root = bench::workDir().filePath("card");
        for (int folder = 0; folder < 100; ++folder) {
            const QString path = QString("%1/DCIM/%2CANON").arg(root).arg(100 + folder);
            QDir().mkpath(path);
            for (int i = 0; i < 100; ++i) {
                const QString file = QString("%1/IMG_%2.CR3").arg(path).arg(folder * 100 + i, 4, 10, QChar('0'));
                QFile(file).open(QIODevice::WriteOnly);
                const time_t when = time_t(1715940000) + time_t(folder / 5) * 86400 + i * 60;
                const timespec times[2] = {{when, 0}, {when, 0}};
                ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
            }
        }
        return root;
    }();
    return card;
}

void DaysOfTenThousandPhotos(benchmark::State& state) {
    const QString& card = tenThousandCard();
    size_t days = 0;
    for (auto _ : state) {
        const auto list = CardImport::days(card);
        days = list.size();
        benchmark::DoNotOptimize(days);
    }
    state.counters["days"] = double(days);
    state.counters["files/s"] = benchmark::Counter(10000.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DaysOfTenThousandPhotos)->Unit(benchmark::kMillisecond);

} // namespace
