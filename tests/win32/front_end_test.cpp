// The real windows of the Win32 front end, read back from the controls, and
// the operations of the toolkit contract on them; then Kestrova.exe itself.
#include <winsock2.h>
#include <windows.h>
#undef MessageBox

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/toolkit_socket_watch.h"
#include "latency/udp_endpoint.h"
#include "ui/layout.h"
#include "ui/win32/front_end.h"
#include "tests/win32/win32_helpers.h"

namespace kestrova {
namespace {

using testing::ChildrenOf;
using testing::ChildProcess;
using testing::ClassOf;
using testing::FindTopWindow;
using testing::NamedProcess;
using testing::ProcessOf;
using testing::WaitUntil;
using testing::WindowText;
using win32::FrontEnd;

// Records every event; a test may hook any of them.
struct RecordingSink : EventSink {
    FrontEnd* ui = nullptr;
    std::vector<std::string> events;
    std::function<void(Window)> onCreated;
    std::function<void()> onTick;
    std::function<void(MenuItem)> onChosen;
    std::function<void()> onRightClick;
    bool visibleAtCreation = true;

    void OnControlsCreated(Window w) override { events.push_back(Name("controls", w)); }
    void OnWindowCreated(Window w) override {
        events.push_back(Name("created", w));
        visibleAtCreation = ::IsWindowVisible(ui->WindowHandle(w)) != FALSE;
        if (onCreated) onCreated(w);
    }
    void OnWindowDestroyed(Window w) override { events.push_back(Name("destroyed", w)); }
    void OnListRightClick(List) override {
        events.push_back("rightclick " + std::to_string(ui->SelectedRow(List::Region)));
        if (onRightClick) {
            onRightClick();
            events.push_back("rightclick handled");
        }
    }
    void OnMenuItemChosen(MenuItem item) override {
        events.push_back("chosen " + std::to_string(static_cast<int>(item)));
        if (onChosen) onChosen(item);
    }
    void OnTimerTick(Timer t) override {
        events.push_back(t == Timer::Probe ? "tick" : "round tick");
        if (onTick) onTick();
    }
    void OnListCopyKey(List) override { events.push_back("copy key"); }
    static std::string Name(const char* what, Window w) {
        return std::string(what) + (w == Window::Main ? " main" : w == Window::Latency ? " latency" : " comparison");
    }
    int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

struct FrontEndTest : ::testing::Test {
    FrontEnd ui{::GetModuleHandleW(nullptr)};
    RecordingSink sink;
    void SetUp() override {
        sink.ui = &ui;
        ui.Bind(&sink);
    }
    void TearDown() override {
        for (Window w : {Window::Comparison, Window::Latency, Window::Main})
            if (ui.IsOpen(w)) ::DestroyWindow(ui.WindowHandle(w));
    }
    int Px(int length) const { return win32::Scale(length, win32::WindowDpi(ui.WindowHandle(Window::Main))); }
    // The window's client area is the layout's at its DPI; the outer size
    // is that area in the system's own frame for the DPI; the controls lie
    // inside the client area.
    void ExpectClientAreaHolds(HWND window, layout::Size nominalOuter, layout::Size client,
                               const std::vector<HWND>& controls) {
        RECT area{}, outer{};
        ::GetClientRect(window, &area);
        ::GetWindowRect(window, &outer);
        EXPECT_EQ(area.right, Px(client.width));
        EXPECT_EQ(area.bottom, Px(client.height));
        const SIZE expected = win32::OuterSizeFor(
            {client.width, client.height}, win32::WindowDpi(window),
            static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)),
            static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
        EXPECT_EQ(outer.right - outer.left, expected.cx);
        EXPECT_EQ(outer.bottom - outer.top, expected.cy);
        // With the nominal frame, the outer size is the layout's.
        RECT frame{0, 0, 0, 0};
        ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)));
        if (win32::WindowDpi(window) == 96 && -frame.left == layout::kNominalBorder &&
            frame.right == layout::kNominalBorder && frame.bottom == layout::kNominalBorder &&
            -frame.top == layout::kNominalBorder + layout::kNominalCaption) {
            EXPECT_EQ(outer.right - outer.left, nominalOuter.width);
            EXPECT_EQ(outer.bottom - outer.top, nominalOuter.height);
        }
        std::printf("outer %ldx%ld, client %ldx%ld, frame %ld %ld %ld %ld at %u DPI\n", outer.right - outer.left,
                    outer.bottom - outer.top, area.right, area.bottom, -frame.left, -frame.top, frame.right,
                    frame.bottom, win32::WindowDpi(window));
        for (HWND control : controls) {
            const RECT place = PlaceInParent(control);
            EXPECT_GE(place.left, 0);
            EXPECT_GE(place.top, 0);
            EXPECT_LE(place.right, area.right) << "the control ends inside the client area";
            EXPECT_LE(place.bottom, area.bottom) << "the control ends inside the client area";
        }
    }
    // The font of the controls: Microsoft YaHei UI where installed, at the
    // message font's height for the window's DPI, else the message font.
    static void ExpectUiFont(HWND window, HWND control) {
        const UINT dpi = win32::WindowDpi(window);
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
        const auto forDpi = reinterpret_cast<ForDpi>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
        if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
            ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
            metrics.lfMessageFont.lfHeight = ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), 96);
        }
        LOGFONTW font{};
        ASSERT_EQ(::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font),
                  static_cast<int>(sizeof font));
        const bool yahei = win32::FontInstalled(L"Microsoft YaHei UI");
        // The runner says which it has set up.
        if (const char* expected = std::getenv("KESTROVA_EXPECT_UI_FONT")) {
            EXPECT_EQ(Wide(expected) == L"Microsoft YaHei UI", yahei);
        }
        EXPECT_STREQ(font.lfFaceName, yahei ? L"Microsoft YaHei UI" : metrics.lfMessageFont.lfFaceName);
        EXPECT_EQ(font.lfHeight, metrics.lfMessageFont.lfHeight);
    }
    // A window's place in its parent's client area, and its size.
    static RECT PlaceInParent(HWND child) {
        RECT r{};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

// Does something with the windows from another thread while the UI thread
// is blocked in a box, a menu or a modal window.
class Helper {
public:
    explicit Helper(std::function<void()> work) : thread_(std::move(work)) {}
    ~Helper() { thread_.join(); }

private:
    std::thread thread_;
};

HWND VisibleWindowOfClass(const std::wstring& className) {
    return FindTopWindow([&](HWND h) {
        return ProcessOf(h) == ::GetCurrentProcessId() && ::IsWindowVisible(h) && ClassOf(h) == className;
    });
}

// --- layouts -------------------------------------------------------------------

TEST_F(FrontEndTest, MainWindowIsLaidOutAsDesignedAndShownAfterItsCreation) {
    ui.OpenWindow(Window::Main, false);
    HWND main = ui.WindowHandle(Window::Main);
    ASSERT_TRUE(main);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"controls main", "created main"}));
    EXPECT_FALSE(sink.visibleAtCreation) << "the creation event runs while the window is hidden";
    EXPECT_TRUE(::IsWindowVisible(main));

    EXPECT_EQ(WindowText(main), Wide(layout::kMainTitle));
    // The runner repeats the layout tests at another DPI.
    if (const char* dpi = std::getenv("KESTROVA_EXPECT_DPI")) {
        EXPECT_EQ(win32::WindowDpi(main), UINT(std::atoi(dpi)));
    }
    ExpectClientAreaHolds(main, {layout::kMainWidth, layout::kMainHeight}, layout::kMainClient, {ui.RegionListHandle()});
    RECT r{};
    ::GetWindowRect(main, &r);
    EXPECT_EQ(r.left, layout::CentredOrigin(::GetSystemMetrics(SM_CXSCREEN), r.right - r.left));
    EXPECT_EQ(r.top, layout::CentredOrigin(::GetSystemMetrics(SM_CYSCREEN), r.bottom - r.top));

    const LONG_PTR style = ::GetWindowLongPtrW(main, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_EQ(::GetMenu(main), nullptr) << "no menu bar";
    EXPECT_EQ(::GetClassLongPtrW(main, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    // The bare client area drags the window.
    POINT margin{1, 1};
    ::ClientToScreen(main, &margin);
    EXPECT_EQ(::SendMessageW(main, WM_NCHITTEST, 0, MAKELPARAM(margin.x, margin.y)), HTCAPTION);

    HWND list = ui.RegionListHandle();
    const RECT place = PlaceInParent(list);
    EXPECT_EQ(place.left, Px(layout::kRegionList.x));
    EXPECT_EQ(place.top, Px(layout::kRegionList.y));
    EXPECT_EQ(place.right - place.left, Px(layout::kRegionList.width));
    EXPECT_EQ(place.bottom - place.top, Px(layout::kRegionList.height));
    const LONG_PTR listStyle = ::GetWindowLongPtrW(list, GWL_STYLE);
    EXPECT_EQ(listStyle & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_TRUE(listStyle & LVS_SINGLESEL);
    EXPECT_TRUE(listStyle & LVS_NOSORTHEADER);
    EXPECT_TRUE(listStyle & WS_TABSTOP);
    EXPECT_FALSE(listStyle & (LVS_SHOWSELALWAYS | LVS_SORTASCENDING | LVS_SORTDESCENDING | LVS_EDITLABELS |
                              LVS_NOCOLUMNHEADER));
    EXPECT_TRUE(::GetWindowLongPtrW(list, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    const auto extended = static_cast<DWORD>(::SendMessageW(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_EQ(extended & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT), DWORD(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT));
    EXPECT_FALSE(extended & (LVS_EX_HEADERDRAGDROP | LVS_EX_CHECKBOXES | LVS_EX_TRACKSELECT | LVS_EX_ONECLICKACTIVATE));
    EXPECT_EQ(::SendMessageW(list, LVM_GETBKCOLOR, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(::SendMessageW(list, LVM_GETTEXTCOLOR, 0, 0), RGB(0, 0, 0));
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    EXPECT_FALSE(::GetWindowLongPtrW(header, GWL_STYLE) & (HDS_DRAGDROP | HDS_BUTTONS));
    ASSERT_EQ(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        wchar_t caption[64] = {};
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        c.pszText = caption;
        c.cchTextMax = 64;
        ASSERT_TRUE(::SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&c)));
        EXPECT_EQ(std::wstring(caption), Wide(layout::kRegionColumns[i].caption));
        EXPECT_EQ(c.cx, Px(layout::kRegionColumns[i].width));
        EXPECT_EQ(c.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
    }
    EXPECT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
    EXPECT_EQ(ui.SelectedRow(List::Region), -1);

    ExpectUiFont(main, list);
}

TEST_F(FrontEndTest, LatencyWindowIsLaidOutAsDesigned) {
    ui.OpenWindow(Window::Main, false);
    ui.OpenWindow(Window::Latency, false);
    HWND window = ui.WindowHandle(Window::Latency);
    ASSERT_TRUE(window);
    EXPECT_EQ(WindowText(window), Wide(layout::kLatencyTitle));
    ExpectClientAreaHolds(window, {layout::kLatencyWidth, layout::kLatencyHeight}, layout::kLatencyClient, {ui.ResultBoxHandle()});
    RECT r{};
    ::GetWindowRect(window, &r);
    EXPECT_EQ(r.left, layout::CentredOrigin(::GetSystemMetrics(SM_CXSCREEN), r.right - r.left));
    EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW) << "its own taskbar button";
    EXPECT_EQ(ui.TimerPeriod(), layout::kProbeTimerPeriodMs);

    HWND box = ui.ResultBoxHandle();
    const RECT place = PlaceInParent(box);
    EXPECT_EQ(place.left, Px(layout::kResultBox.x));
    EXPECT_EQ(place.top, Px(layout::kResultBox.y));
    EXPECT_EQ(place.right - place.left, Px(layout::kResultBox.width));
    EXPECT_EQ(place.bottom - place.top, Px(layout::kResultBox.height));
    const LONG_PTR style = ::GetWindowLongPtrW(box, GWL_STYLE);
    EXPECT_EQ(style & (ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_TABSTOP),
              ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_TABSTOP);
    EXPECT_FALSE(style & (ES_AUTOHSCROLL | WS_HSCROLL | WS_VSCROLL | ES_NOHIDESEL | ES_UPPERCASE |
                          ES_LOWERCASE | ES_PASSWORD | ES_CENTER | ES_RIGHT));
    EXPECT_TRUE(::GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    ExpectUiFont(window, box);
    EXPECT_GT(::SendMessageW(box, EM_GETLIMITTEXT, 0, 0), 0x7FFFFF) << "the limit is lifted";
    // White while read-only.
    HDC dc = ::GetDC(box);
    const LRESULT brush = ::SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                         reinterpret_cast<LPARAM>(box));
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(::GetBkColor(dc), RGB(255, 255, 255));
    EXPECT_EQ(::GetTextColor(dc), RGB(0, 0, 0));
    ::ReleaseDC(box, dc);
}

// --- the list ------------------------------------------------------------------

TEST_F(FrontEndTest, ListCellsReadBackAndMissingCellsReadEmpty) {
    ui.OpenWindow(Window::Main, false);
    const std::string longText(3000, 'x');
    EXPECT_EQ(ui.AppendRow(List::Region, "default"), 0);
    EXPECT_EQ(ui.AppendRow(List::Region, "eastus"), 1);
    ui.SetCellText(List::Region, 1, 1, "美国弗吉尼亚");
    ui.SetCellText(List::Region, 1, 2, longText);
    ui.SetCellText(List::Region, 5, 1, "ignored");
    ui.SetCellText(List::Region, 1, 3, "ignored");
    struct Case {
        int row, column;
        std::string text;
    } cases[] = {
        {0, 0, "default"}, {1, 0, "eastus"}, {1, 1, "美国弗吉尼亚"}, {1, 2, longText}, {0, 1, ""},
        {-1, 0, ""},       {-1, 1, ""},      {2, 0, ""},             {1, 3, ""},      {1, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        EXPECT_EQ(ui.CellText(List::Region, c.row, c.column), c.text);
    }
    EXPECT_EQ(::SendMessageW(ui.RegionListHandle(), LVM_GETITEMCOUNT, 0, 0), 2);
}

TEST_F(FrontEndTest, RightClickSelectsTheRowUnderTheMouseOrNone) {
    ui.OpenWindow(Window::Main, false);
    for (const char* code : {"a", "b", "c"}) ui.AppendRow(List::Region, code);
    HWND list = ui.RegionListHandle();
    auto rightClick = [&](POINT at) {
        ::ClientToScreen(list, &at);
        ::SetCursorPos(at.x, at.y);
        INPUT input[2] = {};
        input[0].type = input[1].type = INPUT_MOUSE;
        input[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
        input[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
        ::SendInput(2, input, sizeof(INPUT));
        ui.WaitWithEvents(300);
    };
    RECT row2{LVIR_BOUNDS, 0, 0, 0};
    ::SendMessageW(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row2));
    rightClick({row2.left + 5, (row2.top + row2.bottom) / 2});
    EXPECT_EQ(ui.SelectedRow(List::Region), 2);
    RECT client{};
    ::GetClientRect(list, &client);
    rightClick({client.right / 2, client.bottom - 5});  // below the last row
    EXPECT_EQ(ui.SelectedRow(List::Region), -1);
    EXPECT_EQ(sink.events.back(), "rightclick -1");
    EXPECT_EQ(sink.Count("rightclick 2"), 1);
}

TEST_F(FrontEndTest, ACloseRequestDuringTheRightClicksPopUpWaitsUntilItsHandlerHasReturned) {
    ui.OpenWindow(Window::Main, false);
    for (const char* code : {"a", "b"}) ui.AppendRow(List::Region, code);
    HWND main = ui.WindowHandle(Window::Main);
    bool openAfterPopUp = false;
    sink.onRightClick = [&] {
        Helper helper([&] {
            HWND menu = nullptr;
            WaitUntil([&] { return (menu = VisibleWindowOfClass(L"#32768")) != nullptr; });
            if (!menu) return;
            ::PostMessageW(main, WM_CLOSE, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        });
        ui.PopUpMenu(Window::Main, Menu::Region);
        // The program's handler goes on with its window.
        openAfterPopUp = ui.IsOpen(Window::Main) && ui.RegionListHandle() != nullptr;
    };
    HWND list = ui.RegionListHandle();
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    ::SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    POINT at{row.left + 5, (row.top + row.bottom) / 2};
    ::ClientToScreen(list, &at);
    ::SetCursorPos(at.x, at.y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    ::SendInput(2, input, sizeof(INPUT));
    for (int i = 0; i < 60 && ui.IsOpen(Window::Main); ++i) ui.WaitWithEvents(50);
    EXPECT_EQ(sink.Count("rightclick handled"), 1);
    EXPECT_TRUE(openAfterPopUp);
    EXPECT_FALSE(ui.IsOpen(Window::Main)) << "closed once the handler had returned";
}

// Mouse input at a point of the screen, as the user gives it.
void MouseAt(POINT at, DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = ::MulDiv(at.x, 65535, ::GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = ::MulDiv(at.y, 65535, ::GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &input, sizeof input);
}

void Keys(std::initializer_list<std::pair<WORD, bool>> strokes) {
    for (const auto& [key, down] : strokes) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        ::SendInput(1, &input, sizeof input);
    }
}

TEST_F(FrontEndTest, TheHostColumnStaysAtZeroWidthWhateverTheUserDoesToTheHeader) {
    ui.OpenWindow(Window::Main, false);
    for (const char* code : {"default", "eastus"}) {
        const int row = ui.AppendRow(List::Region, code);
        ui.SetCellText(List::Region, row, 1, "一个很长很长很长很长很长很长的地理位置名称");
        ui.SetCellText(List::Region, row, 2, "qos.a-rather-long-beacon-host-name.example.net");
    }
    HWND list = ui.RegionListHandle();
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    auto widths = [&] {
        std::vector<int> w;
        for (int i = 0; i < 3; ++i) w.push_back(static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0)));
        return w;
    };
    auto headerWidth = [&](int item) {
        RECT r{};
        ::SendMessageW(header, HDM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&r));
        return static_cast<int>(r.right - r.left);
    };
    const std::vector<int> before = widths();
    ASSERT_EQ(before[2], 0);
    // The divider at the right end of column 1 is also both ends of the
    // host-name column.
    RECT item1{};
    ::SendMessageW(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item1));
    POINT divider{item1.right, (item1.top + item1.bottom) / 2};
    ::ClientToScreen(header, &divider);
    ::SetFocus(list);
    ui.WaitWithEvents(100);

    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"double-click on the divider",
         [&] {
             MouseAt(divider, 0);
             ui.WaitWithEvents(50);
             for (int i = 0; i < 2; ++i) {
                 MouseAt(divider, MOUSEEVENTF_LEFTDOWN);
                 MouseAt(divider, MOUSEEVENTF_LEFTUP);
             }
         }},
        {"drag of the divider",
         [&] {
             MouseAt(divider, 0);
             ui.WaitWithEvents(50);
             MouseAt(divider, MOUSEEVENTF_LEFTDOWN);
             ui.WaitWithEvents(50);
             for (int step = 1; step <= 8; ++step) {
                 MouseAt({divider.x + 8 * step, divider.y}, 0);
                 ui.WaitWithEvents(20);
             }
             MouseAt({divider.x + 64, divider.y}, MOUSEEVENTF_LEFTUP);
         }},
        {"Ctrl+NumPad+ in the list",
         [&] {
             ::SetFocus(list);
             Keys({{VK_CONTROL, true}, {VK_ADD, true}, {VK_ADD, false}, {VK_CONTROL, false}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        ui.WaitWithEvents(300);
        EXPECT_EQ(widths(), before);
        EXPECT_EQ(headerWidth(2), 0);
        EXPECT_EQ(ui.CellText(List::Region, 0, 2), "qos.a-rather-long-beacon-host-name.example.net");
    }
}

TEST_F(FrontEndTest, ComparisonWindowIsLaidOutAsDesignedAndItsListDrawsCrispBars) {
    ui.OpenWindow(Window::Main, false);
    ui.OpenWindow(Window::Comparison, false);
    HWND window = ui.WindowHandle(Window::Comparison);
    ASSERT_TRUE(window);
    EXPECT_EQ(WindowText(window), Wide(layout::kComparisonTitle));
    ExpectClientAreaHolds(window, {layout::kComparisonWidth, layout::kComparisonHeight}, layout::kComparisonClient,
                          {ui.ComparisonListHandle(), ui.StatusLineHandle()});
    RECT r{};
    ::GetWindowRect(window, &r);
    EXPECT_EQ(r.left, layout::CentredOrigin(::GetSystemMetrics(SM_CXSCREEN), r.right - r.left));
    EXPECT_EQ(r.top, layout::CentredOrigin(::GetSystemMetrics(SM_CYSCREEN), r.bottom - r.top));
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);
    EXPECT_EQ(ui.RoundTimerPeriod(), layout::kRoundTimerPeriodMs);

    HWND list = ui.ComparisonListHandle();
    RECT place = PlaceInParent(list);
    EXPECT_EQ(place.left, Px(layout::kComparisonList.x));
    EXPECT_EQ(place.top, Px(layout::kComparisonList.y));
    EXPECT_EQ(place.right - place.left, Px(layout::kComparisonList.width));
    EXPECT_EQ(place.bottom - place.top, Px(layout::kComparisonList.height));
    EXPECT_TRUE(::GetWindowLongPtrW(list, GWL_STYLE) & LVS_SHOWSELALWAYS);
    HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    EXPECT_FALSE(::GetWindowLongPtrW(header, GWL_STYLE) & HDS_DRAGDROP);
    ASSERT_EQ(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        wchar_t caption[64] = {};
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.pszText = caption;
        c.cchTextMax = 64;
        ASSERT_TRUE(::SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&c)));
        EXPECT_EQ(std::wstring(caption), Wide(layout::kComparisonColumns[i].caption));
        EXPECT_EQ(c.cx, Px(layout::kComparisonColumns[i].width));
    }
    place = PlaceInParent(ui.StatusLineHandle());
    EXPECT_EQ(place.left, Px(layout::kStatusLine.x));
    EXPECT_EQ(place.top, Px(layout::kStatusLine.y));
    EXPECT_EQ(place.right - place.left, Px(layout::kStatusLine.width));

    // Thirteen rows fit without scrolling.
    for (int i = 0; i < 13; ++i) ui.AppendRow(List::Comparison, "southafricanorth");
    RECT last{LVIR_BOUNDS};
    ASSERT_TRUE(::SendMessageW(list, LVM_GETITEMRECT, 12, reinterpret_cast<LPARAM>(&last)));
    RECT client{};
    ::GetClientRect(list, &client);
    EXPECT_LE(last.bottom, client.bottom) << "the last row is in view";

    // The bars: full length, half length, none; whole pixels in their colour.
    ui.SetRowBar(List::Comparison, 0, 1000, BarColour::Good);
    ui.SetRowBar(List::Comparison, 1, 500, BarColour::Fair);
    ui.SetRowBar(List::Comparison, 2, 250, BarColour::Poor);
    EXPECT_EQ(ui.BarPermille(1), 500);
    EXPECT_EQ(ui.BarPermille(3), -1);
    ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    auto colourRef = [](unsigned rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); };
    const COLORREF green = colourRef(layout::kBarRgb[0]), amber = colourRef(layout::kBarRgb[1]),
                   red = colourRef(layout::kBarRgb[2]);
    HDC dc = ::GetDC(list);
    auto cellOf = [&](int row) {
        RECT cell{};
        cell.top = layout::kBarColumn;
        cell.left = LVIR_BOUNDS;
        ::SendMessageW(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
        return cell;
    };
    const int inset = Px(layout::kBarInset);
    for (int row : {0, 1, 2, 3}) {
        SCOPED_TRACE(row);
        const RECT cell = cellOf(row);
        const int y = (cell.top + cell.bottom) / 2;
        const int innerLeft = cell.left + inset, innerRight = cell.right - 1 - inset;
        const int width = innerRight - innerLeft;
        EXPECT_EQ(::GetPixel(dc, innerLeft - 1, y), RGB(255, 255, 255)) << "the inset stays white";
        switch (row) {
        case 0:
            EXPECT_EQ(::GetPixel(dc, innerLeft, y), green) << "no blended edge";
            EXPECT_EQ(::GetPixel(dc, innerRight - 1, y), green);
            break;
        case 1:
            EXPECT_EQ(::GetPixel(dc, innerLeft, y), amber);
            EXPECT_EQ(::GetPixel(dc, innerLeft + width / 2 - 1, y), amber);
            EXPECT_EQ(::GetPixel(dc, innerLeft + width / 2 + 1, y), RGB(255, 255, 255));
            break;
        case 2:
            EXPECT_EQ(::GetPixel(dc, innerLeft + width / 4 - 1, y), red);
            EXPECT_EQ(::GetPixel(dc, innerLeft + width / 4 + 1, y), RGB(255, 255, 255));
            break;
        default:
            EXPECT_EQ(::GetPixel(dc, innerLeft, y), RGB(255, 255, 255)) << "no bar";
        }
    }
    ::ReleaseDC(list, dc);
}

TEST_F(FrontEndTest, ComparisonListCellsSelectionStatusAndClipboard) {
    ui.OpenWindow(Window::Main, false);
    ui.OpenWindow(Window::Comparison, false);
    EXPECT_TRUE(ui.IsOpen(Window::Comparison));
    for (const char* code : {"eastus", "westus", "japanwest"}) ui.AppendRow(List::Comparison, code);
    ui.SetCellText(List::Comparison, 1, 6, "50%");
    ui.SetCellText(List::Comparison, 1, 7, "ignored");  // the bar column has no text of its own
    EXPECT_EQ(ui.CellText(List::Comparison, 1, 0), "westus");
    EXPECT_EQ(ui.CellText(List::Comparison, 1, 6), "50%");
    EXPECT_EQ(ui.CellText(List::Comparison, -1, 0), "");
    EXPECT_EQ(ui.CellText(List::Region, 1, 0), "") << "the lists are apart";
    ui.SelectRow(List::Comparison, 2);
    EXPECT_EQ(ui.SelectedRow(List::Comparison), 2);
    ui.SelectRow(List::Comparison, -1);
    EXPECT_EQ(ui.SelectedRow(List::Comparison), -1);

    ui.SetLabelText(Label::Status, "正在测试: 第 3/10 轮");
    EXPECT_EQ(ui.LabelText(Label::Status), "正在测试: 第 3/10 轮");
    EXPECT_EQ(WindowText(ui.StatusLineHandle()), L"正在测试: 第 3/10 轮");

    ui.SetClipboardText("区域代码\t丢包率\r\neastus\t0%\r\n");
    ASSERT_TRUE(::OpenClipboard(nullptr));
    HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(::GlobalLock(data))), L"区域代码\t丢包率\r\neastus\t0%\r\n");
    ::GlobalUnlock(data);
    ::CloseClipboard();

    // Ctrl+C in the list raises the copy key; C alone does not.
    HWND list = ui.ComparisonListHandle();
    ::SetFocus(list);
    BYTE keys[256] = {};
    ::GetKeyboardState(keys);
    for (const bool control : {false, true}) {
        keys[VK_CONTROL] = control ? 0x80 : 0;
        ::SetKeyboardState(keys);
        ::SendMessageW(list, WM_KEYDOWN, 'C', 0);
    }
    keys[VK_CONTROL] = 0;
    ::SetKeyboardState(keys);
    EXPECT_EQ(sink.Count("copy key"), 1);

    // Escape closes it from the start.
    EXPECT_TRUE(::GetWindowLongPtrW(ui.WindowHandle(Window::Comparison), GWL_STYLE) & WS_SYSMENU);
    MSG escape{list, WM_KEYDOWN, VK_ESCAPE, 0};
    ui.Dispatch(escape);
    EXPECT_FALSE(ui.IsOpen(Window::Comparison));
    EXPECT_EQ(ui.RoundTimerPeriod(), 0);
    EXPECT_EQ(sink.Count("destroyed comparison"), 1);
}

TEST_F(FrontEndTest, ComparisonRoundTimerTicksAndStops) {
    ui.OpenWindow(Window::Main, false);
    ui.OpenWindow(Window::Comparison, false);
    ui.SetTimerPeriod(Timer::Round, 50);
    ui.WaitWithEvents(400);
    const int ticks = sink.Count("round tick");
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(sink.Count("tick"), 0) << "the latency window's timer is another";
    ui.SetTimerPeriod(Timer::Round, 0);
    ui.WaitWithEvents(200);
    EXPECT_EQ(sink.Count("round tick"), ticks);
}

// --- menu, boxes, modal window ---------------------------------------------------

TEST_F(FrontEndTest, PopUpShowsTheNewCaptionAtTheCursorAndRaisesTheChoiceAfterClosing) {
    ui.OpenWindow(Window::Main, false);
    ui.SetMenuItemCaption(MenuItem::Lock, "锁定匹配区域为 : 中国香港");
    wchar_t caption[64] = {};
    ::GetMenuStringW(ui.RegionPopUpHandle(), FrontEnd::CommandOf(MenuItem::Lock), caption, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(caption), L"锁定匹配区域为 : 中国香港");
    EXPECT_EQ(::GetMenuItemCount(ui.RegionPopUpHandle()), 4);
    // The fourth item sits between the latency test and About.
    const MenuItem order[] = {MenuItem::Lock, MenuItem::Test, MenuItem::Compare, MenuItem::About};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(::GetMenuItemID(ui.RegionPopUpHandle(), i), FrontEnd::CommandOf(order[i])) << i;
    }
    ::GetMenuStringW(ui.RegionPopUpHandle(), FrontEnd::CommandOf(MenuItem::Compare), caption, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(caption), L"测试所有区域延迟");
    EXPECT_EQ(::GetMenuItemCount(ui.RegionMenuHandle()), 1);

    bool menuUpAtChoice = true, returnedAtChoice = false, returned = false;
    sink.onChosen = [&](MenuItem) {
        menuUpAtChoice = VisibleWindowOfClass(L"#32768") != nullptr;
        returnedAtChoice = returned;
    };
    ::SetCursorPos(400, 300);
    RECT shownAt{};
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose);
        {
            Helper helper([&] {
                HWND menu = nullptr;
                WaitUntil([&] { return (menu = VisibleWindowOfClass(L"#32768")) != nullptr; });
                if (!menu) return;
                ::GetWindowRect(menu, &shownAt);
                if (choose) {  // the second item: testItem
                    for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) ::PostMessageW(menu, WM_KEYDOWN, key, 0);
                } else {
                    ::PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
                }
            });
            returned = false;
            ui.PopUpMenu(Window::Main, Menu::Region);
            returned = true;
        }
        // The choice is raised from the event queue.
        ui.WaitWithEvents(200);
        EXPECT_EQ(shownAt.left, 400 + Px(layout::kPopUpOffset));
        EXPECT_EQ(shownAt.top, 300 + Px(layout::kPopUpOffset));
    }
    EXPECT_EQ(sink.Count("chosen " + std::to_string(static_cast<int>(MenuItem::Test))), 1);
    EXPECT_EQ(sink.Count("chosen " + std::to_string(static_cast<int>(MenuItem::Lock))), 0);
    EXPECT_FALSE(menuUpAtChoice);
    EXPECT_TRUE(returnedAtChoice) << "the command runs after the pop-up call has returned";
}

TEST_F(FrontEndTest, ACommandChosenFromThePopUpOfARightClickRunsAfterTheListsNotificationReturned) {
    ui.OpenWindow(Window::Main, false);
    for (const char* code : {"a", "b", "c"}) ui.AppendRow(List::Region, code);
    HWND list = ui.RegionListHandle();
    // What the program does on a right-click: pop the menu up.
    sink.onRightClick = [&] {
        Helper helper([&] {
            HWND menu = nullptr;
            WaitUntil([&] { return (menu = VisibleWindowOfClass(L"#32768")) != nullptr; });
            if (!menu) return;
            for (WPARAM key : {VK_DOWN, VK_RETURN}) ::PostMessageW(menu, WM_KEYDOWN, key, 0);  // lockItem
        });
        ui.PopUpMenu(Window::Main, Menu::Region);
    };
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    ::SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row));
    POINT at{row.left + 5, (row.top + row.bottom) / 2};
    ::ClientToScreen(list, &at);
    ::SetCursorPos(at.x, at.y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    ::SendInput(2, input, sizeof(INPUT));
    for (int i = 0; i < 40 && sink.Count("chosen 0") == 0; ++i) ui.WaitWithEvents(50);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"controls main", "created main", "rightclick 1",
                                                     "rightclick handled", "chosen 0"}));
}

// What a box looked like while it was up, seen from another thread.
struct SeenBox {
    HWND box = nullptr;
    HWND owner = nullptr;
    bool foreground = false;  // the foreground window, and the active one of the program's thread
    bool focusInside = false;
    bool anyProgramWindowEnabled = true;
    std::wstring text;
    int buttons = -1, icons = 0;
};

// Watches for count boxes one after another, reads each and dismisses it.
std::vector<SeenBox> WatchBoxes(FrontEnd& ui, DWORD uiThread, int count) {
    std::vector<SeenBox> seen;
    HWND previous = nullptr;
    for (int i = 0; i < count; ++i) {
        SeenBox b;
        if (!WaitUntil([&] {
                b.box = VisibleWindowOfClass(L"#32770");
                return b.box != nullptr && b.box != previous;
            })) {
            break;
        }
        // Settled: shown, activated, focus given.
        WaitUntil([&] { return ::GetForegroundWindow() == b.box; }, 1000);
        b.owner = ::GetWindow(b.box, GW_OWNER);
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        ::GetGUIThreadInfo(uiThread, &thread);
        b.foreground = ::GetForegroundWindow() == b.box && thread.hwndActive == b.box;
        b.focusInside = thread.hwndFocus != nullptr && (thread.hwndFocus == b.box || ::IsChild(b.box, thread.hwndFocus));
        b.anyProgramWindowEnabled = false;
        for (Window w : {Window::Main, Window::Latency}) {
            if (HWND h = ui.WindowHandle(w); h && ::IsWindowEnabled(h)) b.anyProgramWindowEnabled = true;
        }
        b.buttons = static_cast<int>(ChildrenOf(b.box, L"Button").size());
        for (HWND s : ChildrenOf(b.box, L"Static")) {
            const LONG_PTR style = ::GetWindowLongPtrW(s, GWL_STYLE);
            if ((style & SS_TYPEMASK) == SS_ICON) {
                if (::IsWindowVisible(s) && ::SendMessageW(s, STM_GETICON, 0, 0) != 0) ++b.icons;
            } else if (!WindowText(s).empty()) {
                b.text = WindowText(s);
            }
        }
        seen.push_back(b);
        previous = b.box;
        ::PostMessageW(b.box, WM_COMMAND, IDOK, 0);
    }
    return seen;
}

TEST_F(FrontEndTest, MessageBoxIsOwnedByTheActiveWindowModalToItAndComesUpInFrontEveryTime) {
    // Which windows are shown when the boxes come, and which one owns them.
    enum class Shown { None, Main, MainAndLatency };
    for (const Shown shown : {Shown::None, Shown::Main, Shown::MainAndLatency}) {
        SCOPED_TRACE(static_cast<int>(shown));
        if (shown != Shown::None) ui.OpenWindow(Window::Main, false);
        if (shown == Shown::MainAndLatency) ui.OpenWindow(Window::Latency, false);
        const HWND expectedOwner = shown == Shown::None   ? nullptr
                                   : shown == Shown::Main ? ui.WindowHandle(Window::Main)
                                                          : ui.WindowHandle(Window::Latency);
        // A run of boxes, as a lock over several profiles shows them.
        const std::string texts[] = {"GUID为x的用户\r\n\r\n已将匹配区域锁定为: 自动(default)", "更改配置文件失败",
                                     "GUID为y的用户\r\n\r\n已将匹配区域锁定为: 中国香港(eastasia)"};
        std::vector<SeenBox> seen;
        {
            const DWORD uiThread = ::GetCurrentThreadId();
            Helper helper([&] { seen = WatchBoxes(ui, uiThread, 3); });
            for (const std::string& text : texts) ui.MessageBox(text, "成功");
        }
        ASSERT_EQ(seen.size(), 3u);
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].owner, expectedOwner);
            EXPECT_FALSE(seen[i].anyProgramWindowEnabled) << "no program window takes input while the box is up";
            EXPECT_TRUE(seen[i].foreground) << "in front, active";
            EXPECT_TRUE(seen[i].focusInside) << "with the focus";
            EXPECT_EQ(seen[i].buttons, 1);
            EXPECT_EQ(seen[i].icons, 0);
            EXPECT_EQ(seen[i].text, Wide(texts[i]));
        }
        for (Window w : {Window::Main, Window::Latency}) {
            if (ui.IsOpen(w)) {
                EXPECT_TRUE(::IsWindowEnabled(ui.WindowHandle(w)));
            }
        }
        if (expectedOwner) {
            // Dismissed, the box hands the activation back to its owner.
            EXPECT_EQ(::GetActiveWindow(), expectedOwner);
        }
        for (Window w : {Window::Latency, Window::Main})
            if (ui.IsOpen(w)) ::DestroyWindow(ui.WindowHandle(w));
    }
}

TEST_F(FrontEndTest, ACloseRequestWhileABoxOrTheLatencyWindowIsUpWaitsUntilItIsGone) {
    // Which window is asked to close, how (Task Manager's End task sends
    // WM_CLOSE, the taskbar's close the system command), and what is up.
    enum class Up { Box, ModalLatencyWindow };
    struct Case {
        Window target;
        UINT message;
        Up up;
    } cases[] = {
        {Window::Main, WM_CLOSE, Up::Box},
        {Window::Main, WM_SYSCOMMAND, Up::Box},
        {Window::Latency, WM_CLOSE, Up::Box},
        {Window::Main, WM_CLOSE, Up::ModalLatencyWindow},
        {Window::Main, WM_SYSCOMMAND, Up::ModalLatencyWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.target == Window::Main ? "main " : "latency ") << c.message << " "
                                          << static_cast<int>(c.up));
        ui.OpenWindow(Window::Main, false);
        if (c.target == Window::Latency) ui.OpenWindow(Window::Latency, false);
        HWND target = ui.WindowHandle(c.target);
        const WPARAM wParam = c.message == WM_SYSCOMMAND ? SC_CLOSE : 0;
        bool openWhileUp = false, upStillThere = false;
        {
            Helper helper([&] {
                HWND up = nullptr;
                if (c.up == Up::Box) {
                    WaitUntil([&] { return (up = VisibleWindowOfClass(L"#32770")) != nullptr; });
                } else {
                    WaitUntil([&] {
                        up = ui.WindowHandle(Window::Latency);
                        return up && ::IsWindowVisible(up);
                    });
                }
                if (!up) return;
                ::PostMessageW(target, c.message, wParam, 0);
                // Long enough for the request to be taken.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                openWhileUp = ::IsWindow(target) != FALSE;
                upStillThere = ::IsWindow(up) != FALSE;
                if (c.up == Up::Box) ::PostMessageW(up, WM_COMMAND, IDOK, 0);
                else ::PostMessageW(up, WM_CLOSE, 0, 0);
            });
            if (c.up == Up::Box) ui.MessageBox("更改配置文件失败", "错误");
            else ui.OpenWindow(Window::Latency, true);
        }
        EXPECT_TRUE(upStillThere);
        EXPECT_TRUE(openWhileUp) << "not ended while a box or the latency window is up";
        EXPECT_TRUE(ui.IsOpen(c.target)) << "nor under the caller when it returns";
        // Then the request is carried out.
        for (int i = 0; i < 20 && ui.IsOpen(c.target); ++i) ui.WaitWithEvents(50);
        EXPECT_FALSE(ui.IsOpen(c.target));
        for (Window w : {Window::Latency, Window::Main})
            if (ui.IsOpen(w)) ::DestroyWindow(ui.WindowHandle(w));
    }
}

TEST_F(FrontEndTest, ModalLatencyWindowDisablesTheMainWindowUntilItIsClosed) {
    ui.OpenWindow(Window::Main, false);
    HWND main = ui.WindowHandle(Window::Main);
    bool mainEnabled = true, latencyShown = false;
    {
        Helper helper([&] {
            WaitUntil([&] { return ui.IsOpen(Window::Latency) && ::IsWindowVisible(ui.WindowHandle(Window::Latency)); });
            latencyShown = ui.IsOpen(Window::Latency);
            mainEnabled = ::IsWindowEnabled(main);
            ::PostMessageW(ui.WindowHandle(Window::Latency), WM_CLOSE, 0, 0);
        });
        ui.OpenWindow(Window::Latency, true);
    }
    EXPECT_TRUE(latencyShown);
    EXPECT_FALSE(mainEnabled);
    EXPECT_FALSE(ui.IsOpen(Window::Latency)) << "the modal call returns only after the window has closed";
    EXPECT_EQ(sink.events.back(), "destroyed latency");
    EXPECT_TRUE(::IsWindowEnabled(main));
    EXPECT_EQ(ui.TimerPeriod(), 0) << "the timer went with the window";
}

// --- title bar, Escape, timer, wait ----------------------------------------------

TEST_F(FrontEndTest, ControlButtonsOffRemoveTheSystemMenuAndRefuseClosing) {
    ui.OpenWindow(Window::Main, false);
    ui.OpenWindow(Window::Latency, false);
    HWND window = ui.WindowHandle(Window::Latency);
    ui.SetControlButtons(Window::Latency, false);
    EXPECT_FALSE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU);
    EXPECT_EQ(WindowText(window), Wide(layout::kLatencyTitle));
    ::SendMessageW(window, WM_CLOSE, 0, 0);
    ::SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(ui.IsOpen(Window::Latency));
    ui.SetControlButtons(Window::Latency, true);
    EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_STYLE) & WS_SYSMENU);
    ::SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(ui.IsOpen(Window::Latency));
}

TEST_F(FrontEndTest, EscapeClosesAWindowOnlyWhenSwitchedOnWhateverHasTheFocus) {
    ui.OpenWindow(Window::Main, false);
    ui.OpenWindow(Window::Latency, false);
    auto escape = [&](HWND target) {
        ::PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0);
        ui.WaitWithEvents(50);
    };
    escape(ui.ResultBoxHandle());
    escape(ui.WindowHandle(Window::Latency));
    EXPECT_TRUE(ui.IsOpen(Window::Latency)) << "off when the latency window is created";
    ui.SetEscapeCloses(Window::Latency, true);
    escape(ui.ResultBoxHandle());
    EXPECT_FALSE(ui.IsOpen(Window::Latency));
    EXPECT_TRUE(ui.IsOpen(Window::Main));
    escape(ui.RegionListHandle());
    EXPECT_FALSE(ui.IsOpen(Window::Main)) << "on for the main window from the start";
}

TEST_F(FrontEndTest, TimerTicksPerPeriodStopsAtZeroAndKeepsItsPhaseForTheSameValue) {
    ui.OpenWindow(Window::Main, false);
    ui.OpenWindow(Window::Latency, false);
    ui.SetTimerPeriod(Timer::Probe, 0);
    ui.WaitWithEvents(1300);
    EXPECT_EQ(sink.Count("tick"), 0);

    // Stopped from inside a tick: no further tick.
    ui.SetTimerPeriod(Timer::Probe, 100);
    sink.onTick = [&] {
        if (sink.Count("tick") == 3) ui.SetTimerPeriod(Timer::Probe, 0);
    };
    ui.WaitWithEvents(900);
    EXPECT_EQ(sink.Count("tick"), 3);
    sink.onTick = nullptr;

    // The same value again keeps the phase: the tick due at 400 ms comes.
    sink.events.clear();
    ui.SetTimerPeriod(Timer::Probe, 400);
    ui.WaitWithEvents(250);
    ui.SetTimerPeriod(Timer::Probe, 400);
    ui.WaitWithEvents(300);
    EXPECT_EQ(sink.Count("tick"), 1);
}

TEST_F(FrontEndTest, WaitDispatchesEventsUntilMoreThanTheTimeHasPassedWithoutSpinning) {
    ui.OpenWindow(Window::Main, false);
    ui.OpenWindow(Window::Latency, false);
    ui.SetTimerPeriod(Timer::Probe, 100);
    FILETIME created, ended, kernelBefore, userBefore, kernelAfter, userAfter;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernelBefore, &userBefore);
    const ULONGLONG start = ::GetTickCount64();
    ui.WaitWithEvents(600);
    const ULONGLONG passed = ::GetTickCount64() - start;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernelAfter, &userAfter);
    EXPECT_GE(passed, 600u);
    EXPECT_GE(sink.Count("tick"), 3) << "ticks are dispatched during the wait";
    auto ms = [](const FILETIME& t) {
        return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 10000;
    };
    EXPECT_LT(ms(userAfter) - ms(userBefore) + ms(kernelAfter) - ms(kernelBefore), 300u) << "it must not spin";

    for (int ms : {0, -5}) {
        const ULONGLONG before = ::GetTickCount64();
        ui.WaitWithEvents(ms);
        EXPECT_LT(::GetTickCount64() - before, 50u);
    }
}

TEST_F(FrontEndTest, PostedTasksRunOnTheWindowThreadInOrderInsideAWaitNeverInsidePost) {
    std::vector<int> order;
    std::vector<DWORD> threads;
    ui.Post([&] {
        order.push_back(0);
        threads.push_back(::GetCurrentThreadId());
    });
    EXPECT_TRUE(order.empty()) << "never inside Post";
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i) {
            ui.Post([&, i] {
                order.push_back(i);
                threads.push_back(::GetCurrentThreadId());
            });
        }
    });
    worker.join();
    ui.WaitWithEvents(100);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    for (DWORD t : threads) EXPECT_EQ(t, ::GetCurrentThreadId());

    // A task still queued when the front end goes is freed unrun.
    auto witness = std::make_shared<int>(0);
    {
        FrontEnd other(::GetModuleHandleW(nullptr));
        other.Post([witness] { ++*witness; });
    }
    ui.WaitWithEvents(50);
    EXPECT_EQ(*witness, 0);
    EXPECT_EQ(witness.use_count(), 1);
}

TEST_F(FrontEndTest, AppendedTextEndsUpWholeAtTheEndAndInView) {
    ui.OpenWindow(Window::Main, false);
    ui.OpenWindow(Window::Latency, false);
    HWND box = ui.ResultBoxHandle();
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string line = "本机到 中国香港 的UDP延迟: " + std::to_string(i) + "\r\n";
        ui.AppendText(TextBox::Result, line);
        expected += line;
    }
    EXPECT_EQ(ui.TextBoxContent(TextBox::Result), expected);
    DWORD start = 0, end = 0;
    ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, static_cast<DWORD>(::GetWindowTextLengthW(box)));
    EXPECT_EQ(end, start);
    EXPECT_GT(::SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), 20) << "the end is scrolled into view";

    // Far beyond an edit control's default limit of 30,000 characters.
    std::string bulk;
    while (bulk.size() < 100000) bulk += "本机到 新加坡 的UDP延迟: 123\r\n";
    ui.AppendText(TextBox::Result, bulk);
    EXPECT_EQ(ui.TextBoxContent(TextBox::Result), expected + bulk);
}

// --- the UDP endpoint on WSAAsyncSelect --------------------------------------------

struct EndpointTest : FrontEndTest {
    std::unique_ptr<SocketApi> api = MakeSocketApi();
    std::unique_ptr<ToolkitSocketWatch> watch;  // the program's bridge to the front end
    std::vector<std::size_t> arrivals;
    SOCKET peer = INVALID_SOCKET;
    void SetUp() override {
        FrontEndTest::SetUp();
        watch = std::make_unique<ToolkitSocketWatch>(ui);
        WSADATA data;
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
        peer = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        DWORD timeout = 2000;
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    }
    void TearDown() override {
        ::closesocket(peer);
        ::WSACleanup();
        FrontEndTest::TearDown();
    }
    std::uint16_t PeerPort() const {
        sockaddr_in a{};
        int len = sizeof a;
        ::getsockname(peer, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    void SendFromPeer(std::uint16_t port, const std::string& bytes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ASSERT_EQ(::sendto(peer, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to),
                           sizeof to),
                  static_cast<int>(bytes.size()));
    }
    void WaitForArrivals(std::size_t n) {
        for (int i = 0; i < 40 && arrivals.size() < n; ++i) ui.WaitWithEvents(50);
    }
};

TEST_F(EndpointTest, RaisesOneArrivalPerDatagramOnTheWindowThreadAndNoneForEmptyOnes) {
    UdpEndpoint ep(*api, *watch, [&](const std::uint8_t*, std::size_t n, const Datagram&) { arrivals.push_back(n); });
    ASSERT_TRUE(ep.IsOpen());
    EXPECT_EQ(ui.WatchedSockets(), 1u);
    SendFromPeer(19730, "x");
    SendFromPeer(19730, "");
    SendFromPeer(19730, std::string(65507, 'y'));
    SendFromPeer(19730, "zz");
    WaitForArrivals(3);
    ui.WaitWithEvents(200);
    EXPECT_EQ(arrivals, (std::vector<std::size_t>{1, 65507, 2}));

    // Probes leave from the bound port, and answers come back to it.
    ep.SetPort(3075);
    EXPECT_EQ(ui.WatchedSockets(), 1u);
    ASSERT_TRUE(ep.Send("127.0.0.1", PeerPort(), {0xFF, 0xFF, 1, 2}));
    char buffer[64];
    sockaddr_in from{};
    int len = sizeof from;
    ASSERT_EQ(::recvfrom(peer, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len), 4);
    EXPECT_EQ(ntohs(from.sin_port), 3075);
    ASSERT_TRUE(ep.Send("localhost", PeerPort(), {7}));
    ASSERT_EQ(::recvfrom(peer, buffer, sizeof buffer, 0, nullptr, nullptr), 1);
    arrivals.clear();
    SendFromPeer(3075, std::string("\0\0\x01\x02", 4));
    WaitForArrivals(1);
    EXPECT_EQ(arrivals, (std::vector<std::size_t>{4}));
}

TEST_F(EndpointTest, NoCallbackRunsAfterTheWatchIsDroppedEvenFromInsideIt) {
    auto ep = std::make_unique<UdpEndpoint>(*api, *watch, [&](const std::uint8_t*, std::size_t n, const Datagram&) {
        arrivals.push_back(n);
    });
    // A watch that drops itself at its first call, with a second datagram
    // already waiting.
    const SocketHandle s = api->OpenBound(19740);
    ASSERT_NE(s, kNoSocket);
    int calls = 0;
    ui.WatchSocket(s, [&] {
        ++calls;
        ui.UnwatchSocket(s);
    });
    SendFromPeer(19740, "a");
    SendFromPeer(19740, "b");
    for (int i = 0; i < 10 && calls == 0; ++i) ui.WaitWithEvents(50);
    ui.WaitWithEvents(200);
    EXPECT_EQ(calls, 1);
    api->Close(s);

    // The endpoint's own watch goes with it.
    EXPECT_EQ(ui.WatchedSockets(), 1u);
    ep.reset();
    EXPECT_EQ(ui.WatchedSockets(), 0u);
    SendFromPeer(19730, "late");
    ui.WaitWithEvents(200);
    EXPECT_TRUE(arrivals.empty());
}

// --- Kestrova.exe --------------------------------------------------------------------

HWND TopWindowOf(DWORD pid, const std::wstring& title) {
    return FindTopWindow([&](HWND h) { return ProcessOf(h) == pid && WindowText(h) == title; });
}

TEST(Program, WhileTheGameRunsOnlyTheRefusalIsShownAndTheProgramEndsWithZero) {
    NamedProcess game(L"RainbowSix.exe");
    ASSERT_TRUE(game.running());
    ChildProcess program(testing::ProgramFolder() / L"Kestrova.exe");
    ASSERT_TRUE(program.running());
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        box = TopWindowOf(program.id(), L"错误");
        return box && ::IsWindowVisible(box);
    }, 15000));
    std::wstring text;
    for (HWND s : ChildrenOf(box, L"Static"))
        if (!WindowText(s).empty()) text = WindowText(s);
    EXPECT_EQ(text, L"请关闭游戏后再运行!");
    HWND main = TopWindowOf(program.id(), Wide(layout::kMainTitle));
    EXPECT_TRUE(main == nullptr || !::IsWindowVisible(main)) << "the main window is never shown";
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    DWORD code = 99;
    ASSERT_TRUE(program.Wait(10000, &code));
    EXPECT_EQ(code, 0u);
}

TEST(Program, StartsWithFourteenRegionsAndEndsWithZeroByEscapeOrTheCloseBox) {
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape);
        ChildProcess program(testing::ProgramFolder() / L"Kestrova.exe");
        HWND main = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            main = TopWindowOf(program.id(), Wide(layout::kMainTitle));
            return main && ::IsWindowVisible(main);
        }, 15000));
        std::vector<HWND> lists = ChildrenOf(main, WC_LISTVIEWW);
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_EQ(::SendMessageW(lists[0], LVM_GETITEMCOUNT, 0, 0), 14);
        EXPECT_EQ(::SendMessageW(lists[0], LVM_GETSELECTEDCOUNT, 0, 0), 0);
        if (byEscape) ::PostMessageW(lists[0], WM_KEYDOWN, VK_ESCAPE, 0);
        else ::PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        DWORD code = 99;
        ASSERT_TRUE(program.Wait(10000, &code));
        EXPECT_EQ(code, 0u);
    }
}

}  // namespace
}  // namespace kestrova
