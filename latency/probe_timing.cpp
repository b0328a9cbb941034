#include "latency/probe_timing.h"

namespace kestrova {

std::int32_t NextProbeCount(std::int32_t count) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
}

std::int32_t UptimeDelayMs(std::int32_t sendTick, std::int32_t now) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(sendTick));
}

std::int64_t RoundedDelayMs(std::int64_t sentNs, std::int64_t receivedNs) {
    // Differences of stamps from one clock fit; the wrap keeps it defined
    // for any input.
    const auto difference =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(receivedNs) - static_cast<std::uint64_t>(sentNs));
    std::int64_t ms = difference / 1000000;
    const std::int64_t rest = difference % 1000000;
    if (rest >= 500000) ++ms;
    if (rest <= -500000) --ms;
    return ms;
}

}  // namespace kestrova
