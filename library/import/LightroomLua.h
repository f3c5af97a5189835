#pragma once

#include "import/LightroomEdit.h"

#include <QStringView>

// Lightroom Classic's develop settings as Lua table text (a catalog's per-photo settings and ".lrtemplate"
// presets), read into flat settings. The text is scanned, never run, and no tree is built: fields of nested
// tables land beside the top-level ones. Pure function, any thread.
namespace lumivale::LightroomLua {

// Three passes over the whole text, in this order:
//  1. a field whose value is a table of tables ("name = { {") becomes "list", which nothing replaces;
//  2. a field whose value is a table without braces inside takes the text between its braces, untrimmed;
//  3. a scalar (a number as written, true, false, or a string without escaped quotes, followed by ",",
//     "}" or a line break) takes its text without the quotes.
// In passes 2 and 3 the first occurrence of a name wins. Lua comments are not recognised.
LightroomSettings parse(QStringView text);

// The first title = "..." of a preset (the text between the quotes, at least one character), or none.
std::optional<QString> title(QStringView text);

// Shares equal texts between the settings of many parses (a catalog holds the same names and values
// thousands of times). Not thread-safe: one per thread.
class TextPool {
public:
    QString get(QStringView text);

private:
    QHash<QStringView, QString> pool_; // keys view the pooled strings
};

// parse, with names and short values taken from the pool.
LightroomSettings parse(QStringView text, TextPool& pool);

} // namespace lumivale::LightroomLua
