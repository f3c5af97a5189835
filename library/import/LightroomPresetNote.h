#pragma once

#include <QString>

namespace lumivale {

// A Lightroom preset that did not come over whole: refused, or added without some of its values.
struct LightroomPresetNote {
    QString name;   // the preset's name, else its file name
    QString reason; // a clause: "it uses Auto Tone, which Lumivale doesn't have", "Dehaze −15 can't be
                    // brought over"
    bool refused = true;

    bool operator==(const LightroomPresetNote&) const = default;
};

} // namespace lumivale
