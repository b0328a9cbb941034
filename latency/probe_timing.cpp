#include "latency/probe_timing.h"

namespace kestrova {

std::int32_t NextProbeCount(std::int32_t count) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 1u);
}

std::int32_t UptimeDelayMs(std::int32_t sendTick, std::int32_t now) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(sendTick));
}

}  // namespace kestrova
