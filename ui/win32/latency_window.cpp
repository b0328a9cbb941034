#include "ui/win32/latency_window.h"

#include "win32/wide_text.h"
#include "ui/layout.h"

namespace kestrova::win32 {

namespace {
constexpr UINT_PTR kProbeTimerId = 1;
}

std::string LatencyWindow::Title() const { return layout::kLatencyTitle; }
SIZE LatencyWindow::ClientSize() const { return {layout::kLatencyClient.width, layout::kLatencyClient.height}; }

void LatencyWindow::CreateControls() {
    // probeTimer runs from creation.
    timerPeriod_ = 0;
    SetTimerPeriod(layout::kProbeTimerPeriodMs);
    // resultBox: wraps at its width (no ES_AUTOHSCROLL), follows the caret
    // down, no scroll bars, read-only for the user.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
    resultBox_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, 0, 0, 0, 0, hwnd_, nullptr,
                                   frontEnd_.Instance(), nullptr);
    // The default limit of an edit control (30,000 characters) would cut a
    // long answer list; 0 lifts it to the largest the control takes.
    if (resultBox_) ::SendMessageW(resultBox_, EM_SETLIMITTEXT, 0, 0);
}

void LatencyWindow::LayOutControls() {
    if (!resultBox_) return;
    const layout::Rect r = layout::kResultBox;
    ::SetWindowPos(resultBox_, nullptr, Scale(r.x, dpi_), Scale(r.y, dpi_), Scale(r.width, dpi_),
                   Scale(r.height, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(resultBox_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
}

bool LatencyWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_TIMER:
        if (wParam != kProbeTimerId) return false;
        if (timerPeriod_ > 0) {
            if (EventSink* sink = frontEnd_.Sink()) frontEnd_.Raise(which_, [&] { sink->OnTimerTick(Timer::Probe); });
        }
        *result = 0;
        return true;
    case WM_CTLCOLORSTATIC:
        // A read-only edit asks as a static control; it stays black on white.
        if (reinterpret_cast<HWND>(lParam) != resultBox_) return false;
        ::SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
        ::SetBkColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        *result = reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
        return true;
    default:
        return false;
    }
}

void LatencyWindow::OnDestroyed() {
    // The timer went with the window.
    timerPeriod_ = 0;
    resultBox_ = nullptr;
}

void LatencyWindow::SetTimerPeriod(int ms) {
    if (!hwnd_) return;
    if (ms <= 0) {
        if (timerPeriod_ > 0) ::KillTimer(hwnd_, kProbeTimerId);
        timerPeriod_ = 0;
        return;
    }
    if (ms == timerPeriod_) return;
    // Setting the same timer again restarts its period from now.
    if (::SetTimer(hwnd_, kProbeTimerId, static_cast<UINT>(ms), nullptr) != 0) timerPeriod_ = ms;
}

void LatencyWindow::AppendText(const std::string& text) {
    if (!resultBox_) return;
    const std::wstring wide = Wide(text);
    const int length = ::GetWindowTextLengthW(resultBox_);
    ::SendMessageW(resultBox_, EM_SETSEL, length, length);
    ::SendMessageW(resultBox_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
    ::SendMessageW(resultBox_, EM_SCROLLCARET, 0, 0);
}

std::string LatencyWindow::Text() const {
    if (!resultBox_) return {};
    const int length = ::GetWindowTextLengthW(resultBox_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(resultBox_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return Narrow(text);
}

}  // namespace kestrova::win32
