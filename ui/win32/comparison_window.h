// ComparisonWindow, "R6S全部区域延迟对比": comparisonList, whose last column
// is a bar the list's custom draw paints in whole device pixels, the status
// line under it, and the pop-up comparisonMenu.
#pragma once

#include <vector>

#include "ui/comparison_view.h"
#include "ui/win32/program_window.h"
#include "ui/win32/report_list.h"

namespace kestrova::win32 {

// comparisonList: the list and the bar of each row.
class BarListControl final : public ReportListControl<BarList> {
public:
    BarListControl();
    void SetRowBar(int row, int permille, BarColour colour) override;
    // The bar of a row as set (-1: none).
    int BarPermille(int row) const;

private:
    struct Bar {
        int permille = -1;
        BarColour colour = BarColour::Good;
    };
    void DrawBar(const CellPaint& cell) const;

    // Rows are only ever appended: a row past the end has no bar yet.
    std::vector<Bar> bars_;
};

class ComparisonWindow final : public ViewWindow<ComparisonView> {
public:
    static constexpr const wchar_t* kClassName = L"KestrovaComparisonWindow";
    enum Command : UINT { kLockRow = 105, kCopyAll };

    ComparisonWindow(DesktopShell& shell, ComparisonView::Events& events);
    ~ComparisonWindow() override;

    // --- ComparisonView ---------------------------------------------------
    BarListControl& Figures() override { return figures_; }
    void SetStatus(const std::string& text) override;
    std::string Status() override { return TextOf(status_); }
    void SetLockRowCaption(const std::string& caption) override;
    void PopUpMenu() override;

    HWND StatusLine() const { return status_; }
    HMENU ComparisonPopUp() const { return popUp_; }

protected:
    const wchar_t* ClassName() const override { return kClassName; }
    const char* Title() const override { return layout::kComparisonTitle; }
    layout::Size ClientSize() const override { return layout::kComparisonClient; }
    bool InitialEscapeCloses() const override { return true; }
    void CreateControls() override;
    void LayOutControls() override;
    HWND FocusControl() const override { return figures_.Handle(); }
    void BeforeShown() override { figures_.StartDrawing(); }
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnMenuCommand(UINT command) override;
    void ForgetControls() override;

private:
    BarListControl figures_;
    HWND status_ = nullptr;
    HMENU popUp_ = nullptr;
};

}  // namespace kestrova::win32
