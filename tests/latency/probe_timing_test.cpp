#include <gtest/gtest.h>

#include <climits>

#include "latency/probe_timing.h"

namespace kestrova {
namespace {

TEST(ProbeTiming, DelayIsTheDifferenceAcrossTheWrapOfTheUptimeCount) {
    struct Case {
        std::int32_t send, now, delay;
    } cases[] = {
        {1000, 1045, 45},
        {0, 0, 0},
        {INT32_MAX - 9, INT32_MIN + 10, 20},  // the signed reading turns negative
        {-5, 15, 20},                         // the 32-bit count wraps to 0
        {2000, 1990, -10},                    // a clock that went back shows it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.send << " -> " << c.now);
        EXPECT_EQ(UptimeDelayMs(c.send, c.now), c.delay);
    }
}

TEST(ProbeTiming, TheTenthTickAndLaterAreTheLast) {
    std::int32_t count = 0;
    for (int tick = 1; tick <= 9; ++tick) {
        count = NextProbeCount(count);
        EXPECT_FALSE(IsLastProbe(count)) << tick;
    }
    count = NextProbeCount(count);
    EXPECT_EQ(count, 10);
    EXPECT_TRUE(IsLastProbe(count));
    EXPECT_TRUE(IsLastProbe(11));
    EXPECT_EQ(NextProbeCount(INT32_MAX), INT32_MIN) << "defined, not undefined, past the top";
}

}  // namespace
}  // namespace kestrova
