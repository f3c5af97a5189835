/*
 * Decodes a compact binary outline into lines in Web Mercator units. read walks the records in
 * order, turns pairs of 16-bit numbers into degrees, projects them and hands finished lines to
 * addLine, which works out their bounds. A line that crosses the 180° meridian is split there.
 * world runs read on a Qt resource and keeps the result for the rest of the program.
 */
#include "browser/MapOutlines.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

namespace lumivale {

namespace {

// The latitude at which project gives y = 0 in the north and y = 1 in the south, so the world is a
// square. Nearer the poles the formula runs off to infinity.
constexpr double mercatorLimit = 85.0511287798;

// Little-endian on any host: the loop starts at the highest byte. The cast to an unsigned byte
// stops values from 0x80 up from sign-extending. Bytes 01 02 00 00 give 513.
std::uint32_t read32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    return value;
}

// Also little-endian, but signed: FF FF gives -1, as southern latitudes and western longitudes
// need.
std::int16_t read16(const char* bytes) {
    const auto low = static_cast<std::uint8_t>(bytes[0]);
    const auto high = static_cast<std::uint8_t>(bytes[1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// Keeps a line of two points or more, with its bounds.
void addLine(MapOutlines& outlines, MapOutlines::Line line) {
    // The bounds start inverted and outside 0..1, so the first projected point in that range
    // replaces all four.
    if (line.points.size() < 2) return;
    double left = 2, top = 2, right = -1, bottom = -1;
    for (const QPointF& point : line.points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    line.bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    outlines.lines.push_back(std::move(line));
}

} // namespace

QPointF MapOutlines::project(double latitude, double longitude) {
    const double lat = std::clamp(latitude, -mercatorLimit, mercatorLimit) * std::numbers::pi / 180;
    const double x = (longitude + 180) / 360;
    // The equator gives log(1) = 0 and so y = 0.5; y shrinks towards the north. Longitude is not
    // clamped as latitude is.
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2;
    return {x, y};
}

MapOutlines MapOutlines::read(const QByteArray& data) {
    MapOutlines outlines;
    // The length is passed because the signature ends in two zero bytes. The line count follows at
    // byte 8 and the first record at byte 12.
    if (data.size() < 12 || !data.startsWith(QByteArray("LVMAP1\0\0", 8))) return outlines;
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    const std::uint32_t count = read32(bytes + 8);
    qsizetype at = 12;
    for (std::uint32_t i = 0; i < count; ++i) {
        // A record opens with one kind byte and a four-byte point count; each point then takes
        // four bytes.
        if (at + 5 > size) break;
        const bool border = bytes[at] == 1;
        const std::uint32_t points = read32(bytes + at + 1);
        at += 5;
        // The count is checked against what is left before anything is reserved for it.
        if (static_cast<qsizetype>(points) > (size - at) / 4) break;
        Line line;
        line.border = border;
        line.points.reserve(points);
        std::optional<QPointF> last; // latitude, longitude in degrees
        for (std::uint32_t p = 0; p < points; ++p, at += 4) {
            const QPointF here(read16(bytes + at) / 60.0, read16(bytes + at + 2) / 60.0);
            // A step of more than half the world goes the short way, across the 180° meridian: the line
            // ends at the meridian and goes on from its other side, rather than being drawn across the map.
            if (last && std::abs(here.y() - last->y()) > 180) {
                // From longitude 179 to -179, side is 180, unwrapped is 181 and t is 0.5, so the
                // crossing lies at the middle latitude. One line ends at x = 1 and the next starts
                // at x = 0.
                const double side = last->y() > 0 ? 180 : -180;
                const double unwrapped = here.y() + 2 * side;
                const double t = (side - last->y()) / (unwrapped - last->y());
                const double latitude = last->x() + t * (here.x() - last->x());
                line.points.push_back(project(latitude, side));
                addLine(outlines, std::move(line));
                // The line was moved from, so it is replaced before reuse, and border is set again
                // because a new Line starts with false.
                line = Line();
                line.border = border;
                line.points.push_back(project(latitude, -side));
            }
            line.points.push_back(project(here.x(), here.y()));
            last = here;
        }
        addLine(outlines, std::move(line));
    }
    return outlines;
}

const MapOutlines& MapOutlines::world() {
    // Filled on the first call. A failed open is kept as well: later calls return the same empty
    // outline without trying again.
    static const MapOutlines outlines = [] {
        QFile file(QStringLiteral(":/map/world.bin"));
        if (!file.open(QIODevice::ReadOnly)) return MapOutlines();
        return read(file.readAll());
    }();
    return outlines;
}

} // namespace lumivale
