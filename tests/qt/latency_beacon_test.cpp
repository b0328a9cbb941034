// One whole latency test through the real windows: the user right-clicks
// "eastus", chooses the test item, and LatencyWindow probes the region's
// beacon ten times. Run inside the player namespace of
// tests/netns/with_beacon.sh, where the beacon host names lead to a local
// responder that holds each answer KESTROVA_BEACON_DELAY_MS.
#include <gtest/gtest.h>

#include <QMenu>
#include <QWindow>

#include <cstdlib>

#include "app/program.h"
#include "app/region_catalogue.h"
#include "tests/qt/qt_helpers.h"
#include "tests/wire_capture.h"
#include "ui/qt/latency_window.h"
#include "ui/qt/main_window.h"

namespace kestrova::testing {
namespace {

constexpr const char* kAnswerPrefix = "本机到 美国弗吉尼亚 的UDP延迟: ";
constexpr const char* kSummary =
    "\r\nUDP延迟测试结束.发送10次,成功接收10次\r\n\r\n由于R6S服务器众多,该数据仅供参考";

// The delays of the answer lines at the start of the box, -1 for a line
// that is not an answer.
std::vector<long> AnswerDelays(const std::string& box) {
    std::vector<long> delays;
    for (const std::string& line : SplitText(box, "\r\n")) {
        if (line.empty()) break;  // the summary follows an empty line
        if (line.rfind(kAnswerPrefix, 0) != 0) {
            delays.push_back(-1);
            continue;
        }
        const std::string number = line.substr(std::string(kAnswerPrefix).size());
        char* end = nullptr;
        const long delay = std::strtol(number.c_str(), &end, 10);
        delays.push_back(number.empty() || *end != '\0' ? -1 : delay);
    }
    return delays;
}

TEST(LatencyThroughTheRealWindows, TenProbesToTheBeaconListTheirAnswersAndTheSummary) {
    if (std::getenv("KESTROVA_PLAYER_NETNS") == nullptr) GTEST_SKIP() << "needs tests/netns/with_beacon.sh";
    const long beaconDelay = std::atol(std::getenv("KESTROVA_BEACON_DELAY_MS"));

    WireCapture wire;
    ASSERT_TRUE(wire.ok());
    std::unique_ptr<Platform> platform = MakePlatform();
    std::unique_ptr<ProfileStore> files = MakeProfileStore();
    std::unique_ptr<SocketApi> sockets = MakeSocketApi();
    qt::FrontEnd ui;
    Program program(ui, *platform, *files, *sockets);
    // As RunProgram starts, short of its event loop.
    ui.Bind(&program.Events());
    ui.OpenWindow(Window::Main, false);
    qt::MainWindow* main = ui.Main();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // The catalogue as the user sees it at start: fourteen rows, none selected.
    ASSERT_EQ(main->regionList()->rowCount(), 14);
    EXPECT_EQ(ui.CellText(List::Region, 0, 0), "default");
    EXPECT_EQ(ui.CellText(List::Region, 13, 0), "japanwest");
    EXPECT_EQ(ui.CellText(List::Region, 13, 1), "日本东京");
    EXPECT_EQ(ui.SelectedRow(List::Region), -1);
    ASSERT_EQ(ui.CellText(List::Region, 1, 0), "eastus");

    // The user, as the test goes: choose the test item in the pop-up; while
    // probes run, try to close the window; at the summary, read the box and
    // press Escape.
    QString lockCaption;
    bool triedWhileRunning = false, closeBoxWhileRunning = true, refusedWhileRunning = false;
    std::string boxAtSummary;
    QTimer user;
    user.setInterval(50);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            lockCaption = menu->findChild<QAction*>("lockItem")->text();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
        qt::LatencyWindow* latency = ui.Latency();
        if (latency == nullptr) return;
        if (!triedWhileRunning && program.ProbeCounter >= 2 && program.ProbeCounter < 9) {
            triedWhileRunning = true;
            closeBoxWhileRunning = latency->windowFlags() & Qt::WindowCloseButtonHint;
            QTest::keyClick(latency->windowHandle(), Qt::Key_Escape);
            refusedWhileRunning = !latency->windowHandle()->close() && ui.Latency() != nullptr;
            return;
        }
        if (latency->EscapeCloses() && boxAtSummary.empty()) {
            boxAtSummary = ui.TextBoxContent(TextBox::Result);
            QTest::keyClick(latency->windowHandle(), Qt::Key_Escape);
        }
    });
    user.start();

    const QRect eastus = main->regionList()->visualRect(main->regionList()->model()->index(1, 1));
    QTest::mouseClick(main->windowHandle(), Qt::RightButton, {},
                      main->regionList()->viewport()->mapTo(main, eastus.center()));
    user.stop();

    EXPECT_EQ(lockCaption, "锁定匹配区域为 : 美国弗吉尼亚");
    EXPECT_EQ(program.ProbeTarget, "pfmsqosprod2-0.eastus.cloudapp.azure.com");
    EXPECT_EQ(program.ProbeCounter, 10);
    EXPECT_TRUE(triedWhileRunning);
    EXPECT_FALSE(closeBoxWhileRunning) << "no close box while probes run";
    EXPECT_TRUE(refusedWhileRunning) << "neither Escape nor a close request may end a running test";
    EXPECT_EQ(ui.Latency(), nullptr) << "Escape closes the window after the summary";
    EXPECT_FALSE(program.probeSocket);

    const std::vector<long> delays = AnswerDelays(boxAtSummary);
    ASSERT_EQ(delays.size(), 10u) << boxAtSummary;
    for (long delay : delays) {
        EXPECT_GE(delay, beaconDelay) << boxAtSummary;
        EXPECT_LT(delay, beaconDelay + 250) << "a loaded machine may add some, never this much";
    }
    ASSERT_GE(boxAtSummary.size(), std::string(kSummary).size());
    EXPECT_EQ(boxAtSummary.substr(boxAtSummary.size() - std::string(kSummary).size()), kSummary);

    // Each delay is the flight of its probe as the wire saw it, whatever the
    // look-up of the name took (KESTROVA_DNS_DELAY_MS) and whatever the
    // windows were painting.
    const std::vector<double> trips = wire.RoundTripsMs();
    ASSERT_EQ(trips.size(), delays.size());
    for (std::size_t i = 0; i < trips.size(); ++i) {
        EXPECT_LE(std::abs(static_cast<double>(delays[i]) - trips[i]), 1.0)
            << "answer " << i << ": shown " << delays[i] << " ms, wire " << trips[i] << " ms";
    }
}

}  // namespace
}  // namespace kestrova::testing
