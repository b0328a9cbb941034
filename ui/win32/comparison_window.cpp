#include "ui/win32/comparison_window.h"

#include "ui/layout.h"
#include "win32/wide_text.h"

namespace kestrova::win32 {

namespace {
constexpr UINT_PTR kRoundTimerId = 2;
constexpr int kColumnCount = static_cast<int>(std::size(layout::kComparisonColumns));

COLORREF BarColourRef(BarColour colour) {
    const int band = static_cast<int>(colour);
    const unsigned rgb = layout::kBarRgb[band >= 0 && band < 3 ? band : 2];
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}
}  // namespace

std::string ComparisonWindow::Title() const { return layout::kComparisonTitle; }
SIZE ComparisonWindow::ClientSize() const { return {layout::kComparisonClient.width, layout::kComparisonClient.height}; }

void ComparisonWindow::CreateControls() {
    bars_.clear();
    timerPeriod_ = 0;
    SetTimerPeriod(layout::kRoundTimerPeriodMs);
    // Report view, one row selected at a time and shown also without the
    // focus (the best row is selected when the test ends), a header that
    // never sorts.
    const DWORD style =
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | LVS_SHOWSELALWAYS;
    list_ = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", style, 0, 0, 0, 0, hwnd_, nullptr,
                              frontEnd_.Instance(), nullptr);
    if (list_) {
        // Double buffering: rows rewritten while answers come in never
        // flicker.
        const DWORD extended = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
        ::SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, extended, extended);
        ::SendMessageW(list_, LVM_SETBKCOLOR, 0, RGB(255, 255, 255));
        ::SendMessageW(list_, LVM_SETTEXTBKCOLOR, 0, RGB(255, 255, 255));
        ::SendMessageW(list_, LVM_SETTEXTCOLOR, 0, RGB(0, 0, 0));
        HWND header = reinterpret_cast<HWND>(::SendMessageW(list_, LVM_GETHEADER, 0, 0));
        if (header) {
            const LONG_PTR headerStyle = ::GetWindowLongPtrW(header, GWL_STYLE);
            ::SetWindowLongPtrW(header, GWL_STYLE, headerStyle & ~static_cast<LONG_PTR>(HDS_DRAGDROP));
        }
        int index = 0;
        for (const layout::Column& column : layout::kComparisonColumns) {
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
    // statusLine: one line, cut with an ellipsis at the window's edge.
    status_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS,
                                0, 0, 0, 0, hwnd_, nullptr, frontEnd_.Instance(), nullptr);
}

void ComparisonWindow::LayOutControls() {
    if (list_) {
        const layout::Rect r = layout::kComparisonList;
        ::SetWindowPos(list_, nullptr, Scale(r.x, dpi_), Scale(r.y, dpi_), Scale(r.width, dpi_),
                       Scale(r.height, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        int index = 0;
        for (const layout::Column& column : layout::kComparisonColumns) {
            ::SendMessageW(list_, LVM_SETCOLUMNWIDTH, index++, Scale(column.width, dpi_));
        }
    }
    if (status_) {
        const layout::Rect r = layout::kStatusLine;
        ::SetWindowPos(status_, nullptr, Scale(r.x, dpi_), Scale(r.y, dpi_), Scale(r.width, dpi_),
                       Scale(r.height, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
        ::SendMessageW(status_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    }
}

bool ComparisonWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_TIMER:
        if (wParam != kRoundTimerId) return false;
        if (timerPeriod_ > 0) {
            if (EventSink* sink = frontEnd_.Sink()) sink->OnTimerTick(Timer::Round);
        }
        *result = 0;
        return true;
    case WM_CONTEXTMENU:
        *result = 0;
        return true;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header->hwndFrom == list_) {
            switch (header->code) {
            case NM_RCLICK:
                OnRightClick(*reinterpret_cast<const NMITEMACTIVATE*>(lParam));
                *result = 0;
                return true;
            case NM_CUSTOMDRAW:
                *result = OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
                return true;
            case LVN_KEYDOWN: {
                const auto* key = reinterpret_cast<const NMLVKEYDOWN*>(lParam);
                if (key->wVKey == 'C' && ::GetKeyState(VK_CONTROL) < 0 && ::GetKeyState(VK_MENU) >= 0) {
                    if (EventSink* sink = frontEnd_.Sink()) sink->OnListCopyKey(List::Comparison);
                }
                *result = 0;
                return true;
            }
            default:
                return false;
            }
        }
        // Columns keep their widths.
        if (header->code == HDN_BEGINTRACKW || header->code == HDN_BEGINTRACKA) {
            *result = TRUE;
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

LRESULT ComparisonWindow::OnCustomDraw(NMLVCUSTOMDRAW& draw) {
    switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
        return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
        if (draw.iSubItem != layout::kBarColumn) return CDRF_DODEFAULT;
        const int row = static_cast<int>(draw.nmcd.dwItemSpec);
        RECT cell{};
        cell.top = layout::kBarColumn;
        cell.left = LVIR_BOUNDS;
        if (!::SendMessageW(list_, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell))) return CDRF_DODEFAULT;
        // The background as the list would draw it: the highlight across the
        // whole selected row.
        const bool selected =
            (::SendMessageW(list_, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
        const bool focused = ::GetFocus() == list_;
        const int background = selected ? (focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : -1;
        RECT inside = cell;
        inside.right -= 1;   // the grid line
        inside.bottom -= 1;
        if (background >= 0) {
            ::FillRect(draw.nmcd.hdc, &inside, ::GetSysColorBrush(background));
        } else {
            HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
            ::FillRect(draw.nmcd.hdc, &inside, white);
        }
        if (row >= 0 && row < static_cast<int>(bars_.size()) && bars_[static_cast<std::size_t>(row)].permille >= 0) {
            const Bar& bar = bars_[static_cast<std::size_t>(row)];
            // Whole device pixels at the window's DPI: crisp at any scale.
            const int inset = Scale(layout::kBarInset, dpi_);
            RECT fill{inside.left + inset, inside.top + inset, inside.right - inset, inside.bottom - inset};
            const int width = fill.right - fill.left;
            if (width > 0 && fill.bottom > fill.top) {
                int length = ::MulDiv(width, bar.permille > 1000 ? 1000 : bar.permille, 1000);
                if (length < 2) length = 2;
                fill.right = fill.left + length;
                HBRUSH brush = ::CreateSolidBrush(BarColourRef(bar.colour));
                ::FillRect(draw.nmcd.hdc, &fill, brush);
                ::DeleteObject(brush);
            }
        }
        return CDRF_SKIPDEFAULT;
    }
    default:
        return CDRF_DODEFAULT;
    }
}

void ComparisonWindow::OnRightClick(const NMITEMACTIVATE& click) {
    LVHITTESTINFO hit{};
    hit.pt = click.ptAction;
    const int row = static_cast<int>(::SendMessageW(list_, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (row >= 0 && (hit.flags & LVHT_ONITEM) != 0) {
        SelectRow(row);
    } else {
        SelectRow(-1);
    }
    if (EventSink* sink = frontEnd_.Sink()) sink->OnListRightClick(List::Comparison);
}

void ComparisonWindow::OnDestroyed() {
    timerPeriod_ = 0;
    list_ = nullptr;
    status_ = nullptr;
    bars_.clear();
    bars_.shrink_to_fit();
}

int ComparisonWindow::RowCount() const {
    return list_ ? static_cast<int>(::SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

int ComparisonWindow::SelectedRow() const {
    if (!list_) return -1;
    return static_cast<int>(::SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::string ComparisonWindow::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount) return {};
    std::wstring buffer(64, L'\0');
    for (;;) {
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        const int length =
            static_cast<int>(::SendMessageW(list_, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)));
        if (length < static_cast<int>(buffer.size()) - 1) {
            buffer.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
            return Narrow(buffer);
        }
        buffer.assign(buffer.size() * 4, L'\0');
    }
}

int ComparisonWindow::AppendRow(const std::string& column0) {
    if (!list_) return -1;
    std::wstring text = Wide(column0);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = RowCount();
    item.pszText = text.data();
    const int row = static_cast<int>(::SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (row >= 0) bars_.insert(bars_.begin() + (row < static_cast<int>(bars_.size()) ? row : static_cast<int>(bars_.size())), Bar{});
    return row;
}

void ComparisonWindow::SetCellText(int row, int column, const std::string& text) {
    if (row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount) return;
    // The same text again: no redraw at all. A changed cell is invalidated
    // and painted with the others at the next WM_PAINT.
    if (CellText(row, column) == text) return;
    std::wstring wide = Wide(text);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide.data();
    ::SendMessageW(list_, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

void ComparisonWindow::SelectRow(int row) {
    if (!list_) return;
    LVITEMW state{};
    if (row < 0 || row >= RowCount()) {
        state.stateMask = LVIS_SELECTED;
        state.state = 0;
        ::SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        return;
    }
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    ::SendMessageW(list_, LVM_ENSUREVISIBLE, row, FALSE);
}

void ComparisonWindow::SetRowBar(int row, int permille, BarColour colour) {
    if (!list_ || row < 0 || row >= static_cast<int>(bars_.size())) return;
    if (permille > 1000) permille = 1000;
    if (permille < -1) permille = -1;
    Bar& bar = bars_[static_cast<std::size_t>(row)];
    if (bar.permille == permille && bar.colour == colour) return;
    bar = Bar{permille, colour};
    RECT cell{};
    cell.top = layout::kBarColumn;
    cell.left = LVIR_BOUNDS;
    if (::SendMessageW(list_, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell))) {
        ::InvalidateRect(list_, &cell, FALSE);
    }
}

int ComparisonWindow::BarPermille(int row) const {
    if (row < 0 || row >= static_cast<int>(bars_.size())) return -1;
    return bars_[static_cast<std::size_t>(row)].permille;
}

void ComparisonWindow::SetStatus(const std::string& text) {
    if (!status_) return;
    if (Status() == text) return;
    ::SetWindowTextW(status_, Wide(text).c_str());
}

std::string ComparisonWindow::Status() const {
    if (!status_) return {};
    const int length = ::GetWindowTextLengthW(status_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(status_, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return Narrow(text);
}

void ComparisonWindow::SetTimerPeriod(int ms) {
    if (!hwnd_) return;
    if (ms <= 0) {
        if (timerPeriod_ > 0) ::KillTimer(hwnd_, kRoundTimerId);
        timerPeriod_ = 0;
        return;
    }
    if (ms == timerPeriod_) return;
    if (::SetTimer(hwnd_, kRoundTimerId, static_cast<UINT>(ms), nullptr) != 0) timerPeriod_ = ms;
}

}  // namespace kestrova::win32
