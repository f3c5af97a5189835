/*
 * Builds JSON object text by appending: each typed add turns its value into text and passes it to
 * the QByteArray overload, the one place where members_ grows.
 */
#include "export/OrderedJSONObject.h"

#include "recipe/JSONWriter.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace lumivale {

// QJsonDocument holds arrays or objects, not a bare string, so the text is wrapped as ["text"] and
// the brackets are cut off. Qt does the escaping.
QByteArray OrderedJSONObject::quoted(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The key is written unescaped and repeats are not detected, so callers pass plain, distinct keys.
void OrderedJSONObject::add(const char* key, const QByteArray& valueText) {
    if (!members_.isEmpty()) members_ += ',';
    members_ += '"';
    members_ += key;
    members_ += "\":";
    members_ += valueText;
}

void OrderedJSONObject::add(const char* key, const QString& value) {
    add(key, quoted(value));
}

void OrderedJSONObject::add(const char* key, double value) {
    add(key, JSONWriter::numberText(value));
}

void OrderedJSONObject::add(const char* key, int value) {
    add(key, QByteArray::number(value));
}

void OrderedJSONObject::add(const char* key, bool value) {
    // The explicit QByteArray matters: a bare const char* would convert to bool first and call
    // this overload again without end.
    add(key, QByteArray(value ? "true" : "false"));
}

} // namespace lumivale
