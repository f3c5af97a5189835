// Converts Micro World Data Bank II point files (marble-qt-data's mwdbii/*.PNT) into the world outline
// the map sheet draws: make-map-data <out> coast:<file.PNT> ... border:<file.PNT> ...
//
// A .PNT file is a run of 6-byte records, three little-endian int16 each: a code, then latitude and
// longitude in arc-minutes. A code of 1000 or more starts a new line; 1 to 5 is the point's detail level.
// The output (little-endian): "LVMAP1\0\0", the number of lines (uint32), then per line its kind (uint8:
// 0 coast, 1 border), its number of points (uint32) and the points as int16 latitude, longitude pairs in
// arc-minutes. Records out of range are skipped, lines of fewer than two points dropped, a trailing
// partial record ignored.
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Line {
    std::uint8_t kind = 0;
    std::vector<std::int16_t> points; // latitude, longitude, ...
};

std::int16_t readInt16(const char* bytes) {
    const auto low = static_cast<std::uint8_t>(bytes[0]);
    const auto high = static_cast<std::uint8_t>(bytes[1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

void appendLine(std::vector<Line>& lines, Line& line) {
    if (line.points.size() >= 4) lines.push_back(std::move(line));
    line = Line{line.kind, {}};
}

bool readPoints(const QString& path, std::uint8_t kind, std::vector<Line>& lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = file.readAll();
    Line line{kind, {}};
    for (qsizetype at = 0; at + 6 <= data.size(); at += 6) {
        const std::int16_t code = readInt16(data.constData() + at);
        const std::int16_t latitude = readInt16(data.constData() + at + 2);
        const std::int16_t longitude = readInt16(data.constData() + at + 4);
        if (code >= 1000) appendLine(lines, line);
        else if (code < 1 || code > 5) continue;
        if (latitude < -90 * 60 || latitude > 90 * 60 || longitude < -180 * 60 || longitude > 180 * 60) continue;
        line.points.push_back(latitude);
        line.points.push_back(longitude);
    }
    appendLine(lines, line);
    return true;
}

void put32(QByteArray& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xff));
}

void put16(QByteArray& out, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out.append(static_cast<char>(bits & 0xff));
    out.append(static_cast<char>(bits >> 8));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make-map-data <out> coast:<file.PNT>|border:<file.PNT> ...\n");
        return 2;
    }
    std::vector<Line> lines;
    for (int i = 2; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        const qsizetype colon = argument.indexOf(':');
        const QString kind = argument.left(colon);
        if (colon < 0 || (kind != "coast" && kind != "border")) {
            std::fprintf(stderr, "make-map-data: not coast: or border: %s\n", argv[i]);
            return 2;
        }
        if (!readPoints(argument.mid(colon + 1), kind == "border" ? 1 : 0, lines)) {
            std::fprintf(stderr, "make-map-data: cannot read %s\n", argv[i]);
            return 1;
        }
    }
    QByteArray out("LVMAP1\0\0", 8);
    put32(out, static_cast<std::uint32_t>(lines.size()));
    for (const Line& line : lines) {
        out.append(static_cast<char>(line.kind));
        put32(out, static_cast<std::uint32_t>(line.points.size() / 2));
        for (std::int16_t value : line.points) put16(out, value);
    }
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "make-map-data: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
