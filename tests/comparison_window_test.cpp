// ComparisonWindow as a user meets it, through the recording fake of the
// toolkit over the real POSIX layer (processes, profile files), with a
// scripted network in place of the sockets: look-ups finish when the test
// says, every probe sent is recorded, and the test answers it from the
// address and with the delay it chooses. The real sockets are driven end to
// end in the network namespaces (tests/qt/e2e_desktop.sh, tests/win32/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "latency/comparison_network.h"
#include "app/program.h"
#include "app/region_catalogue.h"
#include "tests/fake_views.h"
#include "tests/test_support.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::FakeDesktop;
using testing::MenuItem;
using testing::Window;
using testing::Menu;
using testing::ReadFile;
using testing::WriteFile;

constexpr std::int64_t kMs = 1'000'000;

// What the scripted network saw and what it is told to do.
struct Wire {
    std::vector<std::string> lookUps;
    std::vector<ComparisonNetwork::LookedUp> pending;
    struct Sent {
        std::uint32_t address;
        std::int64_t sentNs;
        std::vector<std::uint8_t> probe;
    };
    std::vector<Sent> sent;
    ComparisonNetwork::Answer answer;
    ComparisonNetwork::Opened opened = ComparisonNetwork::Opened::OnFixedPort;
    std::int64_t clockNs = 7'000 * kMs;
    int alive = 0;
    // Answers received and not yet handed over (a Windows receiver holds
    // them for a moment): they come when the presenter asks.
    std::vector<std::function<void()>> waiting;
};

class ScriptedNetwork final : public ComparisonNetwork {
public:
    explicit ScriptedNetwork(Wire& wire) : wire_(wire) { ++wire_.alive; }
    ~ScriptedNetwork() override {
        --wire_.alive;
        wire_.pending.clear();
        wire_.answer = nullptr;
    }
    Opened Open(Answer onAnswer) override {
        wire_.answer = std::move(onAnswer);
        return wire_.opened;
    }
    void LookUp(const std::string& host, LookedUp done) override {
        wire_.lookUps.push_back(host);
        wire_.pending.push_back(std::move(done));
    }
    bool SendProbe(std::uint32_t address, const std::vector<std::uint8_t>& probe, std::int64_t* sentNs) override {
        wire_.clockNs += 100'000;  // each send takes 0.1 ms
        *sentNs = wire_.clockNs;
        wire_.sent.push_back({address, *sentNs, probe});
        return true;
    }
    void DeliverWaiting() override {
        std::vector<std::function<void()>> now = std::move(wire_.waiting);
        for (auto& deliver : now) deliver();
    }

private:
    Wire& wire_;
};

// The beacon's answer to a probe: its bytes with the first two set to 00 00,
// from its address and port 3075, at the time given.
void Answer(Wire& wire, const Wire::Sent& probe, std::int64_t atNs, std::uint16_t port = 3075,
            std::uint32_t from = 0) {
    std::vector<std::uint8_t> bytes = probe.probe;
    bytes[0] = bytes[1] = 0;
    wire.answer(from ? from : probe.address, port, bytes.data(), bytes.size(), atNs);
}

// The thirteen regions with a beacon, in catalogue order.
std::vector<RegionEntry> BeaconRegions() {
    std::vector<RegionEntry> regions = ParseRegionCatalogue();
    regions.erase(regions.begin());  // "default"
    return regions;
}

struct ComparisonWindowTest : ::testing::Test, testing::ProgramOnPosix {
    Wire wire;
    fs::path home;

    void SetUp() override {
        char pattern[] = "/tmp/kestrova-home-XXXXXX";
        home = mkdtemp(pattern);
        setenv("USERPROFILE", home.c_str(), 1);
        program.makeComparisonNetwork = [this](Program&) { return std::make_unique<ScriptedNetwork>(wire); };
        ASSERT_EQ(RunProgram(program), 0);
    }
    void TearDown() override {
        unsetenv("USERPROFILE");
        fs::remove_all(home);
    }

    // Opens the window from the pop-up (row -1: no row selected) and runs
    // the test's script while it is open; closes it afterwards if the
    // script left it open.
    void OpenComparison(int row, const std::function<void()>& script) {
        ui.onPopUp = [](const FakeDesktop::PopUp&) { return std::optional<MenuItem>(MenuItem::Compare); };
        ui.onModal = [&](Window w) {
            if (w != Window::Comparison) return;
            ui.onPopUp = nullptr;
            script();
            ui.PressEscape(Window::Comparison);
        };
        ui.RightClick(row);
        ui.onPopUp = nullptr;
        ui.onModal = nullptr;
    }
    // Every look-up answers: region i at 10.0.0.(i+1), or fails where told.
    void ResolveAll(const std::vector<std::size_t>& failing = {}) {
        std::vector<ComparisonNetwork::LookedUp> pending = std::move(wire.pending);
        for (std::size_t i = 0; i < pending.size(); ++i) {
            bool fails = std::find(failing.begin(), failing.end(), i) != failing.end();
            pending[i](!fails, fails ? 0u : 0x0A000001u + static_cast<std::uint32_t>(i));
        }
    }
    // What changed is shown by one refresh a moment later: waits for it.
    void AwaitRefresh() {
        const int before = ui.statusWrites;
        ui.Pump(1000, [&] { return ui.statusWrites > before; });
    }
    // One round: a tick, then the answers of this round from each region
    // that answers, after its delay in ms.
    void Round(int round, const std::function<double(std::size_t region, int round)>& delayMs) {
        const std::size_t before = wire.sent.size();
        ui.FireRoundTick();
        for (std::size_t k = before; k < wire.sent.size(); ++k) {
            const std::size_t region = wire.sent[k].address - 0x0A000001u;
            const double d = delayMs(region, round);
            if (d < 0 || !wire.answer) continue;
            Answer(wire, wire.sent[k], wire.sent[k].sentNs + static_cast<std::int64_t>(d * kMs));
        }
        AwaitRefresh();
    }
};

// Region i answers after 15 + 10 i ms, but for eastasia (8), which is
// silent, and brazilsouth (4), which answers only every other probe.
double PlayerDelays(std::size_t region, int round) {
    if (region == 8) return -1;
    if (region == 4 && round % 2 == 1) return -1;
    return 15.0 + 10.0 * static_cast<double>(region);
}

TEST_F(ComparisonWindowTest, TheMenuHasTheCommandBetweenTestAndAboutAndItOpensWithoutARow) {
    bool sawRows = false;
    OpenComparison(-1, [&] {
        EXPECT_TRUE(ui.open[2]);
        EXPECT_EQ(ui.comparisonRows.size(), 13u);
        sawRows = true;
    });
    ASSERT_EQ(ui.popUps.size(), 1u);
    EXPECT_EQ(ui.popUps[0].items,
              (std::vector<std::string>{"锁定匹配区域为 : ", "测试延迟及丢包率", "测试所有区域延迟", "关于"}));
    EXPECT_TRUE(sawRows);
    EXPECT_EQ(ui.events, (std::vector<std::string>{"open Main", "show Main", "loop", "popup", "open Comparison",
                                                   "show Comparison", "close Comparison"}));
}

TEST_F(ComparisonWindowTest, LookUpsStartAtOnceAndRowsWaitForFigures) {
    OpenComparison(1, [&] {
        std::vector<std::string> hosts;
        for (const RegionEntry& r : BeaconRegions()) hosts.push_back(r.probeHost);
        EXPECT_EQ(wire.lookUps, hosts) << "every region's name, once, when the window opens";
        EXPECT_EQ(ui.status, "正在测试: 第 1/10 轮");
        const std::vector<RegionEntry> regions = BeaconRegions();
        for (std::size_t i = 0; i < regions.size(); ++i) {
            EXPECT_EQ(ui.comparisonRows[i],
                      (std::vector<std::string>{regions[i].code, regions[i].location, "-", "-", "-", "-", "-"}));
            EXPECT_EQ(ui.bars[i].permille, -1);
        }
        // A round before any name resolved sends nothing but still counts.
        ui.FireRoundTick();
        EXPECT_TRUE(wire.sent.empty());
        ResolveAll({2});
        AwaitRefresh();
        EXPECT_EQ(ui.comparisonRows.back()[0], "southcentralus") << "the unresolved region goes last";
        EXPECT_EQ(ui.comparisonRows.back()[2], "无法解析");
        ui.FireRoundTick();
        EXPECT_EQ(wire.sent.size(), 12u) << "the unresolved region is not probed";
        EXPECT_EQ(ui.status, "正在测试: 第 1/10 轮") << "the first round of probes";
    });
}

TEST_F(ComparisonWindowTest, TenRoundsGiveTheSortedTableTheBestRowAndTheCopy) {
    std::vector<std::string> liveStatus;
    std::string copied;
    OpenComparison(-1, [&] {
        ResolveAll();
        for (int round = 1; round <= 10; ++round) {
            Round(round, PlayerDelays);
            liveStatus.push_back(ui.status);
        }
        EXPECT_EQ(ui.comparisonSelected, -1) << "nothing is selected while the test runs";
        EXPECT_EQ(ui.roundTimerPeriod, 1000);
        ui.FireRoundTick();  // one more second
        EXPECT_EQ(ui.roundTimerPeriod, 0) << "no round after the last";
        EXPECT_EQ(wire.sent.size(), 130u);
        ui.PressCtrlC();
        copied = ui.clipboard;
        EXPECT_TRUE(ui.open[2]) << "the window stays until the user closes it";
        EXPECT_EQ(ui.comparisonSelected, 0) << "the best row";
        // Bars: against the largest median (135 ms), in three colours.
        EXPECT_EQ(ui.bars[0], (FakeDesktop::Bar{111, BarColour::Good}));     // 15 ms
        EXPECT_EQ(ui.bars[4], (FakeDesktop::Bar{481, BarColour::Fair}));     // 65 ms
        EXPECT_EQ(ui.bars[10], (FakeDesktop::Bar{1000, BarColour::Poor}));   // 135 ms
        EXPECT_EQ(ui.bars[12].permille, -1) << "the silent region";
    });
    for (int round = 1; round <= 10; ++round) {
        EXPECT_EQ(liveStatus[static_cast<std::size_t>(round - 1)], "正在测试: 第 " + std::to_string(round) + "/10 轮");
    }
    // The regions that answered every probe by median; brazilsouth, which
    // lost half, after them; the silent one last.
    std::string expected = "区域代码\t地理位置\t中位延迟(ms)\t最低\t最高\t抖动\t丢包率\r\n";
    const std::vector<RegionEntry> regions = BeaconRegions();
    auto row = [&](std::size_t i, const char* loss) {
        const std::string ms = std::to_string(15 + 10 * i);
        return regions[i].code + "\t" + regions[i].location + "\t" + ms + "\t" + ms + "\t" + ms + "\t0.0\t" + loss +
               "\r\n";
    };
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (i != 4 && i != 8) expected += row(i, "0%");
    }
    expected += row(4, "50%");
    expected += "eastasia\t中国香港\t-\t-\t-\t-\t100%\r\n\r\n测试结束.最佳区域: 美国弗吉尼亚(eastus),中位延迟 15 ms\r\n";
    EXPECT_EQ(copied, expected);
    EXPECT_EQ(wire.alive, 0) << "closing the window ends its network";
}

// Answers the network has received but not yet handed over are in the next
// refresh of the table, and count before a tick decides on the round.
TEST_F(ComparisonWindowTest, AnswersWaitingToBeHandedOverAreInTheNextRefreshAndCountBeforeTheEnd) {
    std::string copied;
    OpenComparison(-1, [&] {
        ResolveAll();
        AwaitRefresh();
        auto holdAnswers = [&](std::size_t from) {
            for (std::size_t k = from; k < wire.sent.size(); ++k) {
                const Wire::Sent probe = wire.sent[k];
                wire.waiting.push_back([this, probe] { Answer(wire, probe, probe.sentNs + 20 * kMs); });
            }
        };
        ui.FireRoundTick();
        holdAnswers(0);
        AwaitRefresh();
        EXPECT_TRUE(wire.waiting.empty());
        for (const std::vector<std::string>& row : ui.comparisonRows) EXPECT_EQ(row[2], "20") << row[0];
        for (int round = 2; round <= 10; ++round) {
            const std::size_t before = wire.sent.size();
            ui.FireRoundTick();
            AwaitRefresh();
            holdAnswers(before);
        }
        // The tenth round's answers still wait as the last second ends.
        ui.FireRoundTick();
        EXPECT_TRUE(wire.waiting.empty());
        ui.PressCtrlC();
        copied = ui.clipboard;
    });
    EXPECT_NE(copied.find("测试结束.最佳区域"), std::string::npos) << copied;
    EXPECT_EQ(copied.find("10%"), std::string::npos) << "no tenth answer was lost:\n" << copied;
}

TEST_F(ComparisonWindowTest, StrangersAndDuplicatesChangeNothingALateAnswerCountsForItsOwnProbe) {
    OpenComparison(-1, [&] {
        ResolveAll();
        Round(1, [](std::size_t, int) { return 20.0; });
        ui.PressCtrlC();
        const std::string before = ui.clipboard;
        const Wire::Sent first = wire.sent.front();
        Answer(wire, first, first.sentNs + 30 * kMs);                            // a duplicate
        Answer(wire, first, first.sentNs + 30 * kMs, 3076);                      // another port
        Answer(wire, first, first.sentNs + 30 * kMs, 3075, 0x0A000002);          // another region's address
        std::vector<std::uint8_t> own = first.probe;                              // our own probe, echoed
        wire.answer(first.address, 3075, own.data(), own.size(), first.sentNs + 1 * kMs);
        for (std::uint32_t i = 0; i < 100000; ++i) {
            wire.answer(0xC0A80000u + i, 3075, own.data(), own.size(), first.sentNs + 1 * kMs);
        }
        ui.PressCtrlC();
        EXPECT_EQ(ui.clipboard, before);

        // Round 2's answers come only after round 3 has gone out: each counts,
        // with the delay from its own probe.
        const std::size_t round2 = wire.sent.size();
        ui.FireRoundTick();
        ui.FireRoundTick();
        for (std::size_t k = round2; k < round2 + 13; ++k) Answer(wire, wire.sent[k], wire.sent[k].sentNs + 1300 * kMs);
        AwaitRefresh();
        EXPECT_EQ(ui.comparisonRows[0][4], "1300") << "the highest delay of each region";
        EXPECT_EQ(ui.comparisonRows[0][6], "33%") << "round 3 is still unanswered";
    });
}

TEST_F(ComparisonWindowTest, EscapeMidTestStopsTheProbes) {
    OpenComparison(-1, [&] {
        ResolveAll();
        Round(1, PlayerDelays);
        Round(2, PlayerDelays);
        ui.PressEscape(Window::Comparison);
        EXPECT_FALSE(ui.open[2]) << "Escape closes it mid-test";
    });
    EXPECT_EQ(wire.alive, 0);
    EXPECT_EQ(ui.roundTimerPeriod, 0);
    const std::size_t sent = wire.sent.size();
    EXPECT_EQ(sent, 26u);
    ui.Pump(1300);
    EXPECT_EQ(wire.sent.size(), sent) << "no round after the window closed";
    EXPECT_TRUE(ui.open[0]) << "the main window stays";
}

TEST_F(ComparisonWindowTest, TheRealTimerDrivesTheRoundsToTheEnd) {
    OpenComparison(-1, [&] {
        ResolveAll();
        // The fake's own clock ticks the rounds: ten, then the end.
        ASSERT_TRUE(ui.Pump(13000, [&] { return ui.roundTimerPeriod == 0; }));
        EXPECT_EQ(ui.roundTicks, 11);
        EXPECT_EQ(wire.sent.size(), 130u);
        EXPECT_EQ(ui.status, "测试结束.没有收到任何回应");
        EXPECT_EQ(ui.comparisonSelected, -1) << "no best row";
    });
}

TEST_F(ComparisonWindowTest, NothingResolvesOrThePortIsTaken) {
    OpenComparison(-1, [&] {
        ResolveAll({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        EXPECT_EQ(ui.status, "测试结束.无法解析任何区域的服务器地址");
        EXPECT_EQ(ui.roundTimerPeriod, 0);
        for (const auto& row : ui.comparisonRows) EXPECT_EQ(row[2], "无法解析");
        EXPECT_TRUE(ui.controlButtons[2]);
        ui.ClickCloseBox(Window::Comparison);
        EXPECT_FALSE(ui.open[2]) << "the close box closes it";
    });
    wire.opened = ComparisonNetwork::Opened::OnSystemPort;
    OpenComparison(-1, [&] {
        EXPECT_EQ(ui.status, "正在测试: 第 1/10 轮(本机端口3075被占用,已改用系统分配的端口)");
    });
}

TEST_F(ComparisonWindowTest, LockFromARowWritesItsCodeAndReturnsToTheWindow) {
    const fs::path profile = home / "Documents" / "My Games" / "Rainbow Six - Siege" / "abcd-1234";
    fs::create_directories(profile);
    WriteFile(profile / "GameSettings.ini", "[ONLINE]\r\nDataCenterHint=playfab/default\r\n");
    std::vector<FakeDesktop::Box> boxes;
    OpenComparison(-1, [&] {
        ResolveAll();
        for (int round = 1; round <= 10; ++round) Round(round, PlayerDelays);
        ui.FireRoundTick();
        ui.onPopUp = [](const FakeDesktop::PopUp& menu) {
            EXPECT_EQ(menu.menu, Menu::Comparison);
            EXPECT_EQ(menu.items, (std::vector<std::string>{"锁定匹配区域为 : 美国爱荷华", "复制全部结果"}));
            return std::optional<MenuItem>(MenuItem::LockRow);
        };
        ui.RightClickComparison(1);
        boxes = ui.boxes;
        EXPECT_TRUE(ui.open[2]) << "back in the window after the box";
        // The copy item puts the table on the clipboard too.
        ui.onPopUp = [](const FakeDesktop::PopUp&) { return std::optional<MenuItem>(MenuItem::CopyAll); };
        ui.RightClickComparison(3);
        EXPECT_EQ(ui.clipboardWrites, 1);
        EXPECT_EQ(ui.clipboard.substr(0, 12), "区域代码");
        // Below the rows: nothing to lock, and nothing is written.
        ui.onPopUp = [](const FakeDesktop::PopUp&) { return std::optional<MenuItem>(MenuItem::LockRow); };
        ui.RightClickComparison(-1);
        ui.onPopUp = nullptr;
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "成功");
    EXPECT_EQ(boxes[0].text, "GUID为abcd-1234的用户\r\n\r\n已将匹配区域锁定为: 美国爱荷华(centralus)");
    EXPECT_TRUE(boxes[0].comparisonOpen);
    EXPECT_EQ(ReadFile(profile / "GameSettings.ini"), "[ONLINE]\r\nDataCenterHint=playfab/centralus\r\n");
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, "请先在列表中选择要锁定的区域");
}

TEST_F(ComparisonWindowTest, TheLockWritesTheRegionItsMenuNamedWhenTheRowsMoveMeanwhile) {
    const fs::path profile = home / "Documents" / "My Games" / "Rainbow Six - Siege" / "abcd-1234";
    fs::create_directories(profile);
    WriteFile(profile / "GameSettings.ini", "[ONLINE]\r\nDataCenterHint=playfab/default\r\n");
    std::string named;
    OpenComparison(-1, [&] {
        ResolveAll();
        for (int round = 1; round <= 10; ++round) Round(round, PlayerDelays);
        // The pop-up opens on the last row while the test is still on; the
        // test ends (and the best row is selected, the rows re-sorted) before
        // the choice.
        ui.onPopUp = [&](const FakeDesktop::PopUp& menu) {
            named = menu.items[0];
            ui.FireRoundTick();
            return std::optional<MenuItem>(MenuItem::LockRow);
        };
        ui.RightClickComparison(12);
        ui.onPopUp = nullptr;
        EXPECT_EQ(ui.comparisonSelected, 0) << "the end of the test selected the best row";
    });
    ASSERT_FALSE(named.empty());
    const std::string location = named.substr(std::string("锁定匹配区域为 : ").size());
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_NE(ui.boxes[0].text.find("已将匹配区域锁定为: " + location + "("), std::string::npos) << ui.boxes[0].text;
}

TEST_F(ComparisonWindowTest, ARoundsSendsAndAnswersCloseTogetherAreShownByOneRefresh) {
    OpenComparison(-1, [&] {
        ResolveAll();
        AwaitRefresh();  // the look-ups
        const int before = ui.statusWrites;
        // A round's sends and then its thirteen answers, a few milliseconds
        // apart on the wire, all within moments here.
        ui.FireRoundTick();
        for (std::size_t k = 0; k < wire.sent.size(); ++k) {
            Answer(wire, wire.sent[k], wire.sent[k].sentNs + static_cast<std::int64_t>((30.0 + 0.2 * k) * kMs));
        }
        EXPECT_EQ(ui.comparisonRows[0][2], "-") << "nothing shown before the refresh";
        ui.Pump(200);
        EXPECT_EQ(ui.statusWrites, before + 1) << "one refresh for the sends and all the answers";
        EXPECT_EQ(ui.comparisonRows[0][2], "30");
        EXPECT_EQ(ui.comparisonRows[12][2], "32");
    });
}

TEST_F(ComparisonWindowTest, TheSelectedRegionStaysSelectedAsRowsMove) {
    OpenComparison(-1, [&] {
        ResolveAll();
        ui.comparisonSelected = 12;  // japanwest, last in catalogue order
        Round(1, [](std::size_t region, int) { return region == 12 ? 5.0 : 50.0; });
        EXPECT_EQ(ui.comparisonSelected, 0);
        EXPECT_EQ(ui.comparisonRows[0][0], "japanwest");
    });
}

}  // namespace
}  // namespace kestrova
