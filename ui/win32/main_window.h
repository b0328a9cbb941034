// MainWindow: the region list, dragged by its bare client area.
#pragma once

#include "ui/win32/front_end.h"

namespace kestrova::win32 {

class MainWindow final : public TopWindow {
public:
    explicit MainWindow(FrontEnd& frontEnd) : TopWindow(frontEnd, Window::Main) {}

    HWND List() const { return list_; }

    int SelectedRow() const;
    std::string CellText(int row, int column) const;
    int AppendRow(const std::string& column0);
    void SetCellText(int row, int column, const std::string& text);

protected:
    const wchar_t* ClassName() const override { return L"KestrovaMainWindow"; }
    std::string Title() const override;
    SIZE OuterSize() const override;
    bool InitialEscapeCloses() const override { return true; }
    void CreateControls() override;
    void LayOutControls() override;
    HWND FocusControl() const override { return list_; }
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroyed() override { list_ = nullptr; }

private:
    int RowCount() const;
    void OnRightClick(const NMITEMACTIVATE& click);

    HWND list_ = nullptr;
};

}  // namespace kestrova::win32
