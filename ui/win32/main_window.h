// MainWindow, "Kestrova[右击]": regionList, the lockStatus line under it
// with its tooltip, the pop-up regionMenu; dragged by its bare client area.
#pragma once

#include "ui/main_view.h"
#include "ui/win32/program_window.h"
#include "ui/win32/report_list.h"

namespace kestrova::win32 {

class MainWindow final : public ViewWindow<MainView> {
public:
    static constexpr const wchar_t* kClassName = L"KestrovaMainWindow";
    enum Command : UINT { kLock = 101, kTest, kCompare, kAbout };

    MainWindow(DesktopShell& shell, MainView::Events& events);
    ~MainWindow() override;

    // --- MainView ---------------------------------------------------------
    ReportListControl<>& Regions() override { return regions_; }
    void SetLockStatus(const std::string& line, const std::string& details) override;
    std::string LockStatus() override { return TextOf(lockStatus_); }
    std::string LockStatusDetails() override { return details_; }
    void MarkRow(int row) override { regions_.MarkRow(row); }
    int MarkedRow() override { return regions_.MarkedRow(); }
    void SetLockCaption(const std::string& caption) override;
    void PopUpMenu() override;

    // The hidden top-level menu and the pop-up under it.
    HMENU RegionMenu() const { return menuBar_; }
    HMENU RegionPopUp() const { return popUp_; }
    HWND LockStatusLine() const { return lockStatus_; }
    HWND LockStatusTip() const { return tip_; }

protected:
    const wchar_t* ClassName() const override { return kClassName; }
    const char* Title() const override { return layout::kMainTitle; }
    layout::Size ClientSize() const override { return layout::kMainClient; }
    bool InitialEscapeCloses() const override { return true; }
    void CreateControls() override;
    void LayOutControls() override;
    HWND FocusControl() const override { return regions_.Handle(); }
    void BeforeShown() override { regions_.StartDrawing(); }
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnMenuCommand(UINT command) override;
    void ForgetControls() override;

private:
    ReportListControl<> regions_;
    HWND lockStatus_ = nullptr;
    HWND tip_ = nullptr;
    std::string details_;
    HMENU menuBar_ = nullptr;
    HMENU popUp_ = nullptr;
};

}  // namespace kestrova::win32
