#include "tests/fake_toolkit.h"

#include <poll.h>

#include <cstdio>

namespace kestrova::testing {

namespace {
const char* Name(Window w) { return w == Window::Main ? "Main" : "Latency"; }
}  // namespace

std::string FakeToolkit::CellText(List, int row, int column) {
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 || column > 2) return {};
    return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

int FakeToolkit::AppendRow(List, const std::string& column0) {
    rows.push_back({column0, "", ""});
    return static_cast<int>(rows.size()) - 1;
}

void FakeToolkit::SetCellText(List, int row, int column, const std::string& text) {
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 || column > 2) return;
    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
}

void FakeToolkit::RightClick(int row) {
    selected = (row >= 0 && row < static_cast<int>(rows.size())) ? row : -1;
    sink_->OnListRightClick(List::Region);
}

void FakeToolkit::PopUpMenu(Window, Menu) {
    PopUp shownMenu{captions[MenuItem::Lock], captions[MenuItem::Test], captions[MenuItem::About]};
    popUps.push_back(shownMenu);
    events.push_back("popup");
    std::optional<MenuItem> choice = onPopUp ? onPopUp(shownMenu) : std::nullopt;
    // The menu has closed; the chosen item's event runs now.
    if (choice) sink_->OnMenuItemChosen(*choice);
}

void FakeToolkit::MessageBox(const std::string& text, const std::string& title) {
    Box box{text, title, shown[0], open[1]};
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
    events.push_back(std::string("close ") + Name(w));
    sink_->OnWindowDestroyed(w);
}

void FakeToolkit::PressEscape(Window w) {
    if (open[Index(w)] && escapeCloses[Index(w)]) Close(w);
}

void FakeToolkit::ClickCloseBox(Window w) {
    if (open[Index(w)] && controlButtons[Index(w)]) Close(w);
}

void FakeToolkit::SetTimerPeriod(Timer, int ms) {
    if (ms <= 0) {
        timerPeriod = 0;
        return;
    }
    if (ms == timerPeriod) return;
    timerPeriod = ms;
    nextTick_ = Clock::now() + std::chrono::milliseconds(ms);
}

void FakeToolkit::FireTick() {
    if (timerPeriod <= 0) return;
    nextTick_ = Clock::now() + std::chrono::milliseconds(timerPeriod);
    sink_->OnTimerTick(Timer::Probe);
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
    if (timerPeriod > 0) {
        auto untilTick = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick_ - Clock::now()).count();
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
