// A recording fake of the toolkit contract. It keeps the windows in memory,
// records what a user would see (boxes, captions, button and Escape states,
// the text box), answers boxes and pop-ups as a test scripts them, and runs a
// small real event loop (steady clock timers, poll() on watched sockets and on
// a pipe that wakes it for posted tasks) so the handlers can be driven
// against real sockets, real threads and real time.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/posted_tasks.h"
#include "ui/layout.h"
#include "ui/toolkit.h"

namespace kestrova::testing {

class FakeToolkit : public Toolkit {
public:
    struct Box {
        std::string text;
        std::string title;
        bool mainShown;     // was MainWindow on the screen while it was up
        bool latencyOpen;   // was LatencyWindow open while it was up
        // Which window owns it and where the focus goes are the front ends'
        // own (tests/qt, tests/win32): nothing a handler sees depends on them.
        bool comparisonOpen = false;  // was ComparisonWindow open while it was up
    };
    // The captions of the popped-up menu's items, in the order shown.
    struct PopUp {
        std::string lockCaption;
        std::string testCaption;
        std::string aboutCaption;
        Menu menu = Menu::Region;
        std::vector<std::string> items;
    };
    struct Bar {
        int permille = -1;
        BarColour colour = BarColour::Good;
        bool operator==(const Bar&) const = default;
    };

    // --- scripting ------------------------------------------------------

    // Runs while a box is up (the box has already been recorded).
    std::function<void(const Box&)> onBox;
    // Picks the item to choose in a pop-up, or nothing to dismiss it.
    std::function<std::optional<MenuItem>(const PopUp&)> onPopUp;
    // Runs once a modal window is open; when it returns and the window is
    // still open, the fake runs its loop until the window closes (at most
    // modalTimeoutMs, then it closes the window itself and notes the fault).
    std::function<void(Window)> onModal;
    int modalTimeoutMs = 20000;
    // Echo boxes to stderr as "BOX <title>|<text>" (for tests whose process
    // ends inside the program).
    bool echoBoxes = false;

    // --- what the user sees ---------------------------------------------

    std::vector<Box> boxes;
    std::vector<PopUp> popUps;
    std::vector<std::string> events;  // a transcript: "open Latency", "show Main", "close Latency", ...
    std::vector<std::vector<std::string>> rows;
    int selected = -1;
    // comparisonList: seven cells and a bar per row; its selection.
    std::vector<std::vector<std::string>> comparisonRows;
    std::vector<Bar> bars;
    int comparisonSelected = -1;
    std::string status;
    std::string clipboard;
    int clipboardWrites = 0;
    int roundTimerPeriod = 0;
    int roundTicks = 0;
    // The items' captions, as the layout creates them.
    std::map<MenuItem, std::string> captions = {
        {MenuItem::Lock, layout::kLockItemCaption},       {MenuItem::Test, layout::kTestItemCaption},
        {MenuItem::Compare, layout::kCompareItemCaption}, {MenuItem::About, layout::kAboutItemCaption},
        {MenuItem::LockRow, layout::kLockRowItemCaption}, {MenuItem::CopyAll, layout::kCopyAllItemCaption},
    };
    std::string resultText;
    int timerPeriod = 0;
    bool open[3] = {false, false, false};
    bool shown[3] = {false, false, false};
    bool controlButtons[3] = {true, true, true};
    bool escapeCloses[3] = {true, false, true};
    bool modalTimedOut = false;
    int waitsWithEvents = 0;

    // --- what a test does as the user ---------------------------------

    // Selects a row (or none for -1, or a click on the empty part) and
    // raises the right-click.
    void RightClick(int row);
    void Select(int row) { selected = row; }
    // Escape in the window: closes it only when Escape is switched on.
    void PressEscape(Window w);
    // The close box: closes the window only while its buttons are on.
    void ClickCloseBox(Window w);
    // Raises one tick of the probe timer, as if its period had passed.
    void FireTick();
    // The same for the round timer of ComparisonWindow.
    void FireRoundTick();
    // Selects a row of comparisonList (-1: a click below the rows) and
    // raises its right-click.
    void RightClickComparison(int row);
    // Ctrl+C with the focus in the list.
    void PressCtrlC(List l) { sink_->OnListCopyKey(l); }
    // Runs the real event loop for ms milliseconds, or until done returns
    // true. Returns whether done became true.
    bool Pump(int ms, const std::function<bool()>& done = nullptr);

    // --- the contract ---------------------------------------------------

    void Bind(EventSink* sink) override { sink_ = sink; }
    int SelectedRow(List l) override { return l == List::Region ? selected : comparisonSelected; }
    std::string CellText(List l, int row, int column) override;
    int AppendRow(List l, const std::string& column0) override;
    void SetCellText(List l, int row, int column, const std::string& text) override;
    void SelectRow(List l, int row) override;
    void SetRowBar(List l, int row, int permille, BarColour colour) override;
    void SetLabelText(Label, const std::string& text) override {
        if (open[2]) status = text;
    }
    std::string LabelText(Label) override { return open[2] ? status : std::string(); }
    void SetClipboardText(const std::string& text) override {
        clipboard = text;
        ++clipboardWrites;
    }
    void SetMenuItemCaption(MenuItem item, const std::string& caption) override { captions[item] = caption; }
    void PopUpMenu(Window owner, Menu m) override;
    void MessageBox(const std::string& text, const std::string& title) override;
    void OpenWindow(Window w, bool modal) override;
    void RunEventLoop() override;
    void AppendText(TextBox, const std::string& text) override { resultText += text; }
    std::string TextBoxContent(TextBox) override { return resultText; }
    void SetTimerPeriod(Timer t, int ms) override;
    void SetControlButtons(Window w, bool on) override { controlButtons[Index(w)] = on; }
    void SetEscapeCloses(Window w, bool on) override { escapeCloses[Index(w)] = on; }
    void WaitWithEvents(int ms) override;
    void WatchSocket(OsSocket s, std::function<void()> onReadable) override { sockets_[s] = std::move(onReadable); }
    void UnwatchSocket(OsSocket s) override { sockets_.erase(s); }

    // Any thread: queued, and the loop's poll() woken through the pipe.
    void Post(std::function<void()> task) override { posted_.Post(std::move(task)); }

    std::size_t WatchedSockets() const { return sockets_.size(); }

private:
    using Clock = std::chrono::steady_clock;
    static int Index(Window w) { return static_cast<int>(w); }
    void Close(Window w);
    // One round of the loop: waits up to timeoutMs for a socket or the next
    // timer, then dispatches what is ready.
    void Step(int timeoutMs);

    EventSink* sink_ = nullptr;
    std::map<OsSocket, std::function<void()>> sockets_;
    Clock::time_point nextTick_{};
    PostedTasks posted_;
    Clock::time_point nextRoundTick_{};
};

}  // namespace kestrova::testing
