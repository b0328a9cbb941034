// The wire round trips of the probes crossing the player's side, for the
// scripted end-to-end runs: captures until SIGINT or SIGTERM (or the given
// seconds), then prints one round trip per answer, in milliseconds, in
// order (tests/wire_capture.h).
//
//   wire_capture [--seconds N]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/wire_capture.h"

namespace {
volatile std::sig_atomic_t stop = 0;
void Stop(int) { stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    int seconds = 120;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    }
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    kestrova::testing::WireCapture wire;
    if (!wire.ok()) {
        std::perror("wire_capture: packet socket");
        return 1;
    }
    std::fprintf(stderr, "wire_capture: listening\n");
    for (int i = 0; i < seconds * 20 && !stop; ++i) usleep(50000);
    usleep(100000);  // what is still on its way in
    for (double trip : wire.RoundTripsMs()) std::printf("%.3f\n", trip);
    return 0;
}
