/*
 * Turns edit recipes into JSON text and back. Each record type has one list of its keys, and the
 * writer, the general reader and the scanner all work from these lists, so the three agree on
 * names and order. Decoding tries the scanner first; when it throws Unusual, its half-filled
 * recipe is dropped and the whole text goes to the general reader, which puts defaults in place of
 * unreadable values. Masks within masks and recipes within snapshots are followed by recursion,
 * bounded by EditRecipe::maxNesting. Texts are written into one buffer per thread, which each new
 * text clears.
 */
#include "recipe/RecipeJSON.h"

#include "recipe/JSONInput.h"
#include "recipe/JSONScanner.h"
#include "recipe/JSONWriter.h"
#include "recipe/RecipeJSONError.h"
#include "support/Uuid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <variant>

namespace lumivale::RecipeJSON {

namespace {

namespace ondemand = JSONInput::ondemand;
using JSONInput::Kind;
using JSONWriter::Output;

// A recipe's text, written again and again on each thread, goes into the same memory.
JSONWriter::Buffer& scratch() {
    // A buffer grown for a huge recipe gives its memory back.
    constexpr size_t keptCapacity = size_t(16) << 20;
    // One buffer per thread needs no lock, but a second call on the same thread clears what the
    // first one wrote, so a caller takes its bytes() before anything else asks for the buffer.
    thread_local JSONWriter::Buffer buffer;
    // The size is looked at on the next use, not when a text is finished, so a buffer above 16 <<
    // 20 = 16,777,216 stays in memory until its thread writes again.
    if (buffer.capacity() > keptCapacity) buffer = JSONWriter::Buffer();
    buffer.clear(); // keeps the capacity
    return buffer;
}

// Writing stops with an error at the same limit at which readMask() and readSnapshot() refuse a
// value. Without it a deeper recipe could be saved, and reading it back would empty the list that
// holds the deep item. A level equal to maxNesting still passes.
void checkNesting(int level) {
    if (level > EditRecipe::maxNesting)
        throw RecipeJSONError("The recipe's masks or versions are nested too deeply to be saved.");
}

// ---- Values -----------------------------------------------------------------------------------------------

// The number, or none when the value is no readable number (it is checked either way).
std::optional<double> readNumber(ondemand::value& v, int nesting) {
    // The parser works on demand, so a value nobody looks at is not examined. That is why each
    // reader here hands a value of the wrong kind to check() before it answers none.
    if (JSONInput::kind(v) != Kind::number) {
        JSONInput::check(v, nesting);
        return std::nullopt;
    }
    const JSONInput::Number n = JSONInput::number(v);
    if (n.unreadable) return std::nullopt;
    return n.value;
}

// A number with an integral value that fits a signed 64-bit integer.
std::optional<std::int64_t> readInteger(ondemand::value& v, int nesting) {
    // The integer form is preferred to the double because a double cannot hold every integer
    // beyond 2^53; going through it could change the last digits of a large number.
    if (JSONInput::kind(v) != Kind::number) {
        JSONInput::check(v, nesting);
        return std::nullopt;
    }
    const JSONInput::Number n = JSONInput::number(v);
    if (n.unreadable) return std::nullopt;
    if (n.integer) return *n.integer;
    // The lower bound -2^63 is included because it fits the integer type, the upper bound 2^63 is
    // left out because it is one too many, and the cast below would be undefined beyond them. NaN
    // fails both comparisons. So 1000.0 gives 1000, while 2.5 gives none.
    if (n.value >= -9223372036854775808.0 && n.value < 9223372036854775808.0 && std::trunc(n.value) == n.value)
        return static_cast<std::int64_t>(n.value);
    return std::nullopt;
}

// Nothing is converted: the number 1 or the string "true" gives none, and the caller then falls
// back to the field's default.
std::optional<bool> readBool(ondemand::value& v, int nesting) {
    if (JSONInput::kind(v) != Kind::boolean) {
        JSONInput::check(v, nesting);
        return std::nullopt;
    }
    return JSONInput::boolean(v);
}

// None and an empty string are different answers: readSnapshot() accepts an empty name but refuses
// a snapshot whose name is a number or null.
std::optional<QString> readString(ondemand::value& v, int nesting) {
    if (JSONInput::kind(v) != Kind::string) {
        JSONInput::check(v, nesting);
        return std::nullopt;
    }
    return JSONInput::string(v);
}

// A list is read whole or not at all: one unreadable element empties it (the rest is still checked). The
// list is read into out, whose memory is reused.
template <typename T, typename ReadElement>
void readList(std::vector<T>& out, ondemand::value& v, int nesting, ReadElement readElement) {
    // Clearing comes before the kind is tested, so a value that is no list leaves an empty one,
    // and a repeated key replaces the earlier list instead of adding to it.
    out.clear();
    if (JSONInput::kind(v) != Kind::array) {
        JSONInput::check(v, nesting);
        return;
    }
    bool readable = true;
    for (ondemand::value item : JSONInput::array(v, nesting)) {
        // After the first unreadable element the others are no longer built, only checked, because
        // the list will be emptied anyway.
        if (!readable) {
            JSONInput::check(item, nesting + 1);
            continue;
        }
        std::optional<T> element = readElement(item, nesting + 1);
        if (element)
            out.push_back(std::move(*element));
        else
            readable = false;
    }
    // For [1, "a", 3] read as numbers, 1 is stored, "a" clears the flag, 3 is only checked, and
    // the result is empty. Keeping 1 and 3 would move 3 to another position, which matters where
    // the position has a meaning, as in the HSL bands.
    if (!readable) out.clear();
}

void readNumbers(std::vector<double>& out, ondemand::value& v, int nesting) { readList(out, v, nesting, readNumber); }

void writeNumbers(Output& out, const std::vector<double>& values) {
    out.beginArray();
    for (double value : values) out.number(value);
    out.endArray();
}

// Integers print as the generic writer prints a JSONValue made from them.
void writeInteger(Output& out, std::int64_t value) {
    // Below 2^53 = 9007199254740992 in size every integer is exactly a double, so the conversion
    // loses nothing. At the limit and beyond, the integer itself is written: 5 goes out through
    // number(5.0), 9007199254740992 through integer().
    constexpr std::int64_t exactDoubleLimit = std::int64_t(1) << 53;
    if (value >= exactDoubleLimit || value <= -exactDoubleLimit)
        out.integer(value);
    else
        out.number(double(value));
}

// ---- Records as tables of their keys ------------------------------------------------------------------------

// A key with its own reading and writing, for what is more than one value.
template <typename T>
struct Custom {
    // nesting counts the JSON depth, level counts masks within masks and recipes within snapshots.
    // They grow at different rates: a sub-mask lies two deeper in nesting, for its list and
    // itself, but one deeper in level.
    void (*read)(T&, ondemand::value&, int nesting, int level); // sets the default when unreadable
    void (*write)(Output&, const T&, int level);
    // What the scan accepts is final, so it may take only values that read would turn into the
    // same result, and must call unusual() for the rest.
    void (*scan)(T&, JSONScanner&, int level);
};

// One key of a record type. The kind of pointer held in member selects the branch taken in
// readField(), writeField() and scanFields(), so a member of a further type needs a branch in all
// three, or a Custom.
template <typename T>
struct Field {
    std::string_view key;
    // These are pointers to members, not to values, so one table serves all records of type T and
    // can be shared by all threads once it is built.
    std::variant<double T::*, bool T::*, std::int64_t T::*, QString T::*, std::vector<double> T::*, Custom<T>> member;
    JSONScanner::Key match; // the key, for the scanner
};

template <typename T>
using Table = std::vector<Field<T>>;

// Sorted by key once, the order in which the writer must give them.
template <typename T>
Table<T> sorted(Table<T> table) {
    // Thanks to the sort a table may list its keys in any order. The comparison goes byte by byte
    // and a key comes before longer ones that begin with it: denoise, denoiseClumps, denoiseColor,
    // denoiseDetail.
    std::sort(table.begin(), table.end(), [](const Field<T>& a, const Field<T>& b) { return a.key < b.key; });
    for (Field<T>& field : table) field.match = JSONScanner::Key(field.key);
    return table;
}

// A type without a member called id just fails this test instead of stopping the build, so fresh()
// and finish() can serve both sorts of record.
template <typename T>
concept HasID = std::is_same_v<decltype(T::id), QString>;

// A record made with a new id is copied from one blank record instead: a stored id replaces the id anyway,
// and making one costs more than reading the rest of the record.
template <typename T>
const T& blank() {
    // Besides its id, this record supplies the defaults that readField() puts in place of
    // unreadable values. It is const because a changed id would no longer share its text with the
    // copies made earlier, and finish() depends on that sharing.
    thread_local const T record;
    return record;
}

// A copy carries the blank record's id, which is the same for all copies on this thread. It
// therefore has to pass through finish(), or be given a stored id as the snapshot readers demand,
// before it is handed on.
template <typename T>
T fresh() {
    if constexpr (HasID<T>)
        return blank<T>();
    else
        return T();
}

// A record whose text gave no id gets a new one, as a record made anew does.
template <typename T>
void finish(T& record) {
    // isSharedWith() compares the memory behind the two strings, not their characters. An id never
    // assigned, or reset by readField(), still points at the blank record's text and is replaced;
    // an id read from the JSON has its own memory and stays.
    if constexpr (HasID<T>)
        if (record.id.isSharedWith(blank<T>().id)) record.id = newUuid();
}

// An unreadable value sets the default instead of leaving the member alone, because an earlier
// occurrence of the key may have filled it. For a mask, "feather": 20 followed by "feather": "x"
// ends as 50, the default, not 20.
template <typename T>
void readField(T& record, const Field<T>& field, ondemand::value& v, int nesting, int level) {
    std::visit(
        [&](const auto& member) {
            using Member = std::decay_t<decltype(member)>;
            if constexpr (std::is_same_v<Member, Custom<T>>) {
                member.read(record, v, nesting, level);
            } else if constexpr (std::is_same_v<Member, double T::*>) {
                if (auto n = readNumber(v, nesting)) record.*member = *n;
                else record.*member = blank<T>().*member;
            } else if constexpr (std::is_same_v<Member, bool T::*>) {
                if (auto b = readBool(v, nesting)) record.*member = *b;
                else record.*member = blank<T>().*member;
            } else if constexpr (std::is_same_v<Member, std::int64_t T::*>) {
                if (auto i = readInteger(v, nesting)) record.*member = *i;
                else record.*member = blank<T>().*member;
            } else if constexpr (std::is_same_v<Member, QString T::*>) {
                if (auto s = readString(v, nesting)) record.*member = std::move(*s);
                else record.*member = blank<T>().*member; // a blank id is replaced by a new one at the end
            } else {
                // The branch left over is the list of numbers. Unlike the single values it does
                // not go back to the blank record: an unreadable list ends up empty.
                readNumbers(record.*member, v, nesting);
            }
        },
        field.member);
}

// The value is written even when it equals the default, so a recipe already saved keeps its look
// if a default is changed later.
template <typename T>
void writeField(Output& out, const T& record, const Field<T>& field, int level) {
    out.key(field.key);
    std::visit(
        [&](const auto& member) {
            using Member = std::decay_t<decltype(member)>;
            if constexpr (std::is_same_v<Member, Custom<T>>) {
                member.write(out, record, level);
            } else if constexpr (std::is_same_v<Member, double T::*>) {
                out.number(record.*member);
            } else if constexpr (std::is_same_v<Member, bool T::*>) {
                out.boolean(record.*member);
            } else if constexpr (std::is_same_v<Member, std::int64_t T::*>) {
                writeInteger(out, record.*member);
            } else if constexpr (std::is_same_v<Member, QString T::*>) {
                out.string(record.*member);
            } else {
                writeNumbers(out, record.*member);
            }
        },
        field.member);
}

// Reads the members of an object into record: each known key on its own (the last of a repeated key
// counts), unknown ones checked and passed over.
template <typename T>
void readFields(T& record, const Table<T>& table, ondemand::object object, int nesting, int level) {
    size_t next = 0; // texts this writer made give the keys in table order
    QByteArray unescaped;
    for (ondemand::field member : object) {
        ondemand::value v = member.value();
        const std::string_view name = JSONInput::key(member, v, unescaped);
        const Field<T>* found = nullptr;
        // A text in table order hits here each time and needs no search. With the table
        // temperature, tint and a text that starts with tint, entry 0 does not match, the search
        // finds entry 1 and next becomes 2; temperature is then searched for too and sets next
        // back to 1.
        if (next < table.size() && table[next].key == name) {
            found = &table[next];
        } else {
            for (const Field<T>& field : table)
                if (field.key == name) found = &field;
        }
        // A part has no place for unknown keys, so they are lost on the next save, unlike those at
        // the top of a recipe, which go into its unknown map. next stays where it is, so the known
        // key that follows can still match at once.
        if (!found) {
            JSONInput::check(v, nesting + 1);
            continue;
        }
        next = size_t(found - table.data()) + 1;
        readField(record, *found, v, nesting + 1, level);
    }
}

// Keeps the ascending key order only because the table has been through sorted(). level is of use
// to Custom entries alone and is passed on unchanged; they add to it themselves where they go
// deeper.
template <typename T>
void writeFields(Output& out, const T& record, const Table<T>& table, int level) {
    out.beginObject();
    for (const Field<T>& field : table) writeField(out, record, field, level);
    out.endObject();
}

// ---- The plain form, scanned ------------------------------------------------------------------------------
// Each scan reads what the matching read above reads, for the values the scanner takes; at anything
// else the scanner gives up and the whole text is read again by the readers above.

template <typename T, typename ScanElement>
void scanList(std::vector<T>& out, JSONScanner& in, ScanElement scanElement) {
    // There is no flag for unreadable elements as in readList(): scanElement either returns a
    // value or throws, and the throw abandons the whole scan.
    out.clear();
    in.beginArray();
    for (bool first = true; in.nextElement(first); first = false) out.push_back(scanElement());
}

void scanNumbers(std::vector<double>& out, JSONScanner& in) {
    scanList(out, in, [&in] { return in.number(); });
}

// The next key's entry in a table sorted by key: usually the one after the last read (the writer's order),
// else any; none when unknown. Reads the key into name.
template <typename Entry>
const Entry* nextKey(JSONScanner& in, const Entry* table, size_t size, size_t next, std::string_view& name) {
    // When the expected key matches, keyIs() has already dealt with it and name stays empty.
    // Callers may therefore use name only when they get a null pointer.
    if (next < size && in.keyIs(table[next].match)) return table + next;
    name = in.key();
    for (const Entry* entry = table; entry != table + size; ++entry)
        if (entry->key == name) return entry;
    return nullptr;
}

// The scanning counterpart of readFields(). It does not skip or repair: an unknown key, a repeated
// key or a value of another form ends the scan, which keeps the rules for such cases in the
// readers alone.
template <typename T>
void scanFields(T& record, const Table<T>& table, JSONScanner& in, int level) {
    in.beginObject();
    const Field<T>* const fields = table.data();
    const size_t size = table.size();
    size_t next = 0;
    std::uint64_t seen = 0; // a repeated key is left to the reader
    for (bool first = true; in.nextMember(first); first = false) {
        std::string_view name;
        const Field<T>* field = nextKey(in, fields, size, next, name);
        // This call must not return, since field is null here and is used in the next statement.
        if (!field) JSONScanner::unusual();
        next = size_t(field - fields) + 1;
        // next is already one past the entry, so entry 0 gets bit 0. With 64 bits there is room
        // for the largest table, the 36 keys of a mask; a table of more than 64 keys would shift
        // too far and need another way to notice repeats.
        const std::uint64_t bit = std::uint64_t(1) << (next - 1);
        if (seen & bit) JSONScanner::unusual();
        seen |= bit;
        std::visit(
            [&](const auto& member) {
                using Member = std::decay_t<decltype(member)>;
                if constexpr (std::is_same_v<Member, Custom<T>>)
                    member.scan(record, in, level);
                else if constexpr (std::is_same_v<Member, double T::*>)
                    record.*member = in.number();
                else if constexpr (std::is_same_v<Member, bool T::*>)
                    record.*member = in.boolean();
                else if constexpr (std::is_same_v<Member, std::int64_t T::*>)
                    record.*member = in.integer();
                else if constexpr (std::is_same_v<Member, QString T::*>)
                    record.*member = in.text();
                else
                    scanNumbers(record.*member, in);
            },
            field->member);
    }
}

// Takes the same three steps as readRecord(), so a record without an id in the text gets a new one
// whichever way it was read.
template <typename T>
T scanRecord(const Table<T>& table, JSONScanner& in, int level = 0) {
    T record = fresh<T>();
    scanFields(record, table, in, level);
    finish(record);
    return record;
}

// Every key once, each a number. The keys are in the writer's order; each record type has one list of them.
template <typename T, size_t N>
T scanStrict(const std::array<std::pair<std::string_view, double T::*>, N>& keys, JSONScanner& in) {
    // seen has 32 bits, and the test for completeness computes 1 << N, which would be undefined
    // for N = 32.
    static_assert(N < 32);
    // Made once for each pair of T and N, from the list given in the first call. A second list for
    // the same type and size would be compared with the first one's keys.
    static const std::array<JSONScanner::Key, N> matches = [&keys] {
        std::array<JSONScanner::Key, N> made;
        for (size_t i = 0; i < N; ++i) made[i] = JSONScanner::Key(keys[i].first);
        return made;
    }();
    T record;
    std::uint32_t seen = 0;
    size_t count = 0; // keys read so far
    in.beginObject();
    for (bool first = true; in.nextMember(first); first = false) {
        // Counts keys, not matches, so a text in list order never searches. If a crop starts with
        // width, slot 0 (height) fails and the search gives 1; a height that comes second fails at
        // slot 1 and is found at 0.
        size_t i = count++; // the writer's next key
        if (i >= N || !in.keyIs(matches[i])) {
            const std::string_view name = in.key();
            i = 0;
            while (i < N && keys[i].first != name) ++i;
        }
        // i == N means an unknown key. The general reader passes over such a key and lets the last
        // of a repeated one count, so both cases are left to it.
        if (i == N || (seen >> i) & 1) JSONScanner::unusual();
        seen |= std::uint32_t(1) << i;
        record.*(keys[i].second) = in.number();
    }
    // For the four crop keys the full pattern is (1 << 4) - 1 = 15. A text without y stops at 7,
    // and readStrict() then decides what an incomplete record means.
    if (seen != (std::uint32_t(1) << N) - 1) JSONScanner::unusual();
    return record;
}

// A part object: its defaults, with the keys it holds read over them; none when the value is no object.
template <typename T>
std::optional<T> readRecord(const Table<T>& table, ondemand::value& v, int nesting, int level = 0) {
    // Inside a list this none has a wide effect: readList() then empties the list, so a single
    // spot that is no object costs all the spots.
    if (JSONInput::kind(v) != Kind::object) {
        JSONInput::check(v, nesting);
        return std::nullopt;
    }
    T record = fresh<T>();
    readFields(record, table, JSONInput::object(v, nesting), nesting, level);
    finish(record);
    return record;
}

// A record whose keys are all required: every key read as a number, or none.
template <typename T, size_t N>
std::optional<T> readStrict(const std::array<std::pair<std::string_view, double T::*>, N>& keys, ondemand::value& v,
                            int nesting) {
    if (JSONInput::kind(v) != Kind::object) {
        JSONInput::check(v, nesting);
        return std::nullopt;
    }
    T record;
    std::array<bool, N> readable{}; // the last of a repeated key counts
    QByteArray unescaped;
    for (ondemand::field member : JSONInput::object(v, nesting)) {
        ondemand::value item = member.value();
        const std::string_view name = JSONInput::key(member, item, unescaped);
        size_t i = 0;
        while (i < N && keys[i].first != name) ++i;
        // An unknown key does not spoil the record; it is checked and dropped.
        if (i == N) {
            JSONInput::check(item, nesting + 1);
            continue;
        }
        const std::optional<double> n = readNumber(item, nesting + 1);
        // Assigned, not combined with the earlier state: for {"x": 1, "x": "a", "y": 2} the flag
        // of x goes from true to false and the point is refused, although its first x was a
        // number.
        readable[i] = n.has_value();
        if (n) record.*(keys[i].second) = *n;
    }
    // A key that never came still has its flag at false, so a missing key and an unreadable one
    // are treated alike.
    if (!std::all_of(readable.begin(), readable.end(), [](bool b) { return b; })) return std::nullopt;
    return record;
}

// ---- The parts ------------------------------------------------------------------------------------------------

const std::array<std::pair<std::string_view, double CurvePoint::*>, 2> curvePointKeys{
    {{"x", &CurvePoint::x}, {"y", &CurvePoint::y}}};

// Kept in ascending order by hand, because this list does not go through sorted(): the crop writer
// walks it as it stands, and scanStrict() expects the keys in this order first.
const std::array<std::pair<std::string_view, double CropRect::*>, 4> cropKeys{
    {{"height", &CropRect::height}, {"width", &CropRect::width}, {"x", &CropRect::x}, {"y", &CropRect::y}}};

// The sort is stable so that points with the same x keep the order they have in the text: x values
// 0.5 (a), 0, 0.5 (b) become 0, 0.5 (a), 0.5 (b). Testing first spares lists already in order the
// sort and the extra memory it may take.
void sortPoints(std::vector<CurvePoint>& points) {
    if (!std::is_sorted(points.begin(), points.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; }))
        std::stable_sort(points.begin(), points.end(),
                         [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
}

// The member is a template argument, not a parameter, because Custom holds plain function pointers
// and a lambda converts to one only if it captures nothing.
template <std::vector<CurvePoint> Curves::*member>
Custom<Curves> curvePoints() {
    return {[](Curves& c, ondemand::value& v, int nesting, int) {
                std::vector<CurvePoint>& points = c.*member;
                readList(points, v, nesting, [](ondemand::value& item, int inner) {
                    return readStrict<CurvePoint>(curvePointKeys, item, inner);
                });
                // This also catches a value that was no list or had a bad point, since readList()
                // empties those. A curve thus has at least two points after reading, unless
                // identityPoints() itself gives fewer.
                if (points.size() < 2) {
                    points = Curves::identityPoints();
                    return;
                }
                sortPoints(points);
            },
            [](Output& out, const Curves& c, int) {
                out.beginArray();
                // x is written before y because the writer needs keys in ascending order; it is
                // also the order of curvePointKeys, so a text written here scans without
                // searching.
                for (const CurvePoint& p : c.*member) {
                    out.beginObject();
                    out.key("x");
                    out.number(p.x);
                    out.key("y");
                    out.number(p.y);
                    out.endObject();
                }
                out.endArray();
            },
            [](Curves& c, JSONScanner& in, int) {
                std::vector<CurvePoint>& points = c.*member;
                scanList(points, in, [&in] { return scanStrict<CurvePoint>(curvePointKeys, in); });
                // The scanner does not put in the identity points itself; giving up leaves that
                // replacement to the reader above.
                if (points.size() < 2) JSONScanner::unusual();
                sortPoints(points);
            }};
}

// Whatever the text held, the list has HSL::bandCount values afterwards, and an unreadable one
// becomes all zeros. The scanner resizes in the same way instead of giving up, since a short or
// long list of numbers leads to the same result on both paths.
template <std::vector<double> HSL::*member>
Custom<HSL> bands() {
    return {[](HSL& h, ondemand::value& v, int nesting, int) {
                std::vector<double>& values = h.*member;
                readNumbers(values, v, nesting);
                values.resize(HSL::bandCount, 0.0); // pads a short list with zeros, cuts a long one
            },
            [](Output& out, const HSL& h, int) { writeNumbers(out, h.*member); },
            [](HSL& h, JSONScanner& in, int) {
                std::vector<double>& values = h.*member;
                scanNumbers(values, in);
                values.resize(HSL::bandCount, 0.0);
            }};
}

// The table is a static inside a function so that it is built on first use, once even with several
// threads, and does not depend on the order in which global objects are set up. As a function it
// can also be a template argument of part().
const Table<WhiteBalance>& whiteBalanceTable() {
    static const Table<WhiteBalance> table = sorted<WhiteBalance>(
        {{"temperature", &WhiteBalance::temperature}, {"tint", &WhiteBalance::tint}});
    return table;
}

// The entries are grouped for the human reader; after sorting, the text has blacks, contrast,
// exposure, highlights, shadows, whites.
const Table<Tone>& toneTable() {
    static const Table<Tone> table = sorted<Tone>({{"exposure", &Tone::exposure},
                                                   {"contrast", &Tone::contrast},
                                                   {"highlights", &Tone::highlights},
                                                   {"shadows", &Tone::shadows},
                                                   {"whites", &Tone::whites},
                                                   {"blacks", &Tone::blacks}});
    return table;
}

// The four point lists need the minimum of two points and the sorting by x, so they have their own
// functions; the region values are members read directly.
const Table<Curves>& curvesTable() {
    static const Table<Curves> table = sorted<Curves>({{"rgb", curvePoints<&Curves::rgb>()},
                                                       {"red", curvePoints<&Curves::red>()},
                                                       {"green", curvePoints<&Curves::green>()},
                                                       {"blue", curvePoints<&Curves::blue>()},
                                                       {"regionShadows", &Curves::regionShadows},
                                                       {"regionDarks", &Curves::regionDarks},
                                                       {"regionLights", &Curves::regionLights},
                                                       {"regionHighlights", &Curves::regionHighlights}});
    return table;
}

const Table<ColorAdjust>& colorTable() {
    static const Table<ColorAdjust> table = sorted<ColorAdjust>({{"vibrance", &ColorAdjust::vibrance},
                                                                 {"saturation", &ColorAdjust::saturation},
                                                                 {"monochrome", &ColorAdjust::monochrome}});
    return table;
}

const Table<HSL>& hslTable() {
    static const Table<HSL> table = sorted<HSL>(
        {{"hue", bands<&HSL::hue>()}, {"saturation", bands<&HSL::saturation>()}, {"luminance", bands<&HSL::luminance>()}});
    return table;
}

// These names are the keys in saved texts. Renaming one makes existing recipes lose that setting,
// because the old key is then unknown and the member keeps its default.
const Table<Detail>& detailTable() {
    static const Table<Detail> table = sorted<Detail>({{"sharpen", &Detail::sharpen},
                                                       {"sharpenRadius", &Detail::sharpenRadius},
                                                       {"sharpenMasking", &Detail::sharpenMasking},
                                                       {"sharpenDetail", &Detail::sharpenDetail},
                                                       {"denoise", &Detail::denoise},
                                                       {"aiDenoise", &Detail::aiDenoise},
                                                       {"denoiseClumps", &Detail::denoiseClumps},
                                                       {"denoiseDetail", &Detail::denoiseDetail},
                                                       {"denoiseColor", &Detail::denoiseColor},
                                                       {"noiseDetail", &Detail::noiseDetail},
                                                       {"noiseContrast", &Detail::noiseContrast},
                                                       {"defringePurple", &Detail::defringePurple},
                                                       {"defringeGreen", &Detail::defringeGreen},
                                                       {"noise", &Detail::noise},
                                                       {"colorNoise", &Detail::colorNoise},
                                                       {"lensCorrection", &Detail::lensCorrection},
                                                       {"distortion", &Detail::distortion},
                                                       {"fringe", &Detail::fringe},
                                                       {"lensVignette", &Detail::lensVignette},
                                                       {"lensVignetteMidpoint", &Detail::lensVignetteMidpoint}});
    return table;
}

// One entry here covers reading, scanning and writing. A text without the key still reads well, as
// the part starts from its defaults.
const Table<Effects>& effectsTable() {
    static const Table<Effects> table = sorted<Effects>({{"clarity", &Effects::clarity},
                                                         {"vignette", &Effects::vignette},
                                                         {"texture", &Effects::texture},
                                                         {"grain", &Effects::grain},
                                                         {"dehaze", &Effects::dehaze},
                                                         {"vignetteMidpoint", &Effects::vignetteMidpoint},
                                                         {"vignetteFeather", &Effects::vignetteFeather},
                                                         {"vignetteRoundness", &Effects::vignetteRoundness},
                                                         {"vignetteHighlights", &Effects::vignetteHighlights},
                                                         {"grainSize", &Effects::grainSize},
                                                         {"grainRoughness", &Effects::grainRoughness}});
    return table;
}

const Table<ColorGrade>& gradeTable() {
    static const Table<ColorGrade> table = sorted<ColorGrade>({{"shadowHue", &ColorGrade::shadowHue},
                                                               {"shadowAmount", &ColorGrade::shadowAmount},
                                                               {"highlightHue", &ColorGrade::highlightHue},
                                                               {"highlightAmount", &ColorGrade::highlightAmount},
                                                               {"globalHue", &ColorGrade::globalHue},
                                                               {"globalAmount", &ColorGrade::globalAmount},
                                                               {"blending", &ColorGrade::blending},
                                                               {"midHue", &ColorGrade::midHue},
                                                               {"midAmount", &ColorGrade::midAmount},
                                                               {"balance", &ColorGrade::balance},
                                                               {"shadowLuminance", &ColorGrade::shadowLuminance},
                                                               {"midLuminance", &ColorGrade::midLuminance},
                                                               {"highlightLuminance", &ColorGrade::highlightLuminance}});
    return table;
}

// A correction with an unreadable sample is kept, but its sample is empty, so
// PointColor::isActive() is false for it.
const Table<PointColor>& pointColorTable() {
    static const Table<PointColor> table = sorted<PointColor>({{"id", &PointColor::id},
                                                               {"sample", &PointColor::sample},
                                                               {"hue", &PointColor::hue},
                                                               {"saturation", &PointColor::saturation},
                                                               {"luminance", &PointColor::luminance},
                                                               {"range", &PointColor::range}});
    return table;
}

// A crop counts as a whole or not at all. With x and width but no height or y, readStrict() gives
// none and the crop becomes CropRect::full(); the numbers that were present are not mixed with
// defaults.
const Custom<Geometry> crop{[](Geometry& g, ondemand::value& v, int nesting, int) {
                                g.crop = readStrict<CropRect>(cropKeys, v, nesting).value_or(CropRect::full());
                            },
                            [](Output& out, const Geometry& g, int) {
                                out.beginObject();
                                for (const auto& [key, member] : cropKeys) {
                                    out.key(key);
                                    out.number(g.crop.*member);
                                }
                                out.endObject();
                            },
                            [](Geometry& g, JSONScanner& in, int) { g.crop = scanStrict<CropRect>(cropKeys, in); }};

const Table<Geometry>& geometryTable() {
    static const Table<Geometry> table = sorted<Geometry>({{"crop", crop},
                                                           {"straighten", &Geometry::straighten},
                                                           {"quarterTurns", &Geometry::quarterTurns},
                                                           {"aspect", &Geometry::aspect},
                                                           {"vertical", &Geometry::vertical},
                                                           {"horizontal", &Geometry::horizontal},
                                                           {"stretch", &Geometry::stretch},
                                                           {"scale", &Geometry::scale},
                                                           {"offsetX", &Geometry::offsetX},
                                                           {"offsetY", &Geometry::offsetY},
                                                           {"flipH", &Geometry::flipH},
                                                           {"flipV", &Geometry::flipV}});
    return table;
}

// All keys are optional here, in contrast to a crop or a curve point: a spot without opacity takes
// the default and stays in the list.
const Table<Spot>& spotTable() {
    static const Table<Spot> table = sorted<Spot>({{"x", &Spot::x},
                                                   {"y", &Spot::y},
                                                   {"radius", &Spot::radius},
                                                   {"sourceX", &Spot::sourceX},
                                                   {"sourceY", &Spot::sourceY},
                                                   {"clone", &Spot::clone},
                                                   {"feather", &Spot::feather},
                                                   {"opacity", &Spot::opacity}});
    return table;
}

const Table<BrushStroke>& strokeTable() {
    static const Table<BrushStroke> table = sorted<BrushStroke>({{"points", &BrushStroke::points},
                                                                 {"size", &BrushStroke::size},
                                                                 {"erase", &BrushStroke::erase},
                                                                 {"flow", &BrushStroke::flow}});
    return table;
}

// Declared ahead because the two need each other: readMask() reads by the table, and the table
// holds the functions that call readMask() for sub-masks.
const Table<Mask>& maskTable();

// A mask beyond the limit gives none, which empties the list it stands in while its parent mask
// stays. The limit also bounds the recursion, so a deeply nested text cannot use up the stack
// here.
std::optional<Mask> readMask(ondemand::value& v, int nesting, int level) {
    if (JSONInput::kind(v) != Kind::object || level > EditRecipe::maxNesting) {
        JSONInput::check(v, nesting);
        return std::nullopt;
    }
    Mask m = fresh<Mask>();
    readFields(m, maskTable(), JSONInput::object(v, nesting), nesting, level);
    finish(m);
    return m;
}

void writeMask(Output& out, const Mask& m, int level) {
    checkNesting(level);
    writeFields(out, m, maskTable(), level);
}

// Too deep a mask ends the scan instead of being dropped, because readMask() decides what becomes
// of the list around it.
Mask scanMask(JSONScanner& in, int level) {
    if (level > EditRecipe::maxNesting) JSONScanner::unusual();
    return scanRecord(maskTable(), in, level);
}

// The three sub-mask lists differ only in the member, so they share these functions. Each
// generation adds one to level in reading, writing and scanning alike; if one of them counted
// differently, a recipe could be saved that does not read back.
template <std::vector<Mask> Mask::*member>
Custom<Mask> subMasks() {
    return {[](Mask& m, ondemand::value& v, int nesting, int level) {
                readList(m.*member, v, nesting, [level](ondemand::value& item, int inner) {
                    return readMask(item, inner, level + 1);
                });
            },
            [](Output& out, const Mask& m, int level) {
                out.beginArray();
                for (const Mask& sub : m.*member) writeMask(out, sub, level + 1);
                out.endArray();
            },
            [](Mask& m, JSONScanner& in, int level) {
                scanList(m.*member, in, [&in, level] { return scanMask(in, level + 1); });
            }};
}

const Custom<Mask> strokes{[](Mask& m, ondemand::value& v, int nesting, int) {
                               readList(m.strokes, v, nesting, [](ondemand::value& item, int inner) {
                                   return readRecord(strokeTable(), item, inner);
                               });
                           },
                           [](Output& out, const Mask& m, int) {
                               out.beginArray();
                               // Level 0 will do, because strokeTable() has no Custom entry and
                               // nothing else looks at the level.
                               for (const BrushStroke& s : m.strokes) writeFields(out, s, strokeTable(), 0);
                               out.endArray();
                           },
                           [](Mask& m, JSONScanner& in, int) {
                               scanList(m.strokes, in, [&in] { return scanRecord(strokeTable(), in); });
                           }};

// Has the same 36 fields that Mask::operator== compares. A field added to Mask but not here is
// lost on saving without any error. subMasks() only stores functions, so the table is not asked
// for again while it is being built.
const Table<Mask>& maskTable() {
    static const Table<Mask> table = sorted<Mask>({{"id", &Mask::id},
                                                   {"kind", &Mask::kind},
                                                   {"name", &Mask::name},
                                                   {"enabled", &Mask::enabled},
                                                   {"invert", &Mask::invert},
                                                   {"feather", &Mask::feather},
                                                   {"refine", &Mask::refine},
                                                   {"amount", &Mask::amount},
                                                   {"x0", &Mask::x0},
                                                   {"y0", &Mask::y0},
                                                   {"x1", &Mask::x1},
                                                   {"y1", &Mask::y1},
                                                   {"sample", &Mask::sample},
                                                   {"colorRange", &Mask::colorRange},
                                                   {"strokes", strokes},
                                                   {"lumaMin", &Mask::lumaMin},
                                                   {"lumaMax", &Mask::lumaMax},
                                                   {"plus", subMasks<&Mask::plus>()},
                                                   {"minus", subMasks<&Mask::minus>()},
                                                   {"intersect", subMasks<&Mask::intersect>()},
                                                   {"autoEdge", &Mask::autoEdge},
                                                   {"person", &Mask::person},
                                                   {"exposure", &Mask::exposure},
                                                   {"contrast", &Mask::contrast},
                                                   {"highlights", &Mask::highlights},
                                                   {"shadows", &Mask::shadows},
                                                   {"saturation", &Mask::saturation},
                                                   {"temperature", &Mask::temperature},
                                                   {"tint", &Mask::tint},
                                                   {"clarity", &Mask::clarity},
                                                   {"sharpness", &Mask::sharpness},
                                                   {"dehaze", &Mask::dehaze},
                                                   {"whites", &Mask::whites},
                                                   {"blacks", &Mask::blacks},
                                                   {"texture", &Mask::texture},
                                                   {"hue", &Mask::hue}});
    return table;
}

// ---- The recipe ------------------------------------------------------------------------------------------------

void readRecipe(EditRecipe& r, ondemand::object object, int nesting, int level);

// The id, name and recipe are all required. If one is missing or unreadable the snapshot is
// refused, and readList() then empties the recipe's whole list of snapshots.
std::optional<Snapshot> readSnapshot(ondemand::value& v, int nesting, int level) {
    if (JSONInput::kind(v) != Kind::object) {
        JSONInput::check(v, nesting);
        return std::nullopt;
    }
    Snapshot s = fresh<Snapshot>(); // its id is required, so none is made
    bool hasID = false, hasName = false, hasRecipe = false; // the last of a repeated key counts
    QByteArray unescaped;
    for (ondemand::field member : JSONInput::object(v, nesting)) {
        ondemand::value item = member.value();
        const std::string_view name = JSONInput::key(member, item, unescaped);
        if (name == "id") {
            auto text = readString(item, nesting + 1);
            hasID = text.has_value();
            if (text) s.id = std::move(*text);
        } else if (name == "name") {
            auto text = readString(item, nesting + 1);
            hasName = text.has_value();
            if (text) s.name = std::move(*text);
        } else if (name == "recipe") {
            // The depth is tested before going in, because the recipe of a snapshot may hold
            // snapshots of its own.
            hasRecipe = JSONInput::kind(item) == Kind::object && level + 1 <= EditRecipe::maxNesting;
            if (hasRecipe) {
                // Starts afresh so that a repeated "recipe" key does not mix its values with those
                // of the earlier one.
                s.recipe = EditRecipe();
                readRecipe(s.recipe, JSONInput::object(item, nesting + 1), nesting + 1, level + 1);
            } else {
                JSONInput::check(item, nesting + 1);
            }
        } else {
            JSONInput::check(item, nesting + 1);
        }
    }
    if (!hasID || !hasName || !hasRecipe) return std::nullopt;
    return s;
}

// Read in place: the part holds its defaults, unless again (a repeated key), when it is reset first.
template <typename T>
void readPart(T& part, const Table<T>& table, ondemand::value& v, int nesting, bool again) {
    if (JSONInput::kind(v) != Kind::object) {
        JSONInput::check(v, nesting);
        // Also takes back whatever an earlier occurrence of the key had read into the part.
        part = T();
        return;
    }
    if (again) part = T();
    readFields(part, table, JSONInput::object(v, nesting), nesting, 0);
}

// The fifteen known keys in ascending order, each reading its value into the recipe.
struct TopKey {
    std::string_view key;
    // again says that the key came before in the same object. Only the parts need it, since they
    // are read over what they already hold; lists and single values are replaced anyway.
    void (*read)(EditRecipe&, ondemand::value&, int nesting, int level, bool again);
    void (*scan)(EditRecipe&, JSONScanner&, int level);
    JSONScanner::Key match; // the key, for the scanner
};

// Declared ahead because a recipe scans its snapshots and each snapshot scans a recipe.
void scanRecipe(EditRecipe& r, JSONScanner& in, int level);

Snapshot scanSnapshot(JSONScanner& in, int level) {
    Snapshot s = fresh<Snapshot>();
    std::uint32_t seen = 0; // id, name, recipe; each once
    in.beginObject();
    for (bool first = true; in.nextMember(first); first = false) {
        const std::string_view name = in.key();
        std::uint32_t bit = 0;
        if (name == "id") {
            bit = 1;
            s.id = in.text();
        } else if (name == "name") {
            bit = 2;
            s.name = in.text();
        } else if (name == "recipe" && level + 1 <= EditRecipe::maxNesting) {
            bit = 4;
            scanRecipe(s.recipe, in, level + 1);
        }
        // bit is still 0 for an unknown key and for a recipe beyond the nesting limit. Since a
        // second "recipe" also ends the scan, s.recipe is filled only once and needs no reset.
        if (bit == 0 || (seen & bit)) JSONScanner::unusual();
        seen |= bit;
    }
    // 1 for the id, 2 for the name and 4 for the recipe make 7. Without a name the sum is 5, and
    // the general reader takes over and refuses the snapshot.
    if (seen != 7) JSONScanner::unusual();
    return s;
}

// The member and the table function are template arguments for the same reason as in
// curvePoints(): the lambdas must capture nothing to become function pointers.
template <auto member, auto table>
TopKey part(std::string_view key) {
    return {key,
            [](EditRecipe& r, ondemand::value& v, int n, int, bool again) { readPart(r.*member, table(), v, n, again); },
            [](EditRecipe& r, JSONScanner& in, int) { scanFields(r.*member, table(), in, 0); }};
}

// This array is not sorted by code, yet readRecipe() and writeRecipe() rely on its ascending
// order, so a new key has to be put in its proper place. It also needs a case in writeKnown(),
// whose default branch would write the white balance under it.
const std::array<TopKey, 15>& topKeys() {
    static const std::array<TopKey, 15> keys = [] {
        std::array<TopKey, 15> keys{{
        part<&EditRecipe::color, colorTable>("color"),
        part<&EditRecipe::curves, curvesTable>("curves"),
        part<&EditRecipe::detail, detailTable>("detail"),
        part<&EditRecipe::effects, effectsTable>("effects"),
        part<&EditRecipe::geometry, geometryTable>("geometry"),
        part<&EditRecipe::grade, gradeTable>("grade"),
        part<&EditRecipe::hsl, hslTable>("hsl"),
        {"look", [](EditRecipe& r, ondemand::value& v, int n, int, bool) { r.look = readString(v, n).value_or(QString()); },
         [](EditRecipe& r, JSONScanner& in, int) { r.look = in.text(); }},
        {"masks",
         [](EditRecipe& r, ondemand::value& v, int n, int level, bool) {
             readList(r.masks, v, n, [level](ondemand::value& item, int inner) {
                 // The masks directly under a recipe at level 0 are at level 1, the same count
                 // that writeKnown() uses.
                 return readMask(item, inner, level + 1);
             });
         },
         [](EditRecipe& r, JSONScanner& in, int level) {
             scanList(r.masks, in, [&in, level] { return scanMask(in, level + 1); });
         }},
        {"points",
         [](EditRecipe& r, ondemand::value& v, int n, int, bool) {
             readList(r.points, v, n, [](ondemand::value& item, int inner) {
                 return readRecord(pointColorTable(), item, inner);
             });
         },
         [](EditRecipe& r, JSONScanner& in, int) {
             scanList(r.points, in, [&in] { return scanRecord(pointColorTable(), in); });
         }},
        {"schemaVersion",
         [](EditRecipe& r, ondemand::value& v, int n, int, bool) { r.schemaVersion = readInteger(v, n).value_or(1); },
         [](EditRecipe& r, JSONScanner& in, int) { r.schemaVersion = in.integer(); }},
        {"snapshots",
         [](EditRecipe& r, ondemand::value& v, int n, int level, bool) {
             readList(r.snapshots, v, n, [level](ondemand::value& item, int inner) {
                 // level goes on unchanged here, because readSnapshot() adds the one itself for
                 // the recipe inside.
                 return readSnapshot(item, inner, level);
             });
         },
         [](EditRecipe& r, JSONScanner& in, int level) {
             scanList(r.snapshots, in, [&in, level] { return scanSnapshot(in, level); });
         }},
        {"spots",
         [](EditRecipe& r, ondemand::value& v, int n, int, bool) {
             readList(r.spots, v, n,
                                      [](ondemand::value& item, int inner) { return readRecord(spotTable(), item, inner); });
         },
         [](EditRecipe& r, JSONScanner& in, int) {
             scanList(r.spots, in, [&in] { return scanRecord(spotTable(), in); });
         }},
        part<&EditRecipe::tone, toneTable>("tone"),
        part<&EditRecipe::whiteBalance, whiteBalanceTable>("whiteBalance"),
        }};
        for (TopKey& key : keys) key.match = JSONScanner::Key(key.key);
        return keys;
    }();
    return keys;
}

// Unlike scanFields() this keeps unknown keys, because a recipe has a place for them. r must hold
// only defaults, as keys missing from the text leave their members alone.
void scanRecipe(EditRecipe& r, JSONScanner& in, int level) {
    const auto& keys = topKeys();
    size_t next = 0;
    std::uint32_t seen = 0;
    in.beginObject();
    for (bool first = true; in.nextMember(first); first = false) {
        std::string_view name;
        const TopKey* found = nextKey(in, keys.data(), keys.size(), next, name);
        if (!found) {
            // try_emplace() does not replace an entry that exists but reports it, which shows that
            // an unknown key was repeated; the general reader then lets the last one count.
            if (!r.unknown.try_emplace(QString::fromLatin1(name), in.value()).second) JSONScanner::unusual();
            continue;
        }
        const size_t index = size_t(found - keys.data());
        if ((seen >> index) & 1) JSONScanner::unusual();
        seen |= std::uint32_t(1) << index;
        next = index + 1;
        found->scan(r, in, level);
    }
}

// The recipe read by the scanner into recipe, a default one; false (recipe then spoilt) when the scanner
// gave up.
bool scanned(const QByteArray& bytes, EditRecipe& recipe) {
    // Unusual is thrown from any depth of the scan functions and ends here, so none of them has to
    // pass a failure upwards. Other exceptions go through to the caller.
    try {
        JSONScanner in(bytes);
        scanRecipe(recipe, in, 0);
        in.finish();
        return true;
    } catch (const JSONScanner::Unusual&) {
        return false;
    }
}

// Fills in only what the text holds, so r must be a default recipe on entry. Known keys go to
// their functions by the index in topKeys(), the rest into r.unknown.
void readRecipe(EditRecipe& r, ondemand::object object, int nesting, int level) {
    const auto& keys = topKeys();
    size_t next = 0;
    std::uint32_t seen = 0; // the known keys read so far, by index
    QByteArray unescaped;
    for (ondemand::field member : object) {
        ondemand::value v = member.value();
        const std::string_view name = JSONInput::key(member, v, unescaped);
        const TopKey* found = nullptr;
        while (next < keys.size() && keys[next].key < name) ++next; // keys usually come in this order
        // The loop above moves past known keys that the text leaves out: without "look", next
        // stands at 7 after "hsl", and "masks" moves it to 8 without a full search. An unknown key
        // such as "zebra" moves it to the end, and known keys after that are found by the search
        // below.
        if (next < keys.size() && keys[next].key == name) {
            found = &keys[next];
        } else {
            for (const TopKey& key : keys)
                if (key.key == name) found = &key;
        }
        if (found) {
            const size_t index = size_t(found - keys.data());
            // The bit is tested before the next line sets it; the other way round, the first
            // occurrence would already pass for a repeat.
            found->read(r, v, nesting + 1, level, (seen >> index) & 1);
            seen |= std::uint32_t(1) << index;
            next = index + 1;
            continue;
        }
        QString text = JSONInput::utf8Text(name);
        // The last occurrence counts for unknown keys as well, so a value that cannot be kept also
        // removes the one an earlier occurrence stored.
        if (auto value = JSONInput::value(v, nesting + 1))
            r.unknown.insert_or_assign(std::move(text), std::move(*value));
        else
            r.unknown.erase(text); // a value that fits no JSON form, or one nested beyond the limit, is dropped
    }
}

// With snapshots set to false the recipe's own snapshots are left out, and with them everything
// nested inside.
void writeRecipe(Output& out, const EditRecipe& r, int level, bool snapshots = true);

// Goes by the first letter and compares whole keys only where several share it. The last return of
// each group stands for the one key that remains, and default for whiteBalance, so key must be one
// of topKeys().
void writeKnown(Output& out, const EditRecipe& r, std::string_view key, int level) {
    out.key(key);
    switch (key.front()) {
    case 'c':
        if (key == "color") return writeFields(out, r.color, colorTable(), level);
        return writeFields(out, r.curves, curvesTable(), level);
    case 'd': return writeFields(out, r.detail, detailTable(), level);
    case 'e': return writeFields(out, r.effects, effectsTable(), level);
    case 'g':
        if (key == "geometry") return writeFields(out, r.geometry, geometryTable(), level);
        return writeFields(out, r.grade, gradeTable(), level);
    case 'h': return writeFields(out, r.hsl, hslTable(), level);
    case 'l': return out.string(r.look);
    case 'm':
        out.beginArray();
        for (const Mask& m : r.masks) writeMask(out, m, level + 1);
        return out.endArray();
    case 'p':
        out.beginArray();
        for (const PointColor& p : r.points) writeFields(out, p, pointColorTable(), level);
        return out.endArray();
    case 's':
        if (key == "schemaVersion") return writeInteger(out, r.schemaVersion);
        if (key == "spots") {
            out.beginArray();
            for (const Spot& s : r.spots) writeFields(out, s, spotTable(), level);
            return out.endArray();
        }
        out.beginArray();
        for (const Snapshot& s : r.snapshots) {
            // The three keys are written by hand in ascending order. The nested recipe is written
            // with its own snapshots, one level deeper, until checkNesting() stops it with an
            // error.
            out.beginObject();
            out.key("id");
            out.string(s.id);
            out.key("name");
            out.string(s.name);
            out.key("recipe");
            writeRecipe(out, s.recipe, level + 1);
            out.endObject();
        }
        return out.endArray();
    case 't': return writeFields(out, r.tone, toneTable(), level);
    default: return writeFields(out, r.whiteBalance, whiteBalanceTable(), level);
    }
}

// Merges two ascending sequences, the known keys and r.unknown, so that the keys of the whole
// object ascend. An unknown "cover" is written after "color" and before "curves". This needs
// r.unknown to be ordered by key.
void writeRecipe(Output& out, const EditRecipe& r, int level, bool snapshots) {
    checkNesting(level);
    out.beginObject();
    auto unknown = r.unknown.begin();
    const auto writeUnknownBefore = [&](const QString* bound) {
        for (; unknown != r.unknown.end() && (!bound || unknown->first < *bound); ++unknown) {
            // Should the unknown map hold a known key, it is passed over, or the object would have
            // that key twice.
            if (EditRecipe::knownKeys().count(unknown->first)) continue;
            out.key(unknown->first);
            out.value(unknown->second);
        }
    };
    for (const TopKey& known : topKeys()) {
        const std::string_view key = known.key;
        // A key skipped here or in the next two lines does not disturb the merge: unknown keys
        // that sort before it are written ahead of the next known key, or after the loop.
        if (key == "points" && r.points.empty()) continue;
        if (key == "look" && r.look.isEmpty()) continue;
        if (key == "snapshots" && (r.snapshots.empty() || !snapshots)) continue;
        // Spares making a QString for each known key once no unknown ones are left.
        if (unknown != r.unknown.end()) {
            const QString name = QString::fromLatin1(key.data(), qsizetype(key.size()));
            writeUnknownBefore(&name);
        }
        writeKnown(out, r, key, level);
    }
    // With no bound this writes what remains, the unknown keys that sort after "whiteBalance".
    writeUnknownBefore(nullptr);
    out.endObject();
}

} // namespace


// The full form of a recipe, laid out for reading and with its snapshots. Throws RecipeJSONError
// when masks or snapshots lie too deep.
QByteArray text(const EditRecipe& recipe) {
    JSONWriter::Buffer& buffer = scratch();
    Output out(buffer, JSONWriter::Layout::pretty);
    writeRecipe(out, recipe, 0);
    return buffer.bytes();
}

namespace {

// A recipe text on its own (depth 0) or as an item of a list (depth 1, for the nesting limit): the scanner
// first, the general reader for anything it leaves.
EditRecipe decodeAt(const QByteArray& bytes, int depth) {
    EditRecipe recipe;
    if (scanned(bytes, recipe)) return recipe;
    return JSONInput::parse(bytes, [depth](ondemand::value& top) {
        if (JSONInput::kind(top) != Kind::object) {
            JSONInput::check(top, depth);
            throw RecipeJSONError("The recipe is not a JSON object.");
        }
        // A new recipe is used because the one above may have been partly filled before the
        // scanner gave up.
        EditRecipe read;
        readRecipe(read, JSONInput::object(top, depth), depth, 0);
        return read;
    });
}

} // namespace

// Wrong values within the recipe turn into defaults, but a text whose top value is not an object
// throws.
EditRecipe decode(const QByteArray& bytes) { return decodeAt(bytes, 0); }

// Reads all recipes with the general reader. An item that is not an object fails the whole list
// with an error, unlike the lists inside a recipe, which are just emptied.
std::vector<EditRecipe> decodeList(const QByteArray& bytes) {
    return JSONInput::parse(bytes, [](ondemand::value& top) {
        if (JSONInput::kind(top) != Kind::array) {
            JSONInput::check(top, 0);
            throw RecipeJSONError("The text is not a JSON list of recipes.");
        }
        std::vector<EditRecipe> recipes;
        for (ondemand::value item : JSONInput::array(top, 0)) {
            if (JSONInput::kind(item) != Kind::object) {
                JSONInput::check(item, 1);
                throw RecipeJSONError("The recipe is not a JSON object.");
            }
            // The recipe is made in the vector and read in place, which saves moving it. The
            // nesting starts at 1, since the list is one deep, while level starts at 0 because
            // each recipe counts its own masks.
            readRecipe(recipes.emplace_back(), JSONInput::object(item, 1), 1, 0);
        }
        return recipes;
    });
}

// Finds where each recipe of a list lies, as an offset into items.text and a length, without
// reading its members. Each piece can then be given to decodeListItem(), so a caller needs to
// decode only the recipes it wants.
ListItems listItems(const QByteArray& bytes) {
    return JSONInput::parse(bytes, [&bytes](ondemand::value& top) {
        if (JSONInput::kind(top) != Kind::array) {
            JSONInput::check(top, 0);
            throw RecipeJSONError("The text is not a JSON list of recipes.");
        }
        // The parser reads a copy without the byte order mark; one whose control characters were escaped
        // differs in length, and then the elements are copied out.
        const std::string& parsed = JSONInput::parsing().padded;
        // Example with a byte order mark before [{}]: bytes has 7 characters, the parsed copy 4,
        // and 7 - 3 = 4 means they agree. The object is at offset 1 in the copy, so it is recorded
        // at 1 + 3 = 4 with length 2.
        const qsizetype mark = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        const bool same = qsizetype(parsed.size() - simdjson::SIMDJSON_PADDING) == bytes.size() - mark;
        ListItems items;
        // Copying a QByteArray shares its memory, so the list text is not duplicated here.
        if (same) items.text = bytes;
        for (ondemand::value item : JSONInput::array(top, 0)) {
            if (JSONInput::kind(item) != Kind::object) {
                JSONInput::check(item, 1);
                throw RecipeJSONError("The recipe is not a JSON object.");
            }
            // Skips the element by its brackets alone; the whitespace up to the next token is not its own.
            std::string_view raw = JSONInput::object(item, 1).raw_json();
            while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\n' || raw.back() == '\r' ||
                                    raw.back() == '\t'))
                raw.remove_suffix(1);
            if (same) {
                items.items.emplace_back(qsizetype(raw.data() - parsed.data()) + mark, qsizetype(raw.size()));
            } else {
                // The offset is the size before the append, so these two lines must stay in this
                // order. The elements lie end to end without commas: two of 10 and 7 bytes are
                // recorded as (0, 10) and (10, 7).
                items.items.emplace_back(items.text.size(), qsizetype(raw.size()));
                items.text.append(raw.data(), qsizetype(raw.size()));
            }
        }
        return items;
    });
}

// Depth 1 counts the list the item was cut from, so the nesting limit falls at the same place as
// in decodeList().
EditRecipe decodeListItem(const QByteArray& item) { return decodeAt(item, 1); }

// Compact and without snapshots, the same form that listText() gives each of its elements.
QByteArray listItemText(const EditRecipe& recipe) {
    JSONWriter::Buffer& buffer = scratch();
    Output out(buffer, JSONWriter::Layout::compact);
    writeRecipe(out, recipe, 0, false);
    return buffer.bytes();
}

// Goes through the written text instead of building the value member by member, so keys, order and
// number forms are those of a saved recipe.
JSONValue encode(const EditRecipe& recipe) {
    return JSONInput::parse(text(recipe), [](ondemand::value& top) {
        std::optional<JSONValue> value = JSONInput::value(top, 0);
        // The writer limits only the level of masks and snapshots; the JSON depth grows faster and
        // is limited by the reader, so a text that could be written may still be refused here.
        if (!value) throw RecipeJSONError("The recipe is nested too deeply to be saved.");
        return std::move(*value);
    });
}

// Writes the recipes from index first on, so a caller can leave out the beginning of the list. If
// first is at or past the end, the result is an empty list, not an error.
QByteArray listText(const std::vector<EditRecipe>& recipes, size_t first) {
    JSONWriter::Buffer& buffer = scratch();
    Output out(buffer, JSONWriter::Layout::compact);
    out.beginArray();
    for (size_t i = first; i < recipes.size(); ++i) writeRecipe(out, recipes[i], 0, false);
    out.endArray();
    return buffer.bytes();
}

} // namespace lumivale::RecipeJSON
