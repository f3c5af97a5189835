// lumivale-rawprobe: reads a camera RAW file with LibRaw in a process of its own, so that a file on which
// LibRaw never returns stalls only this process (see imageio/RawProbe.h).
#include "imageio/RawProbe.h"

#include <unistd.h>

int main(int argc, char** argv) {
    // _exit: a process that only probes has nothing to flush, and no leak check should change its answer.
    _exit(lumivale::RawProbe::runHelper(argc, argv));
}
