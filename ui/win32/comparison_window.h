// ComparisonWindow: comparisonList (a list view whose last column the window
// draws itself as a bar, through NM_CUSTOMDRAW), the status line under it,
// the round timer.
#pragma once

#include <vector>

#include "ui/win32/front_end.h"

namespace kestrova::win32 {

class ComparisonWindow final : public TopWindow {
public:
    explicit ComparisonWindow(FrontEnd& frontEnd) : TopWindow(frontEnd, Window::Comparison) {}

    HWND List() const { return list_; }
    HWND StatusLine() const { return status_; }

    int SelectedRow() const;
    std::string CellText(int row, int column) const;
    int AppendRow(const std::string& column0);
    void SetCellText(int row, int column, const std::string& text);
    void SelectRow(int row);
    void SetRowBar(int row, int permille, BarColour colour);
    // The bar of a row as set (-1: none), for tests.
    int BarPermille(int row) const;
    void SetStatus(const std::string& text);
    std::string Status() const;

    void SetTimerPeriod(int ms);
    int TimerPeriod() const { return timerPeriod_; }

protected:
    const wchar_t* ClassName() const override { return L"KestrovaComparisonWindow"; }
    std::string Title() const override;
    SIZE ClientSize() const override;
    bool InitialEscapeCloses() const override { return true; }
    void CreateControls() override;
    void LayOutControls() override;
    HWND FocusControl() const override { return list_; }
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroyed() override;

private:
    struct Bar {
        int permille = -1;
        BarColour colour = BarColour::Good;
    };
    int RowCount() const;
    void OnRightClick(const NMITEMACTIVATE& click);
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw);

    HWND list_ = nullptr;
    HWND status_ = nullptr;
    std::vector<Bar> bars_;
    int timerPeriod_ = 0;
};

}  // namespace kestrova::win32
