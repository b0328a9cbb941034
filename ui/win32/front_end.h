// The Win32 front end: plain user32 windows and common controls behind the
// toolkit contract. MainWindow, LatencyWindow and ComparisonWindow are built
// from ui/layout.h,
// scaled to the DPI of the monitor they are on.
#pragma once

#include <windows.h>
#include <commctrl.h>
// windows.h maps MessageBox to MessageBoxW, which would rename the
// contract's method.
#undef MessageBox

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace kestrova::win32 {

class FrontEnd;

// Scales a length given at 96 DPI.
int Scale(int length, UINT dpi);
// The DPI of the monitor the window is on (96 where the system cannot tell).
UINT WindowDpi(HWND hwnd);
// The font of the controls at the given DPI: "Microsoft YaHei UI" where it
// is installed, at the height of the system's message font, so Chinese texts
// are drawn in Chinese glyph shapes whatever the system's language; else the
// message font itself. The caller deletes it.
HFONT UiFont(UINT dpi);
// Whether a font family of that name is installed.
bool FontInstalled(const wchar_t* face);
// The outer size of a window of the style whose client area is the given
// size at 96 DPI, at the DPI, with the system's own frame for that DPI.
SIZE OuterSizeFor(SIZE client96, UINT dpi, DWORD style, DWORD exStyle);

// What both windows share: a fixed frame around a client area of the
// layout's size, the title-bar buttons that can be switched off, Escape,
// close requests, DPI changes, and the report to the front end when the
// window is gone.
class TopWindow {
public:
    TopWindow(FrontEnd& frontEnd, Window which) : frontEnd_(frontEnd), which_(which) {}
    virtual ~TopWindow() = default;
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;

    // Creates the window hidden at the top-left of the primary screen, with
    // its controls, laid out for the DPI it gets there.
    bool Create(HWND owner);
    // Centres the window on the primary screen and shows it.
    void CentreAndShow();
    // Destroys the window at once, giving input back to the window it held
    // modally.
    void Close();
    // A close request from outside (close box, taskbar, Escape, the system):
    // refused while the title-bar buttons are off; held back while the front
    // end says the window must stay (a box up, a handler of the window
    // running, MainWindow under LatencyWindow) and carried out afterwards.
    void RequestClose();
    // Posts the held-back close request again, if there is one.
    void RetryClose();

    HWND Handle() const { return hwnd_; }
    bool IsOpen() const { return hwnd_ != nullptr; }
    UINT Dpi() const { return dpi_; }

    void SetControlButtons(bool on);
    bool ControlButtons() const { return controlButtons_; }
    void SetEscapeCloses(bool on) { escapeCloses_ = on; }
    bool EscapeCloses() const { return escapeCloses_; }
    // The window disabled while this one runs modally, if any.
    void SetModalOver(HWND other) { modalOver_ = other; }

protected:
    virtual const wchar_t* ClassName() const = 0;
    virtual std::string Title() const = 0;
    virtual SIZE ClientSize() const = 0;  // at 96 DPI
    virtual bool InitialEscapeCloses() const = 0;
    virtual void CreateControls() = 0;
    // Places the controls and sets their font for the current DPI.
    virtual void LayOutControls() = 0;
    virtual HWND FocusControl() const = 0;
    // Messages a window handles itself; false passes the message on.
    virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
    virtual void OnDestroyed() {}

    FrontEnd& frontEnd_;
    const Window which_;
    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;

private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ApplyDpi(UINT dpi, const RECT* suggested);
    bool RegisterClassOnce();

    bool controlButtons_ = true;
    bool escapeCloses_ = false;
    bool closeHeld_ = false;
    HWND modalOver_ = nullptr;
};

class MainWindow;
class LatencyWindow;
class ComparisonWindow;

class FrontEnd final : public Toolkit {
public:
    explicit FrontEnd(HINSTANCE instance);
    ~FrontEnd() override;
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    // --- the contract ---------------------------------------------------
    void Bind(EventSink* sink) override { sink_ = sink; }
    int SelectedRow(List l) override;
    std::string CellText(List l, int row, int column) override;
    int AppendRow(List l, const std::string& column0) override;
    void SetCellText(List l, int row, int column, const std::string& text) override;
    void SelectRow(List l, int row) override;
    void SetRowBar(List l, int row, int permille, BarColour colour) override;
    void SetLabelText(Label l, const std::string& text) override;
    std::string LabelText(Label l) override;
    void SetClipboardText(const std::string& text) override;
    void SetMenuItemCaption(MenuItem item, const std::string& caption) override;
    void PopUpMenu(Window owner, Menu m) override;
    void MessageBox(const std::string& text, const std::string& title) override;
    void OpenWindow(Window w, bool modal) override;
    void RunEventLoop() override;
    void AppendText(TextBox b, const std::string& text) override;
    std::string TextBoxContent(TextBox b) override;
    void SetTimerPeriod(Timer t, int ms) override;
    void SetControlButtons(Window w, bool on) override;
    void SetEscapeCloses(Window w, bool on) override;
    void WaitWithEvents(int ms) override;
    void WatchSocket(OsSocket s, std::function<void()> onReadable) override;
    void UnwatchSocket(OsSocket s) override;
    void Post(std::function<void()> task) override;

    // --- for the windows and for tests ----------------------------------
    HINSTANCE Instance() const { return instance_; }
    EventSink* Sink() const { return sink_; }
    HWND WindowHandle(Window w) const;
    HWND RegionListHandle() const;
    HWND ResultBoxHandle() const;
    HWND ComparisonListHandle() const;
    HWND StatusLineHandle() const;
    // The pop-up of comparisonList.
    HMENU ComparisonPopUpHandle() const { return comparisonPopUp_; }
    int RoundTimerPeriod() const;
    // The bar set for a row of comparisonList, -1 for none.
    int BarPermille(int row) const;
    // The hidden top-level menu and the pop-up under it.
    HMENU RegionMenuHandle() const { return menuBar_; }
    HMENU RegionPopUpHandle() const { return popUp_; }
    int TimerPeriod() const;
    bool IsOpen(Window w) const;
    std::size_t WatchedSockets() const { return watches_.size(); }

    // Takes one message through the program's own handling (Escape) and
    // dispatches it. Every loop of the front end goes through here.
    void Dispatch(MSG& msg);
    // Raised by a window once it is gone.
    void WindowDestroyed(Window w);
    // The command that a chosen menu item sends.
    static UINT CommandOf(MenuItem item);
    // A WM_COMMAND from the pop-up, posted to the window that owned it:
    // raises the choice as an event of that window.
    void MenuCommand(Window w, UINT command);

    // Runs a handler of the window's events, counting it as running.
    void Raise(Window w, const std::function<void()>& handler);
    // Whether a close request for the window must wait: a message box is up,
    // a handler of the window is running, or (MainWindow) LatencyWindow is
    // open above it.
    bool CloseMustWait(Window w) const;
    // The program's window a message box belongs to: the active one of ours,
    // else LatencyWindow while it is shown, else MainWindow while it is
    // shown; null before any is shown.
    HWND BoxOwner() const;
    int BoxesUp() const { return boxesUp_; }

private:
    struct Watch;
    static LRESULT CALLBACK SocketProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK TaskProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    TopWindow& Of(Window w);
    const TopWindow& Of(Window w) const;
    void DropWatch(std::unique_ptr<Watch> watch);

    HINSTANCE instance_;
    EventSink* sink_ = nullptr;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<LatencyWindow> latency_;
    std::unique_ptr<ComparisonWindow> comparison_;
    HMENU comparisonPopUp_ = nullptr;
    HMENU menuBar_ = nullptr;
    HMENU popUp_ = nullptr;
    std::map<OsSocket, std::unique_ptr<Watch>> watches_;
    Watch* inCallback_ = nullptr;
    std::vector<std::unique_ptr<Watch>> retired_;
    ATOM socketClass_ = 0;
    int boxesUp_ = 0;
    int handlersRunning_[3] = {0, 0, 0};  // by Window
    // Posted tasks: a message-only window whose messages carry them. The
    // lock keeps a post from racing the window's end.
    ATOM taskClass_ = 0;
    HWND taskWindow_ = nullptr;
    std::mutex taskLock_;
};

}  // namespace kestrova::win32
