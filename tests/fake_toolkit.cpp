#include "tests/fake_toolkit.h"

#include <poll.h>

#include <cstdio>

namespace kestrova::testing {

namespace {
const char* Name(Window w) {
    switch (w) {
    case Window::Main: return "Main";
    case Window::Latency: return "Latency";
    case Window::Comparison: return "Comparison";
    }
    return "?";
}
// regionList has three columns, comparisonList seven cells (and a bar).
constexpr int kColumns[2] = {3, 7};
}  // namespace

std::string FakeToolkit::CellText(List l, int row, int column) {
    const auto& list = l == List::Region ? rows : comparisonRows;
    if (row < 0 || row >= static_cast<int>(list.size()) || column < 0 || column >= kColumns[static_cast<int>(l)]) return {};
    return list[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

int FakeToolkit::AppendRow(List l, const std::string& column0) {
    auto& list = l == List::Region ? rows : comparisonRows;
    if (l == List::Comparison && !open[2]) return -1;
    list.push_back(std::vector<std::string>(static_cast<std::size_t>(kColumns[static_cast<int>(l)])));
    list.back()[0] = column0;
    if (l == List::Comparison) bars.emplace_back();
    return static_cast<int>(list.size()) - 1;
}

void FakeToolkit::SetCellText(List l, int row, int column, const std::string& text) {
    auto& list = l == List::Region ? rows : comparisonRows;
    if (row < 0 || row >= static_cast<int>(list.size()) || column < 0 || column >= kColumns[static_cast<int>(l)]) return;
    list[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
}

void FakeToolkit::SelectRow(List l, int row) {
    const auto& list = l == List::Region ? rows : comparisonRows;
    const int chosen = (row >= 0 && row < static_cast<int>(list.size())) ? row : -1;
    if (l == List::Region) selected = chosen;
    else comparisonSelected = chosen;
}

void FakeToolkit::SetRowBar(List l, int row, int permille, BarColour colour) {
    if (l != List::Comparison || row < 0 || row >= static_cast<int>(bars.size())) return;
    bars[static_cast<std::size_t>(row)] = Bar{permille, colour};
}

void FakeToolkit::RightClickComparison(int row) {
    SelectRow(List::Comparison, row);
    sink_->OnListRightClick(List::Comparison);
}

void FakeToolkit::RightClick(int row) {
    selected = (row >= 0 && row < static_cast<int>(rows.size())) ? row : -1;
    sink_->OnListRightClick(List::Region);
}

void FakeToolkit::PopUpMenu(Window, Menu m) {
    PopUp shownMenu{captions[MenuItem::Lock], captions[MenuItem::Test], captions[MenuItem::About], m, {}};
    if (m == Menu::Region) {
        shownMenu.items = {captions[MenuItem::Lock], captions[MenuItem::Test], captions[MenuItem::Compare],
                           captions[MenuItem::About]};
    } else {
        shownMenu.items = {captions[MenuItem::LockRow], captions[MenuItem::CopyAll]};
    }
    popUps.push_back(shownMenu);
    events.push_back("popup");
    std::optional<MenuItem> choice = onPopUp ? onPopUp(shownMenu) : std::nullopt;
    // The menu has closed; the chosen item's event runs now.
    if (choice) sink_->OnMenuItemChosen(*choice);
}

void FakeToolkit::MessageBox(const std::string& text, const std::string& title) {
    Box box{text, title, shown[0], open[1], open[2]};
    boxes.push_back(box);
    events.push_back("box " + title);
    if (echoBoxes) {
        std::fprintf(stderr, "BOX %s|%s\n", title.c_str(), text.c_str());
        std::fflush(stderr);
    }
    if (onBox) onBox(box);
}

void FakeToolkit::OpenWindow(Window w, bool modal) {
    const int i = Index(w);
    open[i] = true;
    if (w == Window::Latency) {
        resultText.clear();
        controlButtons[i] = true;
        escapeCloses[i] = false;
        timerPeriod = 0;
        SetTimerPeriod(Timer::Probe, 1000);
    }
    if (w == Window::Comparison) {
        comparisonRows.clear();
        bars.clear();
        comparisonSelected = -1;
        status.clear();
        controlButtons[i] = true;
        escapeCloses[i] = true;
        roundTimerPeriod = 0;
        roundTicks = 0;
        SetTimerPeriod(Timer::Round, 1000);
    }
    events.push_back(std::string("open ") + Name(w));
    sink_->OnControlsCreated(w);
    sink_->OnWindowCreated(w);
    shown[i] = true;
    events.push_back(std::string("show ") + Name(w));
    if (!modal) return;
    if (onModal) onModal(w);
    if (open[i] && !Pump(modalTimeoutMs, [&] { return !open[i]; })) {
        modalTimedOut = true;
        Close(w);
    }
}

void FakeToolkit::RunEventLoop() { events.push_back("loop"); }

void FakeToolkit::Close(Window w) {
    const int i = Index(w);
    if (!open[i]) return;
    open[i] = false;
    shown[i] = false;
    if (w == Window::Latency) timerPeriod = 0;
    if (w == Window::Comparison) {
        roundTimerPeriod = 0;
        comparisonRows.clear();
        bars.clear();
        comparisonSelected = -1;
    }
    events.push_back(std::string("close ") + Name(w));
    sink_->OnWindowDestroyed(w);
}

void FakeToolkit::PressEscape(Window w) {
    if (open[Index(w)] && escapeCloses[Index(w)]) Close(w);
}

void FakeToolkit::ClickCloseBox(Window w) {
    if (open[Index(w)] && controlButtons[Index(w)]) Close(w);
}

void FakeToolkit::SetTimerPeriod(Timer t, int ms) {
    int& period = t == Timer::Probe ? timerPeriod : roundTimerPeriod;
    Clock::time_point& next = t == Timer::Probe ? nextTick_ : nextRoundTick_;
    if (ms <= 0) {
        period = 0;
        return;
    }
    if (ms == period) return;
    period = ms;
    next = Clock::now() + std::chrono::milliseconds(ms);
}

void FakeToolkit::FireTick() {
    if (timerPeriod <= 0) return;
    nextTick_ = Clock::now() + std::chrono::milliseconds(timerPeriod);
    sink_->OnTimerTick(Timer::Probe);
}

void FakeToolkit::FireRoundTick() {
    if (roundTimerPeriod <= 0) return;
    nextRoundTick_ = Clock::now() + std::chrono::milliseconds(roundTimerPeriod);
    ++roundTicks;
    sink_->OnTimerTick(Timer::Round);
}

void FakeToolkit::WaitWithEvents(int ms) {
    ++waitsWithEvents;
    if (ms <= 0) return;
    // "More than ms": wait until the time has passed, then one more round.
    Pump(ms + 1);
}

void FakeToolkit::Step(int timeoutMs) {
    std::vector<pollfd> fds;
    for (const auto& [s, cb] : sockets_) fds.push_back({static_cast<int>(s), POLLIN, 0});
    fds.push_back({posted_.WakeFd(), POLLIN, 0});
    for (auto [period, next] : {std::pair{timerPeriod, nextTick_}, std::pair{roundTimerPeriod, nextRoundTick_}}) {
        if (period <= 0) continue;
        auto untilTick = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        if (untilTick < timeoutMs) timeoutMs = untilTick < 0 ? 0 : static_cast<int>(untilTick);
    }
    int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready > 0) {
        for (const pollfd& fd : fds) {
            if ((fd.revents & (POLLIN | POLLERR)) == 0) continue;
            if (fd.fd == posted_.WakeFd()) {
                posted_.RunAll();
                continue;
            }
            auto it = sockets_.find(fd.fd);
            if (it == sockets_.end()) continue;  // unwatched by an earlier callback
            auto callback = it->second;
            callback();
        }
    }
    if (timerPeriod > 0 && Clock::now() >= nextTick_) FireTick();
    if (roundTimerPeriod > 0 && Clock::now() >= nextRoundTick_) FireRoundTick();
}

bool FakeToolkit::Pump(int ms, const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (done && done()) return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return done ? done() : true;
        Step(static_cast<int>(left));
    }
}

}  // namespace kestrova::testing
