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

TEST(ProbeTiming, DelayIsTheExactFlightRoundedToTheNearestMillisecond) {
    struct Case {
        std::int64_t sent, received, delay;
    } cases[] = {
        {0, 20'499'999, 20},                            // just under the half
        {0, 20'500'000, 21},                            // the half goes up
        {1'000'000'000, 1'045'000'001, 45},
        {7, 7, 0},
        {0, 499'999, 0},
        {5'000'000, 4'600'000, 0},                      // 0.4 ms back
        {5'000'000, 4'500'000, -1},                     // half back, away from zero
        {1'702'400'000'123'456'789, 1'702'400'000'143'956'789, 21},  // realtime stamps
        {INT64_MAX - 1'000'000, INT64_MAX, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sent << " -> " << c.received);
        EXPECT_EQ(RoundedDelayMs(c.sent, c.received), c.delay);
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
