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
    SIZE ClientSize() const override;
    bool InitialEscapeCloses() const override { return true; }
    void CreateControls() override;
    void LayOutControls() override;
    HWND FocusControl() const override { return list_; }
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroyed() override { list_ = nullptr; }

private:
    // The list's own messages before the list sees them: the header's
    // width changes and the keys that would fit the columns to their texts.
    static LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR self);
    // Whether a column may take the width: the host-name column only 0, the
    // others only while the window lays them out.
    bool WidthAllowed(int column, int width) const;
    int RowCount() const;
    void OnRightClick(const NMITEMACTIVATE& click);

    HWND list_ = nullptr;
    bool layingOut_ = false;
};

}  // namespace kestrova::win32
