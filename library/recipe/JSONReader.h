#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace lumivale::JSONReader {

// Parses JSON text as QJsonDocument::fromJson does and refuses the same texts, except that a number too
// large for a double no longer makes the whole text unreadable: it reads as a value that fits no JSON form
// (isUnreadable), so only the key or list that holds it falls back to its default. A number too small for
// a double reads as 0. Use it for every JSON document that holds recipes. Safe on any thread.
QJsonDocument parse(const QByteArray& bytes, QJsonParseError* error = nullptr);

// True for the stand-in of a number too large for a double.
bool isUnreadable(const QJsonValue& value);

} // namespace lumivale::JSONReader
