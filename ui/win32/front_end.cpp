#include "ui/win32/front_end.h"

#include <winsock2.h>

#include <cstring>

#include "win32/wide_text.h"
#include "ui/layout.h"
#include "ui/win32/comparison_window.h"
#include "ui/win32/latency_window.h"
#include "ui/win32/main_window.h"

namespace kestrova::win32 {

namespace {

constexpr int kIconResource = 1;
constexpr UINT kSocketMessage = WM_APP + 1;
constexpr UINT kTaskMessage = WM_APP + 2;  // lParam: a std::function<void()> on the heap

// Functions that older systems lack, looked up once.
template <typename F>
F UserFunction(const char* name) {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();
using SystemParametersInfoForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// Chinese in the glyph shapes of Simplified Chinese; the message font of a
// Windows in another language may draw it with Japanese shapes.
constexpr const wchar_t* kChineseUiFace = L"Microsoft YaHei UI";

int CALLBACK NoteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

UINT SystemDpi() {
    static const auto forSystem = UserFunction<GetDpiForSystemFn>("GetDpiForSystem");
    if (forSystem) return forSystem();
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The monotonic clock in milliseconds, with the fraction kept.
double NowMs() {
    LARGE_INTEGER frequency{}, now{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int Scale(int length, UINT dpi) { return ::MulDiv(length, static_cast<int>(dpi), 96); }

UINT WindowDpi(HWND hwnd) {
    static const auto forWindow = UserFunction<GetDpiForWindowFn>("GetDpiForWindow");
    if (forWindow && hwnd) {
        const UINT dpi = forWindow(hwnd);
        if (dpi > 0) return dpi;
    }
    return SystemDpi();
}

bool FontInstalled(const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    HDC screen = ::GetDC(nullptr);
    if (!screen) return false;
    ::EnumFontFamiliesExW(screen, &wanted, &NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, screen);
    return found;
}

HFONT UiFont(UINT dpi) {
    static const auto forDpi = UserFunction<SystemParametersInfoForDpiFn>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        }
        // The metrics come at the system's DPI.
        metrics.lfMessageFont.lfHeight =
            ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    }
    LOGFONTW font = metrics.lfMessageFont;
    static const bool chineseFace = FontInstalled(kChineseUiFace);
    if (chineseFace) {
        ::lstrcpynW(font.lfFaceName, kChineseUiFace, LF_FACESIZE);
        font.lfCharSet = DEFAULT_CHARSET;
    }
    return ::CreateFontIndirectW(&font);
}

SIZE OuterSizeFor(SIZE client96, UINT dpi, DWORD style, DWORD exStyle) {
    static const auto forDpi = UserFunction<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    RECT r{0, 0, Scale(client96.cx, dpi), Scale(client96.cy, dpi)};
    if (!forDpi || !forDpi(&r, style, FALSE, exStyle, dpi)) {
        // The frame at the system's DPI, the best there is without it.
        ::AdjustWindowRectEx(&r, style, FALSE, exStyle);
    }
    return {r.right - r.left, r.bottom - r.top};
}

// --- TopWindow ---------------------------------------------------------------

bool TopWindow::RegisterClassOnce() {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (::GetClassInfoExW(frontEnd_.Instance(), ClassName(), &existing)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TopWindow::Procedure;
    wc.hInstance = frontEnd_.Instance();
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = ClassName();
    wc.hIcon = static_cast<HICON>(::LoadImageW(frontEnd_.Instance(), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                               0, 0, LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm = static_cast<HICON>(::LoadImageW(frontEnd_.Instance(), MAKEINTRESOURCEW(kIconResource),
                                                 IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    return ::RegisterClassExW(&wc) != 0;
}

bool TopWindow::Create(HWND owner) {
    if (hwnd_ || !RegisterClassOnce()) return false;
    controlButtons_ = true;
    escapeCloses_ = InitialEscapeCloses();
    modalOver_ = nullptr;
    closeHeld_ = false;
    // Fixed frame: a caption with the system menu and close box, no sizing
    // border, no minimize or maximize button.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // An owned window needs WS_EX_APPWINDOW for its own taskbar button.
    const DWORD exStyle = owner ? WS_EX_APPWINDOW : 0;
    const std::wstring title = Wide(Title());
    // The size follows once the window knows its DPI.
    const SIZE size = OuterSizeFor(ClientSize(), 96, style, exStyle);
    hwnd_ = ::CreateWindowExW(exStyle, ClassName(), title.c_str(), style, 0, 0, size.cx, size.cy, owner, nullptr,
                              frontEnd_.Instance(), this);
    if (!hwnd_) return false;
    dpi_ = WindowDpi(hwnd_);
    font_ = UiFont(dpi_);
    CreateControls();
    ApplyDpi(dpi_, nullptr);
    return true;
}

void TopWindow::ApplyDpi(UINT dpi, const RECT* suggested) {
    dpi_ = dpi;
    HFONT old = font_;
    font_ = UiFont(dpi);
    // The client area is the layout's; the frame around it is the system's
    // at this DPI.
    const SIZE size = OuterSizeFor(ClientSize(), dpi, static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                                   static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
    if (suggested) {
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        ::SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
    LayOutControls();
    if (old && old != font_) ::DeleteObject(old);
}

void TopWindow::CentreAndShow() {
    if (!hwnd_) return;
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    const int x = layout::CentredOrigin(::GetSystemMetrics(SM_CXSCREEN), width);
    const int y = layout::CentredOrigin(::GetSystemMetrics(SM_CYSCREEN), height);
    ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd_);
    ::SetForegroundWindow(hwnd_);
    if (HWND focus = FocusControl()) ::SetFocus(focus);
}

void TopWindow::Close() {
    if (!hwnd_) return;
    // Input goes back to the other window first, so it is the one that
    // becomes active when this one is gone.
    if (modalOver_) ::EnableWindow(modalOver_, TRUE);
    ::DestroyWindow(hwnd_);
}

void TopWindow::RequestClose() {
    if (!hwnd_ || !controlButtons_) return;
    if (frontEnd_.CloseMustWait(which_)) {
        closeHeld_ = true;
        return;
    }
    closeHeld_ = false;
    Close();
}

void TopWindow::RetryClose() {
    if (!closeHeld_ || !hwnd_) return;
    closeHeld_ = false;
    // From the event queue, once the caller has returned.
    ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void TopWindow::SetControlButtons(bool on) {
    controlButtons_ = on;
    if (!hwnd_) return;
    LONG_PTR style = ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
    const LONG_PTR wanted = on ? (style | WS_SYSMENU) : (style & ~static_cast<LONG_PTR>(WS_SYSMENU));
    if (wanted == style) return;
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE, wanted);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK TopWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TopWindow* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<TopWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<TopWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT TopWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (HandleMessage(message, wParam, lParam, &result)) return result;
    switch (message) {
    case WM_CLOSE:
        RequestClose();
        return 0;
    case WM_SYSCOMMAND:
        // The close box, the system menu and the taskbar's close: taken here
        // also while the window is disabled under a box, and held back the
        // same way.
        if ((wParam & 0xFFF0) != SC_CLOSE) break;
        RequestClose();
        return 0;
    case WM_COMMAND:
        // A choice from the pop-up, posted once the menu and the list's
        // notification that opened it have returned.
        if (lParam != 0 || HIWORD(wParam) != 0) break;
        frontEnd_.MenuCommand(which_, LOWORD(wParam));
        return 0;
    case WM_SETFOCUS:
        if (HWND focus = FocusControl()) ::SetFocus(focus);
        return 0;
    case WM_GETDPISCALEDSIZE: {
        // The size the window will have at the new DPI, so the system's
        // suggested rectangle matches it.
        *reinterpret_cast<SIZE*>(lParam) =
            OuterSizeFor(ClientSize(), static_cast<UINT>(wParam), static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                         static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
        return TRUE;
    }
    case WM_DPICHANGED:
        ApplyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_NCDESTROY: {
        HWND gone = hwnd_;
        ::SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
        if (modalOver_) ::EnableWindow(modalOver_, TRUE);
        modalOver_ = nullptr;
        closeHeld_ = false;
        hwnd_ = nullptr;
        OnDestroyed();
        if (font_) ::DeleteObject(font_);
        font_ = nullptr;
        frontEnd_.WindowDestroyed(which_);
        return ::DefWindowProcW(gone, message, wParam, lParam);
    }
    default:
        break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

// --- FrontEnd ---------------------------------------------------------------

// One socket's watch: a message-only window of its own that Winsock posts to.
struct FrontEnd::Watch {
    FrontEnd* frontEnd = nullptr;
    OsSocket socket = kNoOsSocket;
    HWND hwnd = nullptr;
    std::function<void()> onReadable;
    bool active = true;
    ~Watch() {
        if (hwnd) ::DestroyWindow(hwnd);
    }
};

FrontEnd::FrontEnd(HINSTANCE instance) : instance_(instance) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);

    main_ = std::make_unique<MainWindow>(*this);
    latency_ = std::make_unique<LatencyWindow>(*this);
    comparison_ = std::make_unique<ComparisonWindow>(*this);

    // regionMenu: a top-level menu that no window shows as its menu bar;
    // its items pop up from here.
    menuBar_ = ::CreateMenu();
    popUp_ = ::CreatePopupMenu();
    ::AppendMenuW(popUp_, MF_STRING, CommandOf(MenuItem::Lock), Wide(layout::kLockItemCaption).c_str());
    ::AppendMenuW(popUp_, MF_STRING, CommandOf(MenuItem::Test), Wide(layout::kTestItemCaption).c_str());
    ::AppendMenuW(popUp_, MF_STRING, CommandOf(MenuItem::Compare), Wide(layout::kCompareItemCaption).c_str());
    ::AppendMenuW(popUp_, MF_STRING, CommandOf(MenuItem::About), Wide(layout::kAboutItemCaption).c_str());
    ::AppendMenuW(menuBar_, MF_POPUP, reinterpret_cast<UINT_PTR>(popUp_),
                  Wide(layout::kRegionMenuCaption).c_str());
    // comparisonMenu: the pop-up of comparisonList.
    comparisonPopUp_ = ::CreatePopupMenu();
    ::AppendMenuW(comparisonPopUp_, MF_STRING, CommandOf(MenuItem::LockRow),
                  Wide(layout::kLockRowItemCaption).c_str());
    ::AppendMenuW(comparisonPopUp_, MF_STRING, CommandOf(MenuItem::CopyAll),
                  Wide(layout::kCopyAllItemCaption).c_str());

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &FrontEnd::SocketProcedure;
    wc.hInstance = instance_;
    wc.lpszClassName = L"KestrovaSocketWatch";
    socketClass_ = ::RegisterClassExW(&wc);

    WNDCLASSEXW tasks{};
    tasks.cbSize = sizeof tasks;
    tasks.lpfnWndProc = &FrontEnd::TaskProcedure;
    tasks.hInstance = instance_;
    tasks.lpszClassName = L"KestrovaTasks";
    taskClass_ = ::RegisterClassExW(&tasks);
    taskWindow_ = ::CreateWindowExW(0, L"KestrovaTasks", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance_,
                                    nullptr);
}

FrontEnd::~FrontEnd() {
    HWND tasks = nullptr;
    {
        std::lock_guard<std::mutex> hold(taskLock_);
        std::swap(tasks, taskWindow_);
    }
    if (tasks) {
        // Tasks that never ran are freed unrun.
        MSG msg;
        while (::PeekMessageW(&msg, tasks, kTaskMessage, kTaskMessage, PM_REMOVE)) {
            delete reinterpret_cast<std::function<void()>*>(msg.lParam);
        }
        ::DestroyWindow(tasks);
    }
    if (taskClass_) ::UnregisterClassW(L"KestrovaTasks", instance_);
    for (auto& [s, watch] : watches_) ::WSAAsyncSelect(static_cast<SOCKET>(s), watch->hwnd, 0, 0);
    watches_.clear();
    retired_.clear();
    if (comparison_->IsOpen()) ::DestroyWindow(comparison_->Handle());
    if (latency_->IsOpen()) ::DestroyWindow(latency_->Handle());
    if (main_->IsOpen()) ::DestroyWindow(main_->Handle());
    if (menuBar_) ::DestroyMenu(menuBar_);  // the pop-up goes with it
    if (comparisonPopUp_) ::DestroyMenu(comparisonPopUp_);
    if (socketClass_) ::UnregisterClassW(L"KestrovaSocketWatch", instance_);
}

UINT FrontEnd::CommandOf(MenuItem item) {
    switch (item) {
    case MenuItem::Lock: return 101;
    case MenuItem::Test: return 102;
    case MenuItem::About: return 103;
    case MenuItem::Compare: return 104;
    case MenuItem::LockRow: return 105;
    case MenuItem::CopyAll: return 106;
    }
    return 0;
}

TopWindow& FrontEnd::Of(Window w) {
    if (w == Window::Main) return *main_;
    if (w == Window::Comparison) return *comparison_;
    return *latency_;
}
const TopWindow& FrontEnd::Of(Window w) const {
    if (w == Window::Main) return *main_;
    if (w == Window::Comparison) return *comparison_;
    return *latency_;
}

HWND FrontEnd::WindowHandle(Window w) const { return Of(w).Handle(); }
HWND FrontEnd::RegionListHandle() const { return main_->List(); }
HWND FrontEnd::ResultBoxHandle() const { return latency_->ResultBox(); }
int FrontEnd::TimerPeriod() const { return latency_->TimerPeriod(); }
HWND FrontEnd::ComparisonListHandle() const { return comparison_->List(); }
HWND FrontEnd::StatusLineHandle() const { return comparison_->StatusLine(); }
int FrontEnd::RoundTimerPeriod() const { return comparison_->TimerPeriod(); }
int FrontEnd::BarPermille(int row) const { return comparison_->BarPermille(row); }
bool FrontEnd::IsOpen(Window w) const { return Of(w).IsOpen(); }

int FrontEnd::SelectedRow(List l) {
    return l == List::Region ? main_->SelectedRow() : comparison_->SelectedRow();
}
std::string FrontEnd::CellText(List l, int row, int column) {
    return l == List::Region ? main_->CellText(row, column) : comparison_->CellText(row, column);
}
int FrontEnd::AppendRow(List l, const std::string& column0) {
    return l == List::Region ? main_->AppendRow(column0) : comparison_->AppendRow(column0);
}
void FrontEnd::SetCellText(List l, int row, int column, const std::string& text) {
    if (l == List::Region) main_->SetCellText(row, column, text);
    else comparison_->SetCellText(row, column, text);
}
void FrontEnd::SelectRow(List l, int row) {
    if (l == List::Comparison) comparison_->SelectRow(row);
}
void FrontEnd::SetRowBar(List l, int row, int permille, BarColour colour) {
    if (l == List::Comparison) comparison_->SetRowBar(row, permille, colour);
}
void FrontEnd::SetLabelText(Label, const std::string& text) { comparison_->SetStatus(text); }
std::string FrontEnd::LabelText(Label) { return comparison_->Status(); }

void FrontEnd::SetClipboardText(const std::string& text) {
    const std::wstring wide = Wide(text);
    HWND owner = comparison_->IsOpen() ? comparison_->Handle() : main_->Handle();
    if (!::OpenClipboard(owner)) return;
    ::EmptyClipboard();
    const SIZE_T bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* at = ::GlobalLock(memory)) {
            std::memcpy(at, wide.c_str(), bytes);
            ::GlobalUnlock(memory);
            // The clipboard owns the memory once it takes it.
            if (!::SetClipboardData(CF_UNICODETEXT, memory)) ::GlobalFree(memory);
        } else {
            ::GlobalFree(memory);
        }
    }
    ::CloseClipboard();
}

void FrontEnd::SetMenuItemCaption(MenuItem item, const std::string& caption) {
    const std::wstring text = Wide(caption);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    HMENU menu = (item == MenuItem::LockRow || item == MenuItem::CopyAll) ? comparisonPopUp_ : popUp_;
    ::SetMenuItemInfoW(menu, CommandOf(item), FALSE, &info);
}

void FrontEnd::PopUpMenu(Window owner, Menu m) {
    HWND hwnd = Of(owner).Handle();
    if (!hwnd) return;
    POINT at{};
    ::GetCursorPos(&at);
    const int offset = Scale(layout::kPopUpOffset, Of(owner).Dpi());
    // The menu closes properly only when its owner is the foreground window.
    ::SetForegroundWindow(hwnd);
    HMENU menu = m == Menu::Comparison ? comparisonPopUp_ : popUp_;
    const UINT command =
        static_cast<UINT>(::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD |
                                                       TPM_NONOTIFY,
                                           at.x + offset, at.y + offset, 0, hwnd, nullptr));
    ::PostMessageW(hwnd, WM_NULL, 0, 0);
    // The command runs from the event queue: after this call and the list's
    // notification that led to it have returned, never inside them.
    if (command != 0) ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void FrontEnd::MenuCommand(Window w, UINT command) {
    if (!sink_) return;
    for (MenuItem item : {MenuItem::Lock, MenuItem::Test, MenuItem::Compare, MenuItem::About, MenuItem::LockRow,
                          MenuItem::CopyAll}) {
        if (command != 0 && command == CommandOf(item)) Raise(w, [&] { sink_->OnMenuItemChosen(item); });
    }
}

void FrontEnd::Raise(Window w, const std::function<void()>& handler) {
    int& running = handlersRunning_[static_cast<int>(w)];
    ++running;
    handler();
    --running;
    if (running == 0) Of(w).RetryClose();
}

bool FrontEnd::CloseMustWait(Window w) const {
    if (boxesUp_ > 0 || handlersRunning_[static_cast<int>(w)] > 0) return true;
    return w == Window::Main && (latency_->IsOpen() || comparison_->IsOpen());
}

HWND FrontEnd::BoxOwner() const {
    HWND active = ::GetActiveWindow();
    // The modal windows first: while one is open it is the one in use.
    const TopWindow* const order[] = {latency_.get(), comparison_.get(), main_.get()};
    for (const TopWindow* window : order) {
        if (window->IsOpen() && window->Handle() == active && ::IsWindowVisible(active)) return active;
    }
    for (const TopWindow* window : order) {
        if (window->IsOpen() && ::IsWindowVisible(window->Handle())) return window->Handle();
    }
    return nullptr;
}

void FrontEnd::MessageBox(const std::string& text, const std::string& title) {
    // Owned by the active window and modal to it, so Windows gives the focus
    // back to that window, not to another program, when the box goes; the
    // other window of ours takes no input either. Before any window is
    // shown the box has no owner and is modal to the whole thread.
    HWND owner = BoxOwner();
    std::vector<HWND> disabled;
    if (owner) {
        for (Window w : {Window::Main, Window::Latency, Window::Comparison}) {
            HWND other = Of(w).Handle();
            if (other && other != owner && ::IsWindowEnabled(other)) {
                ::EnableWindow(other, FALSE);
                disabled.push_back(other);
            }
        }
    }
    ++boxesUp_;
    ::MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(),
                  MB_OK | (owner ? MB_APPLMODAL : MB_TASKMODAL) | MB_SETFOREGROUND);
    --boxesUp_;
    for (HWND other : disabled) {
        if (::IsWindow(other)) ::EnableWindow(other, TRUE);
    }
    if (boxesUp_ == 0) {
        main_->RetryClose();
        latency_->RetryClose();
        comparison_->RetryClose();
    }
}

void FrontEnd::OpenWindow(Window w, bool modal) {
    TopWindow& window = Of(w);
    if (window.IsOpen()) return;
    HWND other = w != Window::Main ? main_->Handle() : nullptr;
    if (!window.Create(other)) return;
    if (sink_) {
        Raise(w, [&] {
            sink_->OnControlsCreated(w);
            sink_->OnWindowCreated(w);
        });
    }
    if (!window.IsOpen()) return;  // closed by its own creation handler
    HWND disabled = nullptr;
    if (modal && other && ::IsWindowEnabled(other)) {
        ::EnableWindow(other, FALSE);
        disabled = other;
        window.SetModalOver(other);
    }
    window.CentreAndShow();
    if (!modal) return;
    MSG msg;
    while (window.IsOpen()) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
            window.Close();
            break;
        }
        if (got < 0) break;
        Dispatch(msg);
    }
    if (disabled) ::EnableWindow(disabled, TRUE);
}

void FrontEnd::RunEventLoop() {
    MSG msg;
    while (main_->IsOpen() || latency_->IsOpen() || comparison_->IsOpen()) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) break;
        Dispatch(msg);
    }
}

void FrontEnd::Dispatch(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE && msg.hwnd) {
        HWND root = ::GetAncestor(msg.hwnd, GA_ROOT);
        for (Window w : {Window::Main, Window::Latency, Window::Comparison}) {
            TopWindow& window = Of(w);
            if (window.IsOpen() && root == window.Handle() && window.EscapeCloses()) {
                window.RequestClose();
                return;
            }
        }
    }
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

void FrontEnd::WindowDestroyed(Window w) {
    if (sink_) sink_->OnWindowDestroyed(w);
    // A close of MainWindow held back while a modal window was open.
    if (w != Window::Main) main_->RetryClose();
}

void FrontEnd::AppendText(TextBox, const std::string& text) { latency_->AppendText(text); }
std::string FrontEnd::TextBoxContent(TextBox) { return latency_->Text(); }
void FrontEnd::SetTimerPeriod(Timer t, int ms) {
    if (t == Timer::Round) comparison_->SetTimerPeriod(ms);
    else latency_->SetTimerPeriod(ms);
}
void FrontEnd::SetControlButtons(Window w, bool on) { Of(w).SetControlButtons(on); }
void FrontEnd::SetEscapeCloses(Window w, bool on) { Of(w).SetEscapeCloses(on); }

void FrontEnd::WaitWithEvents(int ms) {
    if (ms <= 0) return;
    const double start = NowMs();
    for (;;) {
        const double passed = NowMs() - start;
        if (passed > ms) return;
        // Sleeps until a message comes or the time is up; never spins.
        const DWORD timeout = static_cast<DWORD>(ms - passed) + 1;
        ::MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            Dispatch(msg);
            if (NowMs() - start > ms) return;
        }
    }
}

void FrontEnd::WatchSocket(OsSocket s, std::function<void()> onReadable) {
    auto found = watches_.find(s);
    if (found != watches_.end()) {
        found->second->onReadable = std::move(onReadable);
        return;
    }
    auto watch = std::make_unique<Watch>();
    watch->frontEnd = this;
    watch->socket = s;
    watch->onReadable = std::move(onReadable);
    watch->hwnd = ::CreateWindowExW(0, L"KestrovaSocketWatch", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    instance_, nullptr);
    if (!watch->hwnd) return;
    ::SetWindowLongPtrW(watch->hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(watch.get()));
    if (::WSAAsyncSelect(static_cast<SOCKET>(s), watch->hwnd, kSocketMessage, FD_READ) != 0) return;
    watches_.emplace(s, std::move(watch));
}

void FrontEnd::UnwatchSocket(OsSocket s) {
    auto found = watches_.find(s);
    if (found == watches_.end()) return;
    std::unique_ptr<Watch> watch = std::move(found->second);
    watches_.erase(found);
    ::WSAAsyncSelect(static_cast<SOCKET>(s), watch->hwnd, 0, 0);
    watch->active = false;
    DropWatch(std::move(watch));
}

void FrontEnd::DropWatch(std::unique_ptr<Watch> watch) {
    // Inside its own callback the window is still in use: it goes once the
    // callback has returned. Messages already queued for it go with it.
    if (watch.get() == inCallback_) {
        retired_.push_back(std::move(watch));
        return;
    }
}

void FrontEnd::Post(std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    std::lock_guard<std::mutex> hold(taskLock_);
    if (!taskWindow_ || !::PostMessageW(taskWindow_, kTaskMessage, 0, reinterpret_cast<LPARAM>(heap))) delete heap;
}

LRESULT CALLBACK FrontEnd::TaskProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kTaskMessage) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
    if (task && *task) (*task)();
    return 0;
}

LRESULT CALLBACK FrontEnd::SocketProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kSocketMessage) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    auto* watch = reinterpret_cast<Watch*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!watch || !watch->active || static_cast<OsSocket>(wParam) != watch->socket) return 0;
    if (WSAGETSELECTEVENT(lParam) != FD_READ) return 0;
    FrontEnd& self = *watch->frontEnd;
    Watch* outer = self.inCallback_;
    self.inCallback_ = watch;
    // A copy: the callback may replace or drop its own watch.
    std::function<void()> callback = watch->onReadable;
    if (callback) callback();
    self.inCallback_ = outer;
    if (outer == nullptr) self.retired_.clear();
    return 0;
}

}  // namespace kestrova::win32
