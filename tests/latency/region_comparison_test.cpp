// The comparison of all regions as a state machine: events in, figures,
// order, status and copy text out. No sockets, no clock, no toolkit.
#include <gtest/gtest.h>

#include <climits>

#include "latency/region_comparison.h"

namespace kestrova {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::uint16_t kPort = kComparisonPort;
using Regions = std::vector<RegionComparison::Region>;

// Three regions at three addresses, all resolved; times in ms from t0.
struct Comparison : ::testing::Test {
    RegionComparison c{Regions{{"eastus", "美国弗吉尼亚"}, {"westeurope", "荷兰阿姆斯特丹"}, {"eastasia", "中国香港"}}};
    std::int64_t t0 = 5'000 * kMs;

    void SetUp() override {
        c.Resolved(0, 0x0A000001);
        c.Resolved(1, 0x0A000002);
        c.Resolved(2, 0x0A000003);
    }
    // One round: a probe to every region at round*1000 ms, then the answers
    // given as delays in ms (negative: no answer), in region order.
    void Round(int round, std::vector<double> delaysMs) {
        c.BeginRound();
        const std::int64_t sent = t0 + round * 1000 * kMs;
        for (std::size_t i = 0; i < c.Size(); ++i) c.ProbeSent(i, sent);
        for (std::size_t i = 0; i < delaysMs.size(); ++i) {
            if (delaysMs[i] < 0) continue;
            c.Arrival(c.AddressOf(i), kPort, sent + static_cast<std::int64_t>(delaysMs[i] * kMs));
        }
    }
};

TEST_F(Comparison, AnAnswerIsMatchedToItsRegionBySenderAddressAndPort) {
    c.BeginRound();
    for (std::size_t i = 0; i < 3; ++i) c.ProbeSent(i, t0);
    EXPECT_EQ(c.Arrival(0x0A000002, kPort, t0 + 20 * kMs), 1);
    EXPECT_EQ(c.Arrival(0x0A000009, kPort, t0 + 21 * kMs), 0) << "a stranger";
    EXPECT_EQ(c.Arrival(0x0A000001, 3076, t0 + 22 * kMs), 0) << "the right host, another port";
    EXPECT_EQ(c.FiguresOf(0).answers, 0);
    EXPECT_EQ(c.FiguresOf(1).answers, 1);
    EXPECT_EQ(c.FiguresOf(1).medianMs, 20);
    EXPECT_EQ(c.FiguresOf(2).answers, 0);
}

TEST_F(Comparison, LateDuplicateAndUnaskedAnswersAreIgnored) {
    EXPECT_EQ(c.Arrival(0x0A000001, kPort, t0), 0) << "before any probe";
    c.BeginRound();
    c.ProbeSent(0, t0);
    EXPECT_EQ(c.Arrival(0x0A000001, kPort, t0 + 1000 * kMs + 1), 0) << "past the second";
    c.ProbeSent(0, t0 + 1000 * kMs);
    EXPECT_EQ(c.Arrival(0x0A000001, kPort, t0 + 1000 * kMs - 1), 0) << "before its probe";
    EXPECT_EQ(c.Arrival(0x0A000001, kPort, t0 + 2000 * kMs), 1) << "exactly 1000 ms still counts";
    EXPECT_EQ(c.Arrival(0x0A000001, kPort, t0 + 2000 * kMs), 0) << "a duplicate";
    c.ProbeSent(0, t0 + 3000 * kMs);
    c.Finish();
    EXPECT_EQ(c.Arrival(0x0A000001, kPort, t0 + 3010 * kMs), 0) << "after the end";
    const auto f = c.FiguresOf(0);
    EXPECT_EQ(f.probes, 3);
    EXPECT_EQ(f.answers, 1);
    EXPECT_EQ(f.medianMs, 1000);
    EXPECT_EQ(f.lossPercent, 67);
}

TEST_F(Comparison, TwoRegionsAtOneAddressBothCountTheAnswer) {
    c.Resolved(2, 0x0A000001);
    c.BeginRound();
    c.ProbeSent(0, t0);
    c.ProbeSent(2, t0 + 1 * kMs);
    EXPECT_EQ(c.Arrival(0x0A000001, kPort, t0 + 31 * kMs), 2);
    EXPECT_EQ(c.FiguresOf(0).medianMs, 31);
    EXPECT_EQ(c.FiguresOf(2).medianMs, 30);
}

TEST_F(Comparison, FiguresOfOddAndEvenCountsLossAndJitter) {
    struct Case {
        const char* name;
        std::vector<double> delaysMs;  // one per round; negative: lost
        std::vector<std::string> cells; // median, lowest, highest, jitter, loss
    } cases[] = {
        {"odd count", {30, 10, 20, -1, -1, -1, -1, -1, -1, -1}, {"20", "10", "30", "15.0", "70%"}},
        {"even count, the middle two averaged", {10, 20, 40, 30, -1, -1, -1, -1, -1, -1}, {"25", "10", "40", "13.3", "60%"}},
        {"halves round to nearest", {10.2, 11.4, 11.4, 12.6, 12.6, 13, 13, 13, 13, 13}, {"13", "10", "13", "0.3", "0%"}},
        {"one answer: no jitter", {-1, -1, -1, -1, 44.4, -1, -1, -1, -1, -1}, {"44", "44", "44", "-", "90%"}},
        {"every other", {15, -1, 15, -1, 25, -1, 25, -1, 35, -1}, {"25", "15", "35", "5.0", "50%"}},
        {"nothing", {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, {"-", "-", "-", "-", "100%"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RegionComparison one(Regions{{"eastus", "美国弗吉尼亚"}});
        one.Resolved(0, 1);
        for (int r = 0; r < 10; ++r) {
            one.BeginRound();
            const std::int64_t sent = t0 + r * 1000 * kMs;
            one.ProbeSent(0, sent);
            const double d = k.delaysMs[static_cast<std::size_t>(r)];
            if (d >= 0) one.Arrival(1, kPort, sent + static_cast<std::int64_t>(d * kMs));
        }
        std::vector<std::string> cells = one.Cells(0);
        EXPECT_EQ(std::vector<std::string>(cells.begin() + 2, cells.end()), k.cells);
        EXPECT_EQ(cells[0], "eastus");
        EXPECT_EQ(cells[1], "美国弗吉尼亚");
    }
}

TEST_F(Comparison, TheClockMayWrapBetweenProbeAndAnswer) {
    c.BeginRound();
    c.ProbeSent(0, INT64_MAX - 5 * kMs);
    EXPECT_EQ(c.Arrival(0x0A000001, kPort, INT64_MIN + 15 * kMs - 1), 1);
    EXPECT_EQ(c.FiguresOf(0).medianMs, 20);
}

TEST_F(Comparison, RowsAreSortedByMedianThenLossThenCatalogueOrder) {
    RegionComparison many(Regions{{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"e", "E"}, {"f", "F"}, {"g", "G"}});
    for (std::size_t i = 0; i < 5; ++i) many.Resolved(i, static_cast<std::uint32_t>(100 + i));
    many.Unresolved(5);
    // g never hears from its look-up: silent, but not unresolved.
    // a: 50 ms, b: silent, c: 20 ms with loss, d: 20 ms, e: 50 ms.
    const double delay[5] = {50, -1, 20, 20, 50};
    for (int r = 0; r < 2; ++r) {
        many.BeginRound();
        const std::int64_t sent = r * 1000 * kMs;
        for (std::size_t i = 0; i < 7; ++i) many.ProbeSent(i, sent);
        for (std::size_t i = 0; i < 5; ++i) {
            if (delay[i] < 0 || (i == 2 && r == 1)) continue;
            many.Arrival(static_cast<std::uint32_t>(100 + i), kPort, sent + static_cast<std::int64_t>(delay[i] * kMs));
        }
    }
    EXPECT_EQ(many.Order(), (std::vector<std::size_t>{3, 2, 0, 4, 1, 6, 5}));
    EXPECT_EQ(many.Best(), 3);
    EXPECT_EQ(many.Cells(5), (std::vector<std::string>{"f", "F", "无法解析", "-", "-", "-", "-"}));
    EXPECT_EQ(many.Cells(1), (std::vector<std::string>{"b", "B", "-", "-", "-", "-", "100%"}));
}

TEST_F(Comparison, BarsAreShareOfTheLargestMedianInThreeBands) {
    Round(1, {30, 90, 150});
    EXPECT_EQ(c.BarOf(0).permille, 200);
    EXPECT_EQ(c.BarOf(0).band, BarBand::Good);
    EXPECT_EQ(c.BarOf(1).permille, 600);
    EXPECT_EQ(c.BarOf(1).band, BarBand::Fair);
    EXPECT_EQ(c.BarOf(2).permille, 1000);
    EXPECT_EQ(c.BarOf(2).band, BarBand::Poor);
    RegionComparison silent(Regions{{"a", "A"}});
    EXPECT_EQ(silent.BarOf(0).permille, -1) << "no answer, no bar";
}

TEST_F(Comparison, StatusWhileProbingAndAtTheEnd) {
    EXPECT_EQ(c.Status(), "正在测试: 第 1/10 轮");
    for (int r = 0; r < 3; ++r) Round(r, {40, 25, -1});
    EXPECT_EQ(c.Status(), "正在测试: 第 3/10 轮");
    c.Finish();
    EXPECT_EQ(c.Status(), "测试结束.最佳区域: 荷兰阿姆斯特丹(westeurope),中位延迟 25 ms");

    RegionComparison quiet(Regions{{"a", "A"}});
    quiet.Resolved(0, 1);
    quiet.BeginRound();
    quiet.ProbeSent(0, 0);
    quiet.SetOnSystemPort(true);
    quiet.Finish();
    EXPECT_EQ(quiet.Status(), "测试结束.没有收到任何回应(本机端口3075被占用,已改用系统分配的端口)");

    RegionComparison lost(Regions{{"a", "A"}, {"b", "B"}});
    lost.Unresolved(0);
    EXPECT_FALSE(lost.NothingResolves());
    lost.Unresolved(1);
    EXPECT_TRUE(lost.NothingResolves());
    lost.Finish();
    EXPECT_EQ(lost.Status(), "测试结束.无法解析任何区域的服务器地址");
}

TEST_F(Comparison, CopyTextIsTheTableAsShownWithCrLf) {
    Round(0, {40, 25, -1});
    Round(1, {40, -1, -1});
    c.Finish();
    EXPECT_EQ(c.CopyText(),
              "区域代码\t地理位置\t中位延迟(ms)\t最低\t最高\t抖动\t丢包率\r\n"
              "westeurope\t荷兰阿姆斯特丹\t25\t25\t25\t-\t50%\r\n"
              "eastus\t美国弗吉尼亚\t40\t40\t40\t0.0\t0%\r\n"
              "eastasia\t中国香港\t-\t-\t-\t-\t100%\r\n"
              "\r\n"
              "测试结束.最佳区域: 荷兰阿姆斯特丹(westeurope),中位延迟 25 ms\r\n");
}

TEST_F(Comparison, AFloodOfStrangersChangesNothing) {
    Round(0, {40, -1, -1});
    const std::string before = c.CopyText();
    for (std::uint32_t i = 0; i < 100000; ++i) {
        c.Arrival(0xC0000000u + i, static_cast<std::uint16_t>(i), t0 + static_cast<std::int64_t>(i));
    }
    EXPECT_EQ(c.CopyText(), before);
}

TEST_F(Comparison, AProbeWaitsForTheLookUp) {
    RegionComparison late(Regions{{"a", "A"}});
    late.BeginRound();
    late.ProbeSent(0, 0);
    EXPECT_EQ(late.FiguresOf(0).probes, 0) << "not resolved yet: not probed";
    EXPECT_EQ(late.Cells(0)[6], "-");
    late.Resolved(0, 7);
    late.ProbeSent(0, 1000 * kMs);
    EXPECT_EQ(late.Arrival(7, kPort, 1012 * kMs), 1);
    EXPECT_EQ(late.Cells(0)[6], "0%");

    // A look-up still out when the test ends did not resolve.
    RegionComparison never(Regions{{"a", "A"}, {"b", "B"}});
    never.Resolved(0, 7);
    never.Finish();
    EXPECT_EQ(never.Cells(1), (std::vector<std::string>{"b", "B", "无法解析", "-", "-", "-", "-"}));
    EXPECT_EQ(never.Status(), "测试结束.没有收到任何回应");
}

}  // namespace
}  // namespace kestrova
