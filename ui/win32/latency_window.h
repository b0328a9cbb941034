// LatencyWindow: the answer list of the latency test and its timer.
#pragma once

#include "ui/win32/front_end.h"

namespace kestrova::win32 {

class LatencyWindow final : public TopWindow {
public:
    explicit LatencyWindow(FrontEnd& frontEnd) : TopWindow(frontEnd, Window::Latency) {}

    HWND ResultBox() const { return resultBox_; }
    void AppendText(const std::string& text);
    std::string Text() const;

    void SetTimerPeriod(int ms);
    int TimerPeriod() const { return timerPeriod_; }

protected:
    const wchar_t* ClassName() const override { return L"KestrovaLatencyWindow"; }
    std::string Title() const override;
    SIZE ClientSize() const override;
    bool InitialEscapeCloses() const override { return false; }
    void CreateControls() override;
    void LayOutControls() override;
    HWND FocusControl() const override { return resultBox_; }
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroyed() override;

private:
    HWND resultBox_ = nullptr;
    int timerPeriod_ = 0;
};

}  // namespace kestrova::win32
