#include "controls/DesktopKeys.h"

namespace lumivale {

namespace {

bool isModifierGlyph(QChar c) { return c == QChar(0x2318) || c == QChar(0x21E7) || c == QChar(0x2325); }

} // namespace

QString desktopKeys(const QString& keys) {
    QString out;
    for (qsizetype i = 0; i < keys.size();) {
        if (keys[i] == QChar(0x232B)) { // ⌫
            out += "Delete";
            ++i;
            continue;
        }
        if (!isModifierGlyph(keys[i])) {
            out += keys[i++];
            continue;
        }
        // A run of modifiers, named in this desktop's order: Ctrl, Alt, Shift.
        bool command = false, option = false, shift = false;
        while (i < keys.size() && isModifierGlyph(keys[i])) {
            command |= keys[i] == QChar(0x2318);
            option |= keys[i] == QChar(0x2325);
            shift |= keys[i] == QChar(0x21E7);
            ++i;
        }
        if (command) out += "Ctrl+";
        if (option) out += "Alt+";
        if (shift) out += "Shift+";
        // "⌘-scroll" and "⌥ drag": the joiner gives way to the "+".
        if (i < keys.size() && (keys[i] == ' ' || keys[i] == '-')) ++i;
    }
    return out;
}

} // namespace lumivale
