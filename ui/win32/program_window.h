// What every program window of the Win32 front end shares: a fixed frame
// around a client area of the layout's size at the window's DPI, the
// title-bar buttons that can be switched off, Escape, close requests and
// DPI changes, its pop-up menu, and the presenter's events raised through
// the shell's one path (DesktopShell::Raise).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "ui/layout.h"
#include "ui/win32/shell.h"

namespace kestrova::win32 {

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
// Places a control at the layout's rectangle scaled to the DPI, in the font.
void PlaceControl(HWND control, const layout::Rect& place, UINT dpi, HFONT font);
// A window's text as UTF-8.
std::string TextOf(HWND hwnd);

// A pop-up menu's items: command id and caption, in the order shown.
HMENU NewPopUpMenu(std::initializer_list<std::pair<UINT, const char*>> items);
void SetMenuCaption(HMENU menu, UINT command, const std::string& caption);

class ProgramWindow {
public:
    explicit ProgramWindow(DesktopShell& shell) : shell_(shell) {}
    virtual ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    // --- for the shell's openers ---------------------------------------
    // Creates the window hidden at the top-left of the monitor's rectangle,
    // with its controls, laid out for the DPI it gets there. The owner, if
    // any, keeps it above itself.
    bool Create(HWND owner, const RECT& monitor);
    // Tells the presenter the window exists (its OnCreated).
    virtual void RaiseCreated() = 0;
    // Centres the window in the rectangle (integer halves of the free
    // space), shows it and gives it the focus.
    void CentreAndShow(const RECT& area);
    // A close request from outside (close box, taskbar, Escape, the system):
    // refused while the title-bar buttons are off; held back while the shell
    // says the window must stay and carried out afterwards.
    void RequestClose();
    // Whether a close request waits to be carried out.
    bool CloseHeld() const { return closeHeld_ && hwnd_ != nullptr; }
    // Posts the held-back close request again, to be taken from the queue.
    void RetryClose();
    // Destroys the window at once, giving input back to the window it held
    // modally.
    void Close();
    // Ends the window without telling its presenter (the shell is going).
    void Abandon();
    // The window disabled while this one runs modally, if any.
    void SetModalOver(HWND other) { modalOver_ = other; }
    // The window's own events running (DesktopShell::Raise).
    void EventBegins() { ++eventsRunning_; }
    void EventEnded() { --eventsRunning_; }
    int EventsRunning() const { return eventsRunning_; }

    HWND Handle() const { return hwnd_; }
    bool IsOpen() const { return hwnd_ != nullptr; }
    UINT Dpi() const { return dpi_; }
    bool EscapeCloses() const { return escapeCloses_; }

protected:
    virtual const wchar_t* ClassName() const = 0;
    virtual const char* Title() const = 0;
    virtual layout::Size ClientSize() const = 0;  // at 96 DPI
    virtual bool InitialEscapeCloses() const = 0;
    virtual void CreateControls() = 0;
    // Places the controls and sets their font for the current DPI.
    virtual void LayOutControls() = 0;
    virtual HWND FocusControl() const = 0;
    // Just before the window is first shown, with the presenter's first
    // texts in its controls.
    virtual void BeforeShown() {}
    // Messages a window handles itself; false passes the message on.
    virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
    // A command of the window's pop-up, taken from the event queue.
    virtual void OnMenuCommand(UINT) {}
    // The window and its controls are gone; the presenter is told last.
    virtual void ForgetControls() = 0;
    virtual void RaiseDestroyed() = 0;

    // Runs a handler of the window's presenter through the shell's one path.
    template <class Handler>
    void Raise(Handler&& handler);
    void SetButtons(bool on);
    void SetEscape(bool on) { escapeCloses_ = on; }
    // Pops the menu up at the cursor plus the layout's offset, choosable with
    // either mouse button. A chosen command is posted to the window and runs
    // from the event queue (OnMenuCommand), never while the menu is up nor
    // inside the notification that led to the pop-up. Re-enters.
    void TrackPopUp(HMENU menu);

    DesktopShell& shell_;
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
    bool abandoned_ = false;
    HWND modalOver_ = nullptr;
    int eventsRunning_ = 0;
};

// A program window that is a view: the view's own parts of WindowView, and
// the presenter it tells its events.
template <class View>
class ViewWindow : public ProgramWindow, public View {
public:
    ViewWindow(DesktopShell& shell, typename View::Events& events) : ProgramWindow(shell), events_(events) {}

    void SetControlButtons(bool on) override { SetButtons(on); }
    void SetEscapeCloses(bool on) override { SetEscape(on); }
    void RaiseCreated() override {
        Raise([this] { events_.OnCreated(*this); });
    }

protected:
    void RaiseDestroyed() override {
        Raise([this] { events_.OnDestroyed(); });
    }
    // Tells the presenter one of its argument-less events.
    void Tell(void (View::Events::*event)()) {
        Raise([this, event] { (events_.*event)(); });
    }

    typename View::Events& events_;
};

template <class Handler>
void ProgramWindow::Raise(Handler&& handler) {
    shell_.Raise(this, std::forward<Handler>(handler));
}

}  // namespace kestrova::win32
