#pragma once

#include <QByteArray>
#include <QString>

namespace lumivale {

// Compact JSON object text whose members keep the order they are added in (QJsonObject sorts them).
// Numbers must be finite.
class OrderedJSONObject {
public:
    void add(const char* key, const QByteArray& valueText);
    void add(const char* key, const QString& value);
    void add(const char* key, double value);
    void add(const char* key, int value);
    void add(const char* key, bool value);
    QByteArray text() const { return '{' + members_ + '}'; }

    // A JSON string literal of the text, quotes included.
    static QByteArray quoted(const QString& text);

private:
    QByteArray members_;
};

} // namespace lumivale
