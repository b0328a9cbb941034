#include "ui/win32/program_window.h"

#include "win32/wide_text.h"

namespace kestrova::win32 {

namespace {

constexpr int kIconResource = 1;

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

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE)); }
DWORD ExStyleOf(HWND hwnd) { return static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)); }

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

void PlaceControl(HWND control, const layout::Rect& place, UINT dpi, HFONT font) {
    if (!control) return;
    ::SetWindowPos(control, nullptr, Scale(place.x, dpi), Scale(place.y, dpi), Scale(place.width, dpi),
                   Scale(place.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

std::string TextOf(HWND hwnd) {
    if (!hwnd) return {};
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got < 0 ? 0 : got));
    return Narrow(text);
}

HMENU NewPopUpMenu(std::initializer_list<std::pair<UINT, const char*>> items) {
    HMENU menu = ::CreatePopupMenu();
    for (const auto& [command, caption] : items) ::AppendMenuW(menu, MF_STRING, command, Wide(caption).c_str());
    return menu;
}

void SetMenuCaption(HMENU menu, UINT command, const std::string& caption) {
    const std::wstring text = Wide(caption);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    ::SetMenuItemInfoW(menu, command, FALSE, &info);
}

// --- ProgramWindow ---------------------------------------------------------------

ProgramWindow::~ProgramWindow() {
    if (!hwnd_) return;
    // Gone while still open (only when unwinding): the window is taken down
    // without a call into what is already destroyed of this object.
    HWND gone = hwnd_;
    ::SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
    if (modalOver_) ::EnableWindow(modalOver_, TRUE);
    shell_.WindowGone(*this);
    ::DestroyWindow(gone);
    if (font_) ::DeleteObject(font_);
}

bool ProgramWindow::RegisterClassOnce() {
    HINSTANCE instance = shell_.Instance();
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (::GetClassInfoExW(instance, ClassName(), &existing)) return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ProgramWindow::Procedure;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = ClassName();
    wc.hIcon = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    wc.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    return ::RegisterClassExW(&wc) != 0;
}

bool ProgramWindow::Create(HWND owner, const RECT& monitor) {
    if (hwnd_ || !RegisterClassOnce()) return false;
    controlButtons_ = true;
    escapeCloses_ = InitialEscapeCloses();
    modalOver_ = nullptr;
    closeHeld_ = false;
    abandoned_ = false;
    // Fixed frame: a caption with the system menu and close box, no sizing
    // border, no minimize or maximize button.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    // An owned window needs WS_EX_APPWINDOW for its own taskbar button.
    const DWORD exStyle = owner ? WS_EX_APPWINDOW : 0;
    const std::wstring title = Wide(Title());
    const layout::Size client = ClientSize();
    // The size follows once the window knows the DPI of the monitor it was
    // made on.
    const SIZE size = OuterSizeFor({client.width, client.height}, 96, style, exStyle);
    hwnd_ = ::CreateWindowExW(exStyle, ClassName(), title.c_str(), style, monitor.left, monitor.top, size.cx,
                              size.cy, owner, nullptr, shell_.Instance(), this);
    if (!hwnd_) return false;
    dpi_ = WindowDpi(hwnd_);
    font_ = UiFont(dpi_);
    CreateControls();
    ApplyDpi(dpi_, nullptr);
    return true;
}

void ProgramWindow::ApplyDpi(UINT dpi, const RECT* suggested) {
    dpi_ = dpi;
    HFONT old = font_;
    font_ = UiFont(dpi);
    // The client area is the layout's; the frame around it is the system's
    // at this DPI.
    const layout::Size client = ClientSize();
    const SIZE size = OuterSizeFor({client.width, client.height}, dpi, StyleOf(hwnd_), ExStyleOf(hwnd_));
    if (suggested) {
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        ::SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
    LayOutControls();
    if (old && old != font_) ::DeleteObject(old);
}

void ProgramWindow::CentreAndShow(const RECT& area) {
    if (!hwnd_) return;
    RECT r{};
    ::GetWindowRect(hwnd_, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    const int x = area.left + layout::CentredOrigin(area.right - area.left, width);
    const int y = area.top + layout::CentredOrigin(area.bottom - area.top, height);
    ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    BeforeShown();
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    ::UpdateWindow(hwnd_);
    ::SetForegroundWindow(hwnd_);
    if (HWND focus = FocusControl()) ::SetFocus(focus);
}

void ProgramWindow::Close() {
    if (!hwnd_) return;
    // Input goes back to the other window first, so it is the one that
    // becomes active when this one is gone.
    if (modalOver_) ::EnableWindow(modalOver_, TRUE);
    ::DestroyWindow(hwnd_);
}

void ProgramWindow::Abandon() {
    abandoned_ = true;
    Close();
}

void ProgramWindow::RequestClose() {
    if (!hwnd_ || !controlButtons_) return;
    if (shell_.CloseMustWait(*this)) {
        closeHeld_ = true;
        return;
    }
    closeHeld_ = false;
    Close();
}

void ProgramWindow::RetryClose() {
    if (!closeHeld_ || !hwnd_) return;
    closeHeld_ = false;
    // From the event queue, once the caller has returned.
    ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void ProgramWindow::SetButtons(bool on) {
    controlButtons_ = on;
    if (!hwnd_) return;
    LONG_PTR style = ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
    const LONG_PTR wanted = on ? (style | WS_SYSMENU) : (style & ~static_cast<LONG_PTR>(WS_SYSMENU));
    if (wanted == style) return;
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE, wanted);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ProgramWindow::TrackPopUp(HMENU menu) {
    if (!hwnd_ || !menu) return;
    POINT at{};
    ::GetCursorPos(&at);
    const int offset = Scale(layout::kPopUpOffset, dpi_);
    // The menu closes properly only when its owner is the foreground window.
    ::SetForegroundWindow(hwnd_);
    UINT command = 0;
    {
        DesktopShell::PopUpScope up(shell_);
        command = static_cast<UINT>(::TrackPopupMenu(
            menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, at.x + offset,
            at.y + offset, 0, hwnd_, nullptr));
    }
    if (!hwnd_) return;
    ::PostMessageW(hwnd_, WM_NULL, 0, 0);
    // The command runs from the event queue: after this call and the list's
    // notification that led to it have returned, never inside them.
    if (command != 0) ::PostMessageW(hwnd_, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

LRESULT CALLBACK ProgramWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ProgramWindow* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<ProgramWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<ProgramWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT ProgramWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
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
        OnMenuCommand(LOWORD(wParam));
        return 0;
    case WM_SETFOCUS:
        if (HWND focus = FocusControl()) ::SetFocus(focus);
        return 0;
    case WM_GETDPISCALEDSIZE: {
        // The size the window will have at the new DPI, so the system's
        // suggested rectangle matches it.
        const layout::Size client = ClientSize();
        *reinterpret_cast<SIZE*>(lParam) = OuterSizeFor({client.width, client.height}, static_cast<UINT>(wParam),
                                                         StyleOf(hwnd_), ExStyleOf(hwnd_));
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
        ForgetControls();
        if (font_) ::DeleteObject(font_);
        font_ = nullptr;
        shell_.WindowGone(*this);
        if (!abandoned_) RaiseDestroyed();
        return ::DefWindowProcW(gone, message, wParam, lParam);
    }
    default:
        break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

}  // namespace kestrova::win32
