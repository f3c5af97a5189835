#pragma once

#include "recipe/JSONValue.h"

#include <QByteArray>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Reads JSON text of the plain form this program writes, straight from its bytes and several times faster
// than the general reader (JSONInput): keys of printable ASCII, string values of well-formed UTF-8 with the
// short escapes, numbers in JSON's own grammar, values of the types the caller expects. At anything else it throws Unusual, and the caller reads
// the whole text again with the general reader, which decides what it means. So it never refuses or
// accepts a text on its own: what it returns is what the general reader would read from the same bytes.
namespace lumivale {

class JSONScanner {
public:
    struct Unusual {};

    // A key as keyIs compares it: its quoted text's first sixteen bytes as two words, with what is past them.
    class Key {
    public:
        Key() = default;
        explicit Key(std::string_view name);

    private:
        friend class JSONScanner;
        std::string_view name_;
        std::uint64_t words_[2] = {};
        std::uint64_t masks_[2] = {};
    };

    // The text is an object (after one byte order mark and whitespace) with only whitespace after it;
    // throws Unusual when its last character is not "}".
    explicit JSONScanner(const QByteArray& bytes);

    // Opens an object or array at the next token, or throws.
    void beginObject() { open('{'); }
    void beginArray() { open('['); }
    // Whether the open object or array has another member or element; consumes its separator or its
    // closing bracket. The first call after begin is first.
    bool nextMember(bool first) { return next('}', first); }
    bool nextElement(bool first) { return next(']', first); }
    // A member's key and the colon after it.
    std::string_view key();
    // Whether the next key is this one (plain characters); if so, reads it and the colon after it.
    [[gnu::always_inline]] bool keyIs(const Key& key) {
        const size_t n = key.name_.size();
        if (last_ - p_ < 16 + 2) return slowKeyIs(key.name_);
        std::uint64_t words[2];
        std::memcpy(words, p_, 16);
        if ((((words[0] ^ key.words_[0]) & key.masks_[0]) | ((words[1] ^ key.words_[1]) & key.masks_[1])) != 0)
            return false;
        if (n > 14 && !restIs(key.name_)) return false;
        p_ += n + 2;
        if (*p_ == ':')
            ++p_;
        else
            colon();
        return true;
    }
    // A string of plain characters (a key's kind).
    std::string_view string();
    // A string value: plain characters, UTF-8 and the short escapes (not \u).
    QString text();
    double number();
    std::int64_t integer(); // an integral number within 64 bits
    bool boolean();
    // Any value, as the general reader makes it (depth counts the arrays and objects around it).
    JSONValue value(int depth = 0);
    // Only whitespace is left after the object.
    void finish();

    [[noreturn]] static void unusual() { throw Unusual(); }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    // The usual runs are taken here; p_ is before the last "}".
    void skipSpace() {
        const char c = *p_;
        if (static_cast<unsigned char>(c) > ' ') return;
        if (c == ' ' && static_cast<unsigned char>(p_[1]) > ' ') { // after a colon
            ++p_;
            return;
        }
        if (c == '\n' && last_ - p_ > 8) { // a line break and an indent of fewer than eight spaces
            std::uint64_t word;
            std::memcpy(&word, p_ + 1, 8);
            const std::uint64_t other = word ^ 0x2020202020202020ULL;
            const char* const q = p_ + 1 + std::countr_zero(other) / 8;
            if (other != 0 && static_cast<unsigned char>(*q) > ' ') {
                p_ = q;
                return;
            }
        }
        skipSpaceRun();
    }
    void skipSpaceRun();
    void colon() {
        skipSpace();
        if (*p_ != ':') unusual();
        ++p_;
    }
    void open(char bracket);
    bool slowKeyIs(std::string_view name);
    bool restIs(std::string_view name) const;
    bool next(char closing, bool first) {
        skipSpace();
        const char c = *p_;
        if (c == closing) {
            close();
            return false;
        }
        if (!first) {
            if (c != ',') unusual();
            ++p_;
            skipSpace();
        }
        return true;
    }
    void close();
    double unusualNumber(const char* begin);
    // Reads a string of plain characters into out; false, and nothing read, for any other string.
    bool plainString(std::string_view& out);
    QString unusualText();

    // Deeper text is left to the general reader, which knows the nesting limit.
    static constexpr int maxDepth = 512;

    const char* p_;
    std::string unescaped_; // a string's bytes without its escapes, reused
    // The text's last "}": every read stops at it or before, since the bytes need not end in a zero.
    const char* last_;
    int depth_ = 0; // open objects and arrays
};

} // namespace lumivale
