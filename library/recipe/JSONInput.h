#pragma once

#include "recipe/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <simdjson.h>
#include <string_view>

// Reading JSON text straight from its bytes with simdjson's On-Demand parser, by the rules of
// QJsonDocument::fromJson: the texts it refuses are refused here too (each value is checked as it is read,
// so a reader must visit every value), except that a number too large for a double reads as unreadable
// and one too small as 0. Used by the readers of recipes and of the documents that hold them.
namespace lumivale::JSONInput {

namespace ondemand = simdjson::ondemand;

// Qt's parser refuses containers nested deeper than this, and so does this reader.
inline constexpr int maxNesting = 1024;

enum class Kind { object, array, string, number, boolean, null };

struct Number {
    double value = 0;
    std::optional<long long> integer; // written without fraction or exponent and within 64 bits
    bool unreadable = false;          // too large for a double
};

// What the value is, from its first character. Throws RecipeJSONError when it starts no JSON value.
Kind kind(ondemand::value& value);
// Each throws RecipeJSONError for a token that is not one of its kind.
Number number(ondemand::value& value);
// The same for a number's token alone, with no whitespace around it.
Number number(std::string_view token);
bool boolean(ondemand::value& value);
void null(ondemand::value& value);
QString string(ondemand::value& value);
// A member's key, unescaped; value is the member's value, not yet read. The bytes are the key's own (no
// copy) when it holds no escape.
std::string_view key(ondemand::field& field, ondemand::value& value, QByteArray& unescaped);
// UTF-8 as text (a key from key(), say); unlike QString::fromUtf8, keeps a leading byte order mark.
QString utf8Text(std::string_view utf8);

// nesting counts the containers around the value; a container inside is refused past maxNesting.
ondemand::object object(ondemand::value& value, int nesting);
ondemand::array array(ondemand::value& value, int nesting);

// The value as a JSONValue: none when it holds an unreadable number or nests deeper than
// JSONValue::maxDepth below depth. Every part of it is checked either way.
std::optional<JSONValue> value(ondemand::value& value, int nesting, int depth = 0);
// Checks the value and all inside it, keeping nothing.
void check(ondemand::value& value, int nesting);
// The JSONValue of a number by the rules of JSONValue::fromQJsonValue; none when unreadable.
std::optional<JSONValue> numberValue(const Number& number);

// Parses the text (a leading byte order mark is skipped, as Qt does) and hands its top-level value to
// read(ondemand::value&), then checks that nothing but whitespace follows. Throws RecipeJSONError when
// the text is not JSON or its top level is not an object or array. Not re-entrant on a thread: read must
// not parse another text.
template <typename Read>
auto parse(const QByteArray& bytes, Read&& read);

// ---- the parser's state on this thread ----
struct Parsing {
    ondemand::parser parser;
    std::string padded; // the text with simdjson's padding after it, reused
};
Parsing& parsing();
ondemand::document& begin(Parsing& state, const QByteArray& bytes, ondemand::document& document);
void end(ondemand::document& document);
[[noreturn]] void refuse();

template <typename Read>
auto parse(const QByteArray& bytes, Read&& read) {
    Parsing& state = parsing();
    ondemand::document document;
    try {
        begin(state, bytes, document);
        ondemand::value top = document.get_value();
        if constexpr (std::is_void_v<decltype(read(top))>) {
            read(top);
            end(document);
        } else {
            auto result = read(top);
            end(document);
            return result;
        }
    } catch (const simdjson::simdjson_error&) {
        refuse();
    }
}

} // namespace lumivale::JSONInput
