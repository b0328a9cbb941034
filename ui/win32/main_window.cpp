#include "ui/win32/main_window.h"

#include "win32/wide_text.h"
#include "ui/layout.h"

namespace kestrova::win32 {

std::string MainWindow::Title() const { return layout::kMainTitle; }
SIZE MainWindow::ClientSize() const { return {layout::kMainClient.width, layout::kMainClient.height}; }

namespace {
constexpr UINT_PTR kListSubclass = 1;
constexpr int kHostColumn = 2;
}  // namespace

void MainWindow::CreateControls() {
    // Report view, one row selected at a time, the highlight only while the
    // list has the focus (no LVS_SHOWSELALWAYS), a header that never sorts.
    const DWORD style =
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER;
    list_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", style, 0, 0, 0, 0, hwnd_, nullptr,
                              frontEnd_.Instance(), nullptr);
    if (!list_) return;
    ::SetWindowSubclass(list_, &MainWindow::ListProcedure, kListSubclass, reinterpret_cast<DWORD_PTR>(this));
    const DWORD extended = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT;
    ::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    ::SendMessageW(list_, LVM_SETBKCOLOR, 0, RGB(255, 255, 255));
    ::SendMessageW(list_, LVM_SETTEXTBKCOLOR, 0, RGB(255, 255, 255));
    ::SendMessageW(list_, LVM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
    // Columns cannot be dragged into another order.
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list_, LVM_GETHEADER, 0, 0));
    if (header) {
        const LONG_PTR headerStyle = ::GetWindowLongPtrW(header, GWL_STYLE);
        ::SetWindowLongPtrW(header, GWL_STYLE, headerStyle & ~static_cast<LONG_PTR>(HDS_DRAGDROP));
    }
    int index = 0;
    for (const layout::Column& column : layout::kRegionColumns) {
        std::wstring caption = Wide(column.caption);
        LVCOLUMNW c{};
        c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        c.fmt = LVCFMT_LEFT;
        c.cx = column.width;
        c.pszText = caption.data();
        c.iSubItem = index;
        ::SendMessageW(list_, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&c));
        ++index;
    }
}

void MainWindow::LayOutControls() {
    if (!list_) return;
    const layout::Rect r = layout::kRegionList;
    ::SetWindowPos(list_, nullptr, Scale(r.x, dpi_), Scale(r.y, dpi_), Scale(r.width, dpi_),
                   Scale(r.height, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    layingOut_ = true;
    int index = 0;
    for (const layout::Column& column : layout::kRegionColumns) {
        ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, index++, Scale(column.width, dpi_));
    }
    layingOut_ = false;
}

bool MainWindow::WidthAllowed(int column, int width) const {
    if (column == kHostColumn) return width == 0;
    return layingOut_;
}

LRESULT CALLBACK MainWindow::ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR data) {
    const auto* self = reinterpret_cast<const MainWindow*>(data);
    switch (message) {
    case WM_NOTIFY: {
        // The header tells the list before a column's width changes, however
        // it came about (a drag, a double-click on a divider, the list
        // fitting its columns): every width the layout did not set is
        // refused, so the host-name column stays out of view.
        const auto* header = reinterpret_cast<const NMHEADERW*>(lParam);
        if (header->hdr.hwndFrom != reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0))) break;
        switch (header->hdr.code) {
        case HDN_BEGINTRACKW:
        case HDN_BEGINTRACKA:
            return TRUE;
        case HDN_DIVIDERDBLCLICKW:
        case HDN_DIVIDERDBLCLICKA:
            return 0;
        case HDN_ITEMCHANGINGW:
        case HDN_ITEMCHANGINGA:
            // HDITEMA and HDITEMW begin alike: mask, then cxy.
            if (header->pitem && (header->pitem->mask & HDI_WIDTH) != 0 &&
                !self->WidthAllowed(header->iItem, header->pitem->cxy)) {
                return TRUE;
            }
            break;
        default:
            break;
        }
        break;
    }
    case WM_KEYDOWN:
        // Ctrl and the keypad's plus fit every column to its texts.
        if (wParam == VK_ADD && ::GetKeyState(VK_CONTROL) < 0) return 0;
        break;
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(list, &MainWindow::ListProcedure, kListSubclass);
        break;
    default:
        break;
    }
    return ::DefSubclassProc(list, message, wParam, lParam);
}

bool MainWindow::HandleMessage(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_NCHITTEST: {
        // The bare client area moves the window like its title bar.
        const LRESULT hit = ::DefWindowProcW(hwnd_, message, 0, lParam);
        *result = hit == HTCLIENT ? HTCAPTION : hit;
        return true;
    }
    case WM_CONTEXTMENU:
        // The list's right-click has its own menu; the margin has none.
        *result = 0;
        return true;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == list_ && header->code == NM_RCLICK) {
            OnRightClick(*reinterpret_cast<const NMITEMACTIVATE*>(lParam));
            *result = 0;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void MainWindow::OnRightClick(const NMITEMACTIVATE& click) {
    // A right-click on a row selects that row alone; on the empty part no
    // row stays selected.
    LVHITTESTINFO hit{};
    hit.pt = click.ptAction;
    const int row = static_cast<int>(::SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    if (row >= 0 && (hit.flags & LVHT_ONITEM) != 0) {
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    } else {
        state.state = 0;
        state.stateMask = LVIS_SELECTED;
        ::SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    }
    if (EventSink* sink = frontEnd_.Sink()) frontEnd_.Raise(which_, [&] { sink->OnListRightClick(List::Region); });
}

int MainWindow::RowCount() const {
    return list_ ? static_cast<int>(::SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

int MainWindow::SelectedRow() const {
    if (!list_) return -1;
    return static_cast<int>(::SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::string MainWindow::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= static_cast<int>(std::size(layout::kRegionColumns)))
        return {};
    std::wstring buffer(64, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const int length =
            static_cast<int>(::SendMessageW(list_, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)));
        // A text that filled the buffer may have been cut: try a larger one.
        if (length < static_cast<int>(buffer.size()) - 1) {
            buffer.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
            return Narrow(buffer);
        }
        buffer.assign(buffer.size() * 4, L'\0');
    }
}

int MainWindow::AppendRow(const std::string& column0) {
    if (!list_) return -1;
    std::wstring text = Wide(column0);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = RowCount();
    item.pszText = text.data();
    return static_cast<int>(::SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

void MainWindow::SetCellText(int row, int column, const std::string& text) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= static_cast<int>(std::size(layout::kRegionColumns)))
        return;
    std::wstring wide = Wide(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    ::SendMessageW(list_, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

}  // namespace kestrova::win32
