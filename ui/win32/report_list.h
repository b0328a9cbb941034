// A report-style list view as the windows use it, the list code written
// once: made from create arguments (its columns, the styles beyond the
// common ones, the column that fills the rest), it tells its window through
// callbacks (a right-click, the copy key, the painting of a custom-drawn
// cell) and takes the WM_NOTIFY notifications its parent hands back to it
// (OnParentMessage). It is the ReportList of its window's view.
//
// Every list: report view, one row selected at a time, the whole row
// highlighted, grid lines, black on white, a sunken border, a header that
// never sorts and whose items cannot be dragged, and columns that keep the
// widths the layout gives them whatever the user does to the header (a drag
// or double-click on a divider, Ctrl and the keypad's plus).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/comparison_view.h"
#include "ui/layout.h"
#include "ui/report_list.h"

namespace kestrova::win32 {

struct ReportListArgs {
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
    // Captions and widths at 96 DPI, left to right; a width of 0 keeps the
    // column out of view.
    std::vector<layout::Column> columns;
    // Styles beyond the common ones: list styles (LVS_SHOWSELALWAYS) and
    // extended ones (LVS_EX_DOUBLEBUFFER).
    DWORD style = 0;
    DWORD extendedStyle = 0;
    // The column that takes what the others leave of the list's client
    // width, whatever the DPI; -1 for none.
    int fillColumn = -1;
};

// A cell of the custom-drawn column, its background already painted as the
// list paints its rows (the selection's highlight included).
struct CellPaint {
    HDC dc;
    int row;
    RECT inside;  // the cell without its grid lines
    UINT dpi;
};

template <class Interface = ReportList>
class ReportListControl : public Interface {
public:
    ReportListControl() = default;
    ~ReportListControl() override;
    ReportListControl(const ReportListControl&) = delete;
    ReportListControl& operator=(const ReportListControl&) = delete;

    // --- set before Create ------------------------------------------------
    // A right-click, on a row (selected first) or on the empty part (no row
    // stays selected).
    std::function<void()> onRightClick;
    // Ctrl+C while the list has the focus.
    std::function<void()> onCopyKey;
    // The column whose cells onDrawCell paints, instead of the list.
    int drawnColumn = -1;
    std::function<void(const CellPaint&)> onDrawCell;

    // Creates the list, empty and without a size (LayOut gives it one), and
    // not drawing: columns, rows and texts set before the window is first
    // shown cost no scroll bar, header or repaint work each.
    bool Create(const ReportListArgs& args);
    // The list draws again and lays itself out once for all it holds. Before
    // the window is shown.
    void StartDrawing();
    // Places the list, scaled to the DPI, in the font; the columns take
    // their widths at the DPI.
    void LayOut(const layout::Rect& place, UINT dpi, HFONT font);
    // The messages of the parent window that are the list's: its
    // notifications, handed back to it, and the context menu, which the
    // list's right-click replaces (the window around it shows none either).
    // True when handled, with the result to return.
    bool OnParentMessage(UINT message, LPARAM lParam, LRESULT* result);
    // The parent has been destroyed, and the list with it.
    void Forget();
    // Repaints the cell's row with the other changed rows, together (see
    // RepaintChangedRows).
    void InvalidateCell(int row, int column);
    // The row drawn in bold, its texts as they are; -1 or a row that does
    // not exist marks none.
    void MarkRow(int row);
    int MarkedRow() const { return markedRow_; }

    HWND Handle() const { return hwnd_; }
    int RowCount() const;

    // --- ReportList ---------------------------------------------------------
    int SelectedRow() override;
    std::string CellText(int row, int column) override;
    int AppendRow(const std::string& column0) override;
    void SetCellText(int row, int column, const std::string& text) override;
    void SelectRow(int row) override;

private:
    static LRESULT CALLBACK ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    // Gives the list its own procedure back.
    void Unhook(HWND list);
    bool OnNotify(LPARAM lParam, LRESULT* result);
    bool HeaderNotification(const NMHEADERW& header, LRESULT* result) const;
    // Gives the fill column the width the others leave.
    void FitFillColumn();
    void Select(int row, bool scrollIntoView);
    void OnRightClick(const NMITEMACTIVATE& click);
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW& draw);
    // The marked row's font on the device context, when the row is it.
    LRESULT Embolden(const NMLVCUSTOMDRAW& draw) const;
    // The row is repainted with every other row changed since the last
    // repaint: one invalidation for all of them, once the messages waiting
    // now are handled. Under Wine each invalidation is a round trip to
    // wineserver, and the list would make one for every text set.
    void RowChanged(int row);
    void RepaintChangedRows();
    // The cell's text as the list asks for it while painting or for a
    // reader of the list (every cell is a callback cell).
    void GiveText(NMLVDISPINFOW& info) const;
    bool CellExists(int row, int column) const;

    HWND hwnd_ = nullptr;
    // The list's own procedure, behind ListProcedure.
    WNDPROC listProcedure_ = nullptr;
    std::vector<layout::Column> columns_;
    int fillColumn_ = -1;
    UINT dpi_ = 96;
    int markedRow_ = -1;
    // The list's font in bold, for the marked row.
    HFONT boldFont_ = nullptr;
    // Widths change only while the list lays its columns out.
    bool layingOut_ = false;
    bool drawing_ = false;
    // Whether the list has the keyboard focus, as its focus messages said.
    bool focused_ = false;
    // The rows changed since the last repaint (first > last: none), and
    // whether their repaint is posted.
    int firstChanged_ = 0;
    int lastChanged_ = -1;
    bool repaintPosted_ = false;
    // What each cell was last given, row by row: the list asks for it when
    // it paints a cell or is asked for its text, and a rewrite of the same
    // text is told apart without asking the list.
    std::vector<std::vector<std::string>> given_;
};

extern template class ReportListControl<ReportList>;
extern template class ReportListControl<BarList>;

}  // namespace kestrova::win32
