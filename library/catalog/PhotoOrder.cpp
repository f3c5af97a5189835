// TBB before Qt: Qt's keyword macros clash with TBB's headers.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "catalog/PhotoOrder.h"

#include "support/NFC.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>
#include <vector>

namespace lumivale::PhotoOrder {

namespace {

// UTF-16 order differs from code point order only where surrogates meet U+E000..U+FFFF; shifting those
// ranges makes unit order equal to code point order.
int codePointCompare(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y) continue;
        if (x >= 0xD800 && y >= 0xD800) {
            x = char16_t(x >= 0xE000 ? x - 0x800 : x + 0x2000);
            y = char16_t(y >= 0xE000 ? y - 0x800 : y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct Key {
    qint64 date;
    QString name;
    QString path;
};

QCollator& nameCollator() {
    thread_local QCollator collator = [] {
        // Qt compares plain code units under the C locale, ignoring numeric mode and case; the file
        // browser's order must not depend on the environment having a locale.
        QLocale locale;
        if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator c(locale);
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// Keys and comparisons run in parallel: the whole library is sorted this way each time it loads.
void sortPhotos(QList<Photo>& photos, bool withPath) {
    const size_t count = size_t(photos.size());
    Photo* data = photos.data();
    std::vector<Key> keys(count);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 1024), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i != range.end(); ++i) {
            const Photo& photo = data[i];
            keys[i] = {photo.date().toMSecsSinceEpoch(), nfc(photo.fileName), withPath ? nfc(photo.path) : QString()};
        }
    });
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    // Ties fall back to the list order, which makes the unstable parallel sort give the stable order.
    tbb::parallel_sort(order.begin(), order.end(), [&](size_t l, size_t r) {
        const Key& a = keys[l];
        const Key& b = keys[r];
        if (a.date != b.date) return a.date < b.date;
        if (const int c = codePointCompare(a.name, b.name)) return c < 0;
        if (withPath)
            if (const int c = codePointCompare(a.path, b.path)) return c < 0;
        return l < r;
    });
    // Put each photo in place by following the permutation's cycles: one move per photo, no second list.
    std::vector<bool> placed(count, false);
    for (size_t start = 0; start < count; ++start) {
        if (placed[start] || start == order[start]) continue;
        Photo held = std::move(data[start]);
        size_t target = start;
        for (;;) {
            placed[target] = true;
            const size_t source = order[target];
            if (source == start) break;
            data[target] = std::move(data[source]);
            target = source;
        }
        data[target] = std::move(held);
    }
}

} // namespace

int compareText(const QString& a, const QString& b) { return codePointCompare(nfc(a), nfc(b)); }

int compareNames(const QString& a, const QString& b) { return nameCollator().compare(a, b); }

QCollatorSortKey nameSortKey(const QString& name) { return nameCollator().sortKey(name); }

void sortByDateAndName(QList<Photo>& photos) { sortPhotos(photos, false); }

void sortByDateNameAndPath(QList<Photo>& photos) { sortPhotos(photos, true); }

} // namespace lumivale::PhotoOrder
