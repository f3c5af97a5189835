#pragma once

#include "recipe/JSONValue.h"

#include <QByteArray>
#include <memory>
#include <string_view>
#include <vector>

namespace lumivale::JSONWriter {

// Deeper text could not be parsed back (QJsonDocument stops at this depth).
inline constexpr int maxDepth = 1000;

enum class Layout {
    pretty,  // one member per line, two spaces per level
    compact, // no whitespace at all
};

// JSON text (UTF-8) of a value. Object keys come out in ascending order at every depth, numbers in the
// shortest decimal form that reads back as the same double (whole numbers without a fraction; exact
// integers beyond a double's precision digit for digit), and "/"
// inside strings as "\/". Throws RecipeJSONError for a number that is not finite or nesting deeper than
// maxDepth; nothing is returned then. Safe on any thread.
QByteArray write(const JSONValue& value, Layout layout = Layout::pretty);

// The number as the writer prints it; the value must be finite.
QByteArray numberText(double value);

// Bytes an Output writes into. Its memory is kept from one text to the next, so that a thread writing
// text after text allocates nothing once it has written the longest.
class Buffer {
public:
    void clear() { size_ = 0; }
    const char* data() const { return data_.get(); }
    size_t size() const { return size_; }
    size_t capacity() const { return capacity_; }
    QByteArray bytes() const { return QByteArray(data_.get(), qsizetype(size_)); }

    // Where the next n bytes go; the writer hands the end of what it wrote to commit.
    char* room(size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_.get() + size_;
    }
    void commit(const char* end) { size_ = size_t(end - data_.get()); }

private:
    void grow(size_t n);

    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Writes JSON text member by member onto the end of a buffer, in the writer's form; the caller gives the
// keys of each object in ascending order. Throws as write does; the buffer then holds a part of the text.
class Output {
public:
    Output(Buffer& buffer, Layout layout) : out_(buffer), pretty_(layout == Layout::pretty) {}

    void beginObject() { begin('{'); }
    void endObject() { end('}'); }
    void beginArray() { begin('['); }
    void endArray() { end(']'); }
    // A key of plain characters that need no escape.
    void key(std::string_view name);
    void key(const char* name) { key(std::string_view(name)); }
    void key(const QString& name);

    void null() { raw("null"); }
    void boolean(bool value) { raw(value ? std::string_view("true") : std::string_view("false")); }
    void number(double value);
    void integer(long long value); // exactly, also beyond a double's precision
    void string(const QString& text);
    void string(std::string_view utf8);
    void value(const JSONValue& value);

private:
    void begin(char bracket);
    void end(char bracket);
    // Before a value: the separator and line break of an array element, with room for n more bytes.
    char* item(size_t n);
    char* newline(char* p, size_t depth) const;
    // Room item and end leave beyond what they write, so that short runs are copied in fixed sizes.
    static constexpr size_t fixedIndent = 64;
    void raw(std::string_view text); // a value that needs no escape
    void quoted(std::string_view utf8); // a string's text, escaped, in quotes
    void quoted(const QString& text);   // the same, keeping lone surrogates
    // The text between the quotes, written from p on (6 bytes a byte at most); returns its end.
    static char* escaped(char* p, std::string_view utf8, bool atStart);

    Buffer& out_;
    bool pretty_;
    bool afterKey_ = false;
    std::vector<int> counts_; // the members written so far in each open container
};

} // namespace lumivale::JSONWriter
