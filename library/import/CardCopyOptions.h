#pragma once

#include <functional>

namespace lumivale {

// Seconds spent in each step of a card import's copies, summed over the files (for measuring).
struct CardCopyTimes {
    double read = 0, hash = 0, write = 0; // on the copying thread
    double flush = 0, readBack = 0, name = 0; // on the checking thread
};

// How a card import copies. The defaults are what the app uses.
struct CardCopyOptions {
    // Read each copy back from the disk and compare it with what was read from the card.
    bool readBack = true;
    // When set, receives the time of each step.
    CardCopyTimes* times = nullptr;
    // Called with each copy's descriptor after it is flushed and before it is read back (tests damage a
    // copy here).
    std::function<void(int descriptor)> beforeReadBack;
};

} // namespace lumivale
