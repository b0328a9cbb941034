// The window toolkit contract.
//
// The portable core reaches its three windows only through this header. A
// front end (ui/qt/, ui/win32/, or the recording fake in tests/) implements
// Toolkit and calls back into the core through EventSink. Nothing else of any
// toolkit may leak into the core.
//
// Ground rules that hold for every method below:
//  * Everything runs on the one user-interface thread. No method but Post may
//    be called from another thread, and no event is ever delivered on another
//    thread.
//  * Texts are UTF-8 byte strings. The front end converts at its edge
//    (UTF-16 for Win32 W functions, QString for Qt).
//  * Row and column indices count from 0; -1 stands for "no row".
//  * Arguments are borrowed for the length of the call; the toolkit copies
//    what it keeps. Results are owned by the caller.
//  * "Re-enters" means the call runs nested event dispatching, so EventSink
//    handlers (ticks, socket arrivals, input) can run before it returns.
//    Calls not marked so never dispatch events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kestrova {

// The program's three windows and their controls. Each front end builds them
// from ui/layout.h.
enum class Window { Main, Latency, Comparison };
enum class List {
    Region,      // regionList in MainWindow
    Comparison,  // comparisonList in ComparisonWindow: figure columns and a bar
};
enum class Menu {
    Region,      // regionMenu, never shown as a menu bar
    Comparison,  // comparisonMenu, the pop-up of comparisonList
};
enum class MenuItem {
    Lock, Test, About,  // regionMenu (with Compare between Test and About)
    Compare,            // regionMenu: opens ComparisonWindow
    LockRow, CopyAll,   // comparisonMenu
};
enum class TextBox { Result };        // resultBox in LatencyWindow
enum class Timer {
    Probe,  // probeTimer in LatencyWindow
    Round,  // roundTimer in ComparisonWindow
};
enum class Label { Status };          // statusLine in ComparisonWindow
// The colour of a bar in comparisonList: green, amber, red.
enum class BarColour { Good, Fair, Poor };

// An OS socket handle as the toolkit sees it: a file descriptor on POSIX,
// a SOCKET on Windows. kNoOsSocket marks "none". The toolkit only watches
// sockets; it never opens, reads or closes one.
using OsSocket = std::intptr_t;
inline constexpr OsSocket kNoOsSocket = -1;

// Events raised by the toolkit. Handlers take no arguments beyond which source
// raised them; they run to their end before the next event is taken, except
// where a handler itself calls a re-entering method.
class EventSink {
public:
    virtual ~EventSink() = default;

    // The window's controls exist (timers and sockets included) but the
    // creation event has not run yet. The core creates its own controls of
    // the window here (the UDP endpoint of LatencyWindow).
    virtual void OnControlsCreated(Window w) = 0;
    // Creation event: once per opening, after the controls exist, before the
    // window is first shown.
    virtual void OnWindowCreated(Window w) = 0;
    // The window has been destroyed together with its controls; raised once
    // per opening, after the window is gone from the screen.
    virtual void OnWindowDestroyed(Window w) = 0;
    // Right-click in the list: on a row (which the list has selected first)
    // or on its empty part (where no row stays selected).
    virtual void OnListRightClick(List l) = 0;
    // The user chose the item in a pop-up. Raised after the menu has closed.
    virtual void OnMenuItemChosen(MenuItem item) = 0;
    // One tick per period while the timer's period is positive.
    virtual void OnTimerTick(Timer t) = 0;
    // Ctrl+C while the list has the keyboard focus (comparisonList only).
    virtual void OnListCopyKey(List l) = 0;
};

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // Connects the core's handlers. Must be called once before OpenWindow.
    // The sink is borrowed and must outlive the toolkit.
    virtual void Bind(EventSink* sink) = 0;

    // --- the list ------------------------------------------------------

    // Index of the selected row, from 0; -1 if none is selected.
    virtual int SelectedRow(List l) = 0;
    // The cell's text, any length. Empty for a row or column that does not
    // exist, -1 included; never fails.
    virtual std::string CellText(List l, int row, int column) = 0;
    // Adds a row after the last one with the column-0 text; returns its
    // index. Rows are never sorted.
    virtual int AppendRow(List l, const std::string& column0) = 0;
    // The cell shows the text. A row or column that does not exist is
    // ignored.
    // Setting the text a cell already shows changes nothing, and changed
    // cells are repainted together at the toolkit's next paint, so rewriting
    // a whole list after every answer costs one repaint at most.
    virtual void SetCellText(List l, int row, int column, const std::string& text) = 0;
    // Selects the row (the list scrolls it into view); -1 or a row that does
    // not exist leaves no row selected. Raises no event.
    virtual void SelectRow(List l, int row) = 0;
    // comparisonList only: the bar drawn in the row's last column, permille
    // thousandths (0..1000) of the column's width, in the colour; permille -1
    // draws no bar. Rows without a bar set draw none. A row that does not
    // exist, or another list, is ignored. Repainted like SetCellText.
    virtual void SetRowBar(List l, int row, int permille, BarColour colour) = 0;

    // --- the menu ------------------------------------------------------

    // The next pop-up shows the new caption.
    virtual void SetMenuItemCaption(MenuItem item, const std::string& caption) = 0;
    // Pops the menu's items up at the mouse cursor plus 3 pixels right and
    // down, owned by the window, choosable with either mouse button. Returns
    // when the menu has closed; a chosen item's OnMenuItemChosen runs after
    // that, never while the menu is still up: either before this call
    // returns, or from the event queue once this call and the event that led
    // to it have returned. Callers rely on neither. Re-enters.
    virtual void PopUpMenu(Window owner, Menu m) = 0;

    // --- boxes and windows ---------------------------------------------

    // A message box: OK alone, no icon. It belongs to the program's window
    // that is active (LatencyWindow while it is shown, else MainWindow while
    // it is shown; none before MainWindow is first shown) and is modal to the
    // program: no program window takes input until it is dismissed, and then
    // the input goes back to that window, not to another program. Each box
    // comes up in front with the focus, also the next of a run of boxes.
    // Returns when the user dismisses it. Re-enters.
    virtual void MessageBox(const std::string& text, const std::string& title) = 0;
    // Creates the window and its controls (OnControlsCreated), runs the
    // creation event while still hidden, then shows it centred on the
    // primary screen. If modal, the other program windows take no input and
    // the call returns only after the window has closed and been destroyed
    // (re-enters). Otherwise it returns once the window is shown.
    virtual void OpenWindow(Window w, bool modal) = 0;
    // Dispatches events until the last program window is destroyed.
    // Re-enters.
    virtual void RunEventLoop() = 0;

    // --- the text box --------------------------------------------------

    // Puts the caret after the last character, inserts the text there and
    // scrolls the end into view. No length limit.
    virtual void AppendText(TextBox b, const std::string& text) = 0;
    // The whole text, lines separated by "\r\n" whatever the toolkit keeps.
    virtual std::string TextBoxContent(TextBox b) = 0;

    // --- the status line and the clipboard ----------------------------

    // statusLine of ComparisonWindow shows the text (one line, cut at the
    // window's edge). Ignored while the window is not open.
    virtual void SetLabelText(Label l, const std::string& text) = 0;
    // The text it shows; empty while the window is not open.
    virtual std::string LabelText(Label l) = 0;
    // Puts the text on the system clipboard as plain text, line ends as
    // given. Never fails visibly: a clipboard that cannot be opened keeps
    // what it held.
    virtual void SetClipboardText(const std::string& text) = 0;

    // --- timer, title bar, Escape --------------------------------------

    // 0 or less stops the timer; a positive value restarts it, first tick one
    // period later. Setting the current value again changes nothing (a
    // running timer keeps its phase, a stopped one stays stopped).
    virtual void SetTimerPeriod(Timer t, int ms) = 0;
    // Off removes the system menu and close box from the title bar (keeping
    // the title) and refuses close requests from the window manager; on
    // restores them.
    virtual void SetControlButtons(Window w, bool on) = 0;
    // On: Escape closes the window, whichever control has the focus.
    virtual void SetEscapeCloses(Window w, bool on) = 0;

    // --- waiting -------------------------------------------------------

    // Returns at once for 0 or less. Otherwise dispatches events (ticks,
    // socket arrivals, input) as they come until more than ms milliseconds
    // have passed, sleeping between them: it must not keep a core busy.
    // Re-enters.
    virtual void WaitWithEvents(int ms) = 0;

    // --- socket readiness ----------------------------------------------

    // Calls onReadable on the user-interface thread, from the toolkit's own
    // event queue, whenever the socket has a datagram waiting, and again
    // while datagrams remain. At most one watch per socket; a second call for
    // the same socket replaces the callback. The callback is copied.
    // Must not be called from inside that socket's own callback.
    virtual void WatchSocket(OsSocket s, std::function<void()> onReadable) = 0;
    // Stops the watch. No callback for the socket runs after this returns.
    // Unknown sockets are ignored. Safe to call from inside the callback.
    virtual void UnwatchSocket(OsSocket s) = 0;

    // --- work handed in from other threads -----------------------------

    // The one method that may be called from any thread. Runs the task on
    // the user-interface thread, from the toolkit's own event queue (so also
    // inside modal loops, boxes and waits), in posting order, never inside
    // this call. The task is moved in; a task that never runs is destroyed
    // by the toolkit. Tasks posted after the last window is destroyed may be
    // dropped. Does not re-enter and never blocks on the user-interface
    // thread.
    virtual void Post(std::function<void()> task) = 0;
};

}  // namespace kestrova
