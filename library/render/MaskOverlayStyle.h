#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <optional>

namespace lumivale::Renderer {

// How the selected mask is drawn over the photo: tinted in a colour, or shown itself in black and white.
enum class MaskOverlayStyle { red, green, blue, white, blackAndWhite };

// Every style, in order.
inline constexpr std::array<MaskOverlayStyle, 5> allMaskOverlayStyles = {
    MaskOverlayStyle::red, MaskOverlayStyle::green, MaskOverlayStyle::blue, MaskOverlayStyle::white,
    MaskOverlayStyle::blackAndWhite};

// "red", "green", "blue", "white", "blackAndWhite".
QString rawValue(MaskOverlayStyle style);
// The style of a raw value; none for any other text.
std::optional<MaskOverlayStyle> maskOverlayStyleFromRawValue(const QString& raw);

// The overlay style of every render, red until set. Written by the user-interface thread (the edit
// screen from the user's setting, the masks panel), read by renders on any thread; a render that overlaps
// a change draws with either the old or the new style.
extern std::atomic<MaskOverlayStyle> maskOverlayStyle;

} // namespace lumivale::Renderer
