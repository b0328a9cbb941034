#include "ui/win32/report_list.h"

#include <algorithm>

#include "ui/win32/program_window.h"
#include "win32/wide_text.h"

namespace kestrova::win32 {

namespace {

// Posted to the list: the changed rows are invalidated.
constexpr UINT kRepaintChangedRows = WM_APP + 40;

// The list lays its columns out while the object lives; a layout inside
// another (a scroll bar that comes or goes while widths are set) leaves the
// outer one going.
class LayingOut {
public:
    explicit LayingOut(bool& flag) : flag_(flag), outer_(flag) { flag_ = true; }
    ~LayingOut() { flag_ = outer_; }
    LayingOut(const LayingOut&) = delete;
    LayingOut& operator=(const LayingOut&) = delete;

private:
    bool& flag_;
    bool outer_;
};
}  // namespace

template <class Interface>
ReportListControl<Interface>::~ReportListControl() {
    // The list may outlive this object for a moment (its window goes
    // later): it stops calling in here.
    if (hwnd_) Unhook(hwnd_);
    if (boldFont_) ::DeleteObject(boldFont_);
}

template <class Interface>
bool ReportListControl<Interface>::Create(const ReportListArgs& args) {
    if (hwnd_) return false;
    columns_ = args.columns;
    fillColumn_ = args.fillColumn;
    // Report view, one row selected at a time, a header that never sorts;
    // the highlight shows only while the list has the focus unless the
    // arguments add LVS_SHOWSELALWAYS.
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | args.style;
    hwnd_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", style, 0, 0, 0, 0, args.parent, nullptr,
                              args.instance, nullptr);
    if (!hwnd_) return false;
    // Under Wine every row or column added to a drawing list moves its header
    // (six round trips to wineserver each) and invalidates the list.
    ::SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
    drawing_ = false;
    // The list's own procedure is chained behind ours, and this object found
    // through the window's user data: read in the process, where comctl32's
    // SetWindowSubclass keeps its data in a window property (under Wine a
    // round trip to wineserver for every message the list gets).
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    listProcedure_ = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReportListControl::ListProcedure)));
    const DWORD extended = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | args.extendedStyle;
    ::SendMessageW(hwnd_, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
    ::SendMessageW(hwnd_, LVM_SETBKCOLOR, 0, RGB(255, 255, 255));
    ::SendMessageW(hwnd_, LVM_SETTEXTBKCOLOR, 0, RGB(255, 255, 255));
    ::SendMessageW(hwnd_, LVM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
    // Columns cannot be dragged into another order.
    HWND header = reinterpret_cast<HWND>(::SendMessageW(hwnd_, LVM_GETHEADER, 0, 0));
    if (header) {
        const LONG_PTR headerStyle = ::GetWindowLongPtrW(header, GWL_STYLE);
        ::SetWindowLongPtrW(header, GWL_STYLE, headerStyle & ~static_cast<LONG_PTR>(HDS_DRAGDROP));
    }
    LayingOut scope(layingOut_);
    int index = 0;
    for (const layout::Column& column : columns_) {
        std::wstring caption = Wide(column.caption);
        LVCOLUMNW c{};
        c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        c.fmt = LVCFMT_LEFT;
        c.cx = column.width;
        c.pszText = caption.data();
        c.iSubItem = index;
        ::SendMessageW(hwnd_, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&c));
        ++index;
    }
    return true;
}

template <class Interface>
void ReportListControl<Interface>::StartDrawing() {
    if (!hwnd_ || drawing_) return;
    drawing_ = true;
    ::SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
    // A scroll bar that came now takes its width from the fill column.
    FitFillColumn();
}

template <class Interface>
void ReportListControl<Interface>::LayOut(const layout::Rect& place, UINT dpi, HFONT font) {
    if (!hwnd_) return;
    dpi_ = dpi;
    PlaceControl(hwnd_, place, dpi, font);
    LOGFONTW bold{};
    if (font && ::GetObjectW(font, sizeof bold, &bold) == sizeof bold) {
        bold.lfWeight = FW_BOLD;
        if (boldFont_) ::DeleteObject(boldFont_);
        boldFont_ = ::CreateFontIndirectW(&bold);
    }
    {
        LayingOut scope(layingOut_);
        int index = 0;
        for (const layout::Column& column : columns_) {
            if (index != fillColumn_) ::SendMessageW(hwnd_, LVM_SETCOLUMNWIDTH, index, Scale(column.width, dpi));
            ++index;
        }
    }
    FitFillColumn();
}

template <class Interface>
void ReportListControl<Interface>::FitFillColumn() {
    if (!hwnd_ || fillColumn_ < 0 || fillColumn_ >= static_cast<int>(columns_.size())) return;
    // Each column scaled on its own rounds on its own: at 120 DPI the
    // comparison's columns would add up to a pixel more than the list
    // holds, and a horizontal scroll bar would cut the last one.
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    int rest = client.right - client.left;
    for (int index = 0; index < static_cast<int>(columns_.size()); ++index) {
        if (index != fillColumn_) rest -= static_cast<int>(::SendMessageW(hwnd_, LVM_GETCOLUMNWIDTH, index, 0));
    }
    if (rest < 0) rest = 0;
    if (static_cast<int>(::SendMessageW(hwnd_, LVM_GETCOLUMNWIDTH, fillColumn_, 0)) == rest) return;
    LayingOut scope(layingOut_);
    ::SendMessageW(hwnd_, LVM_SETCOLUMNWIDTH, fillColumn_, rest);
}

template <class Interface>
void ReportListControl<Interface>::Forget() {
    // The list went with its parent, and its subclass with it.
    hwnd_ = nullptr;
    markedRow_ = -1;
    drawing_ = false;
    focused_ = false;
    firstChanged_ = 0;
    lastChanged_ = -1;
    repaintPosted_ = false;
}

template <class Interface>
bool ReportListControl<Interface>::HeaderNotification(const NMHEADERW& header, LRESULT* result) const {
    // The header tells the list before a column's width changes, however it
    // came about (a drag, a double-click on a divider, the list fitting its
    // columns): every width the layout did not set is refused, so a column
    // of width 0 stays out of view.
    switch (header.hdr.code) {
    case HDN_BEGINTRACKW:
    case HDN_BEGINTRACKA:
        *result = TRUE;
        return true;
    case HDN_DIVIDERDBLCLICKW:
    case HDN_DIVIDERDBLCLICKA:
        *result = 0;
        return true;
    case HDN_ITEMCHANGINGW:
    case HDN_ITEMCHANGINGA: {
        // HDITEMA and HDITEMW begin alike: mask, then cxy.
        if (!header.pitem || (header.pitem->mask & HDI_WIDTH) == 0) return false;
        const int column = header.iItem;
        const bool hidden = column >= 0 && column < static_cast<int>(columns_.size()) && columns_[column].width == 0;
        const bool allowed = hidden ? header.pitem->cxy == 0 : layingOut_;
        if (allowed) return false;
        *result = TRUE;
        return true;
    }
    default:
        return false;
    }
}

template <class Interface>
void ReportListControl<Interface>::Unhook(HWND list) {
    if (!listProcedure_) return;
    ::SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProcedure_));
    ::SetWindowLongPtrW(list, GWLP_USERDATA, 0);
    listProcedure_ = nullptr;
}

template <class Interface>
LRESULT CALLBACK ReportListControl<Interface>::ListProcedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ReportListControl*>(::GetWindowLongPtrW(list, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(list, message, wParam, lParam);
    const WNDPROC next = self->listProcedure_;
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHEADERW*>(lParam);
        if (header->hdr.hwndFrom != reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0))) break;
        LRESULT result = 0;
        if (self->HeaderNotification(*header, &result)) return result;
        break;
    }
    case WM_KEYDOWN:
        // Ctrl and the keypad's plus fit every column to its texts.
        if (wParam == VK_ADD && ::GetKeyState(VK_CONTROL) < 0) return 0;
        break;
    case WM_SIZE: {
        // A scroll bar that comes or goes changes the width to fill.
        const LRESULT result = ::CallWindowProcW(next, list, message, wParam, lParam);
        self->FitFillColumn();
        return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Kept before the list repaints its selection for the change.
        self->focused_ = message == WM_SETFOCUS;
        break;
    case kRepaintChangedRows:
        self->RepaintChangedRows();
        return 0;
    case WM_NCDESTROY:
        // The list's own procedure takes its last message.
        self->Unhook(list);
        break;
    default:
        break;
    }
    return ::CallWindowProcW(next, list, message, wParam, lParam);
}

template <class Interface>
bool ReportListControl<Interface>::OnParentMessage(UINT message, LPARAM lParam, LRESULT* result) {
    if (message == WM_CONTEXTMENU) {
        *result = 0;
        return true;
    }
    return message == WM_NOTIFY && OnNotify(lParam, result);
}

template <class Interface>
bool ReportListControl<Interface>::OnNotify(LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!hwnd_ || !header || header->hwndFrom != hwnd_) return false;
    switch (header->code) {
    case NM_RCLICK:
        OnRightClick(*reinterpret_cast<const NMITEMACTIVATE*>(lParam));
        *result = 0;
        return true;
    case NM_CUSTOMDRAW:
        *result = OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
        return true;
    case LVN_GETDISPINFOW:
        GiveText(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
        *result = 0;
        return true;
    case LVN_KEYDOWN: {
        const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(lParam);
        if (key->wVKey != 'C' || ::GetKeyState(VK_CONTROL) >= 0 || ::GetKeyState(VK_MENU) < 0 || !onCopyKey) {
            return false;
        }
        onCopyKey();
        *result = 0;
        return true;
    }
    default:
        return false;
    }
}

template <class Interface>
void ReportListControl<Interface>::OnRightClick(const NMITEMACTIVATE& click) {
    // A right-click on a row selects that row alone; on the empty part no
    // row stays selected. The list is not scrolled under the mouse.
    LVHITTESTINFO hit{};
    hit.pt = click.ptAction;
    const int row = static_cast<int>(::SendMessageW(hwnd_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    Select(row >= 0 && (hit.flags & LVHT_ONITEM) != 0 ? row : -1, false);
    if (onRightClick) onRightClick();
}

template <class Interface>
LRESULT ReportListControl<Interface>::Embolden(const NMLVCUSTOMDRAW& draw) const {
    if (markedRow_ < 0 || static_cast<int>(draw.nmcd.dwItemSpec) != markedRow_ || !boldFont_) return CDRF_DODEFAULT;
    ::SelectObject(draw.nmcd.hdc, boldFont_);
    return CDRF_NEWFONT;
}

template <class Interface>
LRESULT ReportListControl<Interface>::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
    const bool drawsCells = drawnColumn >= 0 && onDrawCell;
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return Embolden(draw) | (drawsCells ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT);
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        if (!drawsCells || draw.iSubItem != drawnColumn) return Embolden(draw);
        const int row = static_cast<int>(draw.nmcd.dwItemSpec);
        RECT cell{};
        cell.top = drawnColumn;
        cell.left = LVIR_BOUNDS;
        if (!::SendMessageW(hwnd_, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell))) return CDRF_DODEFAULT;
        // The background as the list would draw it: the highlight across the
        // whole selected row.
        const bool selected = (::SendMessageW(hwnd_, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
        const bool focused = focused_;
        RECT inside = cell;
        inside.right -= 1;  // the grid lines
        inside.bottom -= 1;
        if (selected) {
            ::FillRect(draw.nmcd.hdc, &inside, ::GetSysColorBrush(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        } else {
            ::FillRect(draw.nmcd.hdc, &inside, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        }
        onDrawCell(CellPaint{draw.nmcd.hdc, row, inside, dpi_});
        return CDRF_SKIPDEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

template <class Interface>
void ReportListControl<Interface>::MarkRow(int row) {
    if (row < 0 || row >= RowCount()) row = -1;
    if (row == markedRow_) return;
    if (markedRow_ >= 0) RowChanged(markedRow_);
    markedRow_ = row;
    if (markedRow_ >= 0) RowChanged(markedRow_);
}

template <class Interface>
void ReportListControl<Interface>::InvalidateCell(int row, int column) {
    if (CellExists(row, column)) RowChanged(row);
}

template <class Interface>
void ReportListControl<Interface>::RowChanged(int row) {
    if (firstChanged_ > lastChanged_) {
        firstChanged_ = lastChanged_ = row;
    } else {
        if (row < firstChanged_) firstChanged_ = row;
        if (row > lastChanged_) lastChanged_ = row;
    }
    if (repaintPosted_) return;
    // Posted messages come before WM_PAINT, so the rows are invalidated
    // before the next paint however the texts came.
    repaintPosted_ = ::PostMessageW(hwnd_, kRepaintChangedRows, 0, 0) != FALSE;
    if (!repaintPosted_) RepaintChangedRows();
}

template <class Interface>
void ReportListControl<Interface>::RepaintChangedRows() {
    repaintPosted_ = false;
    if (!hwnd_ || firstChanged_ > lastChanged_) return;
    RECT first{LVIR_BOUNDS, 0, 0, 0};
    RECT last{LVIR_BOUNDS, 0, 0, 0};
    if (::SendMessageW(hwnd_, LVM_GETITEMRECT, firstChanged_, reinterpret_cast<LPARAM>(&first)) &&
        ::SendMessageW(hwnd_, LVM_GETITEMRECT, lastChanged_, reinterpret_cast<LPARAM>(&last))) {
        RECT rows{};
        ::UnionRect(&rows, &first, &last);
        ::InvalidateRect(hwnd_, &rows, FALSE);
    }
    firstChanged_ = 0;
    lastChanged_ = -1;
}

template <class Interface>
void ReportListControl<Interface>::GiveText(NMLVDISPINFOW& info) const {
    if ((info.item.mask & LVIF_TEXT) == 0 || !info.item.pszText || info.item.cchTextMax <= 0) return;
    const int row = info.item.iItem, column = info.item.iSubItem;
    const std::wstring text = CellExists(row, column)
                                  ? Wide(given_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)])
                                  : std::wstring();
    // Cut to the list's buffer; the reader asks again with a larger one.
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(info.item.cchTextMax - 1));
    text.copy(info.item.pszText, length);
    info.item.pszText[length] = L'\0';
}

template <class Interface>
int ReportListControl<Interface>::RowCount() const {
    // Rows come only through AppendRow and are never removed.
    return hwnd_ ? static_cast<int>(given_.size()) : 0;
}

template <class Interface>
bool ReportListControl<Interface>::CellExists(int row, int column) const {
    return row >= 0 && row < RowCount() && column >= 0 && column < static_cast<int>(columns_.size());
}

template <class Interface>
int ReportListControl<Interface>::SelectedRow() {
    if (!hwnd_) return -1;
    return static_cast<int>(::SendMessageW(hwnd_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

template <class Interface>
std::string ReportListControl<Interface>::CellText(int row, int column) {
    if (!CellExists(row, column)) return {};
    std::wstring buffer(64, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const int length =
            static_cast<int>(::SendMessageW(hwnd_, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)));
        // A text that filled the buffer may have been cut: try a larger one.
        if (length < static_cast<int>(buffer.size()) - 1) {
            buffer.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
            return Narrow(buffer);
        }
        buffer.assign(buffer.size() * 4, L'\0');
    }
}

template <class Interface>
int ReportListControl<Interface>::AppendRow(const std::string& column0) {
    if (!hwnd_) return -1;
    std::wstring text = Wide(column0);
    // Every cell asks for its text (LVN_GETDISPINFOW): a text set is then
    // no message to the list, and the rows changed are invalidated together.
    given_.emplace_back(columns_.size());
    if (!columns_.empty()) given_.back()[0] = column0;
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = RowCount() - 1;
    item.pszText = LPSTR_TEXTCALLBACKW;
    const int row = static_cast<int>(::SendMessageW(hwnd_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0) {
        given_.pop_back();
        return row;
    }
    for (int column = 1; column < static_cast<int>(columns_.size()); ++column) {
        LVITEMW cell{};
        cell.iSubItem = column;
        cell.pszText = LPSTR_TEXTCALLBACKW;
        ::SendMessageW(hwnd_, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&cell));
    }
    return row;
}

template <class Interface>
void ReportListControl<Interface>::SetCellText(int row, int column, const std::string& text) {
    if (!CellExists(row, column)) return;
    // The same text again: no repaint at all. A changed cell's row is
    // painted with the other changed rows at the next WM_PAINT.
    std::string& given = given_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    if (given == text) return;
    given = text;
    RowChanged(row);
}

template <class Interface>
void ReportListControl<Interface>::SelectRow(int row) {
    Select(row, true);
}

template <class Interface>
void ReportListControl<Interface>::Select(int row, bool scrollIntoView) {
    if (!hwnd_) return;
    LVITEMW state{};
    if (row < 0 || row >= RowCount()) {
        state.stateMask = LVIS_SELECTED;
        state.state = 0;
        ::SendMessageW(hwnd_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        return;
    }
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(hwnd_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    if (scrollIntoView) ::SendMessageW(hwnd_, LVM_ENSUREVISIBLE, row, FALSE);
}

template class ReportListControl<ReportList>;
template class ReportListControl<BarList>;

}  // namespace kestrova::win32
