#include "support/BaseName.h"

#include "support/TextPrefix.h"

#include <QList>

namespace lumivale {

namespace {

bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

QString sanitizeName(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        if (c == U'/' || c == U':') out += u'-';
        else if (isNewline(c)) out += u' ';
        else {
            const auto category = QChar::category(c);
            if (category == QChar::Other_Control || category == QChar::Other_Format) out += u' ';
            else out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

QString cleanBaseName(const QString& text) {
    QString name = sanitizeName(text).trimmed();
    // Leading dots and the spaces after them go until neither is left, so no name can hide the file
    // (". .x" would otherwise become ".x").
    while (name.startsWith(u'.')) {
        while (name.startsWith(u'.')) name.remove(0, 1);
        name = name.trimmed();
    }
    if (name.toUtf8().size() > maxNameBytes) name = prefixWithin(name, maxNameBytes).trimmed();
    return name;
}

} // namespace lumivale
