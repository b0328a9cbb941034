// The schedule and timing of a latency test: how many probes, from and to
// which port, how long the final wait lasts, and how a delay is formed: from
// two nanosecond stamps of a datagram's flight, or from two readings of the
// 32-bit millisecond uptime count.
#pragma once

#include <cstdint>

namespace kestrova {

inline constexpr int kProbesPerTest = 10;
inline constexpr int kProbePort = 3075;     // local and remote
inline constexpr int kFinalWaitMs = 1000;   // after the last probe

// The tick count after one more tick. It cannot realistically overflow (one
// tick a second, and the timer stops at ten), but stays defined if it did.
std::int32_t NextProbeCount(std::int32_t count);

// True for the tick that sends the last probe of a test (the tenth or
// later).
constexpr bool IsLastProbe(std::int32_t count) { return count >= kProbesPerTest; }

// Milliseconds from sendTick to now. The count wraps every 49.7 days: the
// difference is taken modulo 2^32, so a send just before the wrap and an
// answer just after it still give the few milliseconds between them.
std::int32_t UptimeDelayMs(std::int32_t sendTick, std::int32_t now);

// Whole milliseconds from sentNs to receivedNs (both on one clock): the
// exact difference rounded to the nearest millisecond, halves away from
// zero; negative when the answer's stamp comes first.
std::int64_t RoundedDelayMs(std::int64_t sentNs, std::int64_t receivedNs);

}  // namespace kestrova
