#pragma once

#include <QString>
#include <chrono>

namespace lumivale::RawProbe {

// LibRaw's parsers can loop forever on a hostile file, and a thread stuck inside LibRaw can be neither
// stopped nor joined: it would spin on a core, keep its memory and whatever it holds for the rest of the
// process. So before this process lets LibRaw read a file, a short-lived helper process
// ("lumivale-rawprobe") reads it the same way; when the helper fails, crashes or runs past its deadline it
// is killed and the file counts as unreadable. The verdict is kept per file (path, size and modification
// time), so each file is probed once per stage; only files the helper got through reach LibRaw here.
enum class Stage {
    open,   // identify the file (RawFile::open)
    unpack,    // open and read the sensor data (RawFile::unpack)
    thumbnail, // open and read the embedded thumbnail (RawFile::unpackThumbnail)
};

// Whether LibRaw gets through this stage of the file within the deadline. False when the helper is
// missing too: no RAW file is opened unguarded. Any thread; concurrent probes of different files run
// side by side.
bool allows(const QString& path, Stage stage);

// How long one probe may take (the default is generous for large files on a loaded machine).
void setDeadline(std::chrono::milliseconds deadline);
std::chrono::milliseconds deadline();

// Forgets every verdict (for tests that rewrite a file within one second).
void forgetVerdicts();

// The helper's side: `lumivale-rawprobe open|unpack|thumbnail <path>` runs the stage in its own process and gives
// the exit status (0 read, 1 refused). In the helper, allows() is always true.
int runHelper(int argc, char** argv);

} // namespace lumivale::RawProbe
