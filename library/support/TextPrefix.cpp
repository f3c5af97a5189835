#include "support/TextPrefix.h"

#include <QTextBoundaryFinder>

namespace lumivale {

QString prefixWithin(const QString& text, qsizetype maxBytes) {
    if (text.toUtf8().size() <= maxBytes) return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    qsizetype bytes = 0;
    // Count the bytes of each character once instead of re-encoding the growing prefix.
    for (qsizetype next = boundaries.toNextBoundary(); next > 0; next = boundaries.toNextBoundary()) {
        bytes += QStringView(text).sliced(end, next - end).toUtf8().size();
        if (bytes > maxBytes) break;
        end = next;
    }
    return text.left(end);
}

} // namespace lumivale
