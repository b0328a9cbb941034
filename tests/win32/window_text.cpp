// Reads what a window of another program says, the way a screen reader's
// automation does (WM_GETTEXT, answered by the control itself), for the
// end-to-end runs:
//
//   window_text.exe <title>         the first static control with a text in
//                                   the shown top-level window of that title
//                                   (a message box's message, the main
//                                   window's status line)
//   window_text.exe --tip <title>   the text of the tooltip that window owns,
//                                   while it is shown
//   window_text.exe --cells <title> every cell of the first list in that
//                                   window, read from this process the way
//                                   a screen reader's list proxy does (its
//                                   buffer placed in the list's process): a
//                                   row a line, cells separated by tabs
//   window_text.exe --state         every shown top-level window: handle,
//                                   title, whether it takes input, its owner,
//                                   and which window is in the foreground
//                                   (for a run that went wrong)
//
// Writes the text in UTF-8 as it stands (CR LF kept) and exits 0; exits 1
// when there is no such window or text.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/win32/win32_helpers.h"

namespace {

using namespace kestrova;
using namespace kestrova::testing;

// WM_GETTEXT sent to the control, answered by its own thread.
std::wstring TextOf(HWND hwnd) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                               2000, &copied)) {
        return {};
    }
    text.resize(copied);
    return text;
}

// LVM_GETITEMTEXTW for each cell, its LVITEMW and buffer in the list's own
// process, as a reader in another process must place them.
std::wstring CellsOf(HWND list) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(list, &pid);
    const HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return {};
    constexpr int kChars = 1024;
    void* remote = ::VirtualAllocEx(process, nullptr, sizeof(LVITEMW) + kChars * sizeof(wchar_t), MEM_COMMIT,
                                    PAGE_READWRITE);
    std::wstring out;
    DWORD_PTR rows = 0, columns = 0, header = 0;
    if (remote && ::SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &rows) &&
        ::SendMessageTimeoutW(list, LVM_GETHEADER, 0, 0, SMTO_ABORTIFHUNG, 2000, &header) && header &&
        ::SendMessageTimeoutW(reinterpret_cast<HWND>(header), HDM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000,
                              &columns)) {
        auto* remoteText = reinterpret_cast<wchar_t*>(static_cast<char*>(remote) + sizeof(LVITEMW));
        for (DWORD_PTR row = 0; row < rows; ++row) {
            for (DWORD_PTR column = 0; column < columns; ++column) {
                LVITEMW item{};
                item.iSubItem = static_cast<int>(column);
                item.pszText = remoteText;
                item.cchTextMax = kChars;
                DWORD_PTR length = 0;
                wchar_t text[kChars] = {};
                if (::WriteProcessMemory(process, remote, &item, sizeof item, nullptr) &&
                    ::SendMessageTimeoutW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(remote),
                                          SMTO_ABORTIFHUNG, 2000, &length) &&
                    length < kChars) {
                    ::ReadProcessMemory(process, remoteText, text, (length + 1) * sizeof(wchar_t), nullptr);
                    text[length] = L'\0';
                }
                if (column > 0) out += L'\t';
                out += text;
            }
            out += L"\n";
        }
    }
    if (remote) ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    ::CloseHandle(process);
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"--state") {
        std::wstring out;
        const HWND foreground = ::GetForegroundWindow();
        FindTopWindow([&](HWND w) {
            if (!::IsWindowVisible(w)) return false;
            wchar_t line[160];
            swprintf(line, 160, L"%p enabled=%d owner=%p%s \"", static_cast<void*>(w), ::IsWindowEnabled(w) ? 1 : 0,
                     static_cast<void*>(::GetWindow(w, GW_OWNER)), w == foreground ? L" foreground" : L"");
            out += line + WindowText(w) + L"\"\n";
            return false;
        });
        if (!foreground) out += L"no foreground window\n";
        const std::string bytes = Narrow(out);
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                    nullptr);
        return 0;
    }
    const bool tip = argc == 3 && std::wstring(argv[1]) == L"--tip";
    const bool cells = argc == 3 && std::wstring(argv[1]) == L"--cells";
    if (argc != 2 && !tip && !cells) return 2;
    const std::wstring title = argv[argc - 1];
    const HWND window =
        FindTopWindow([&](HWND w) { return ::IsWindowVisible(w) && WindowText(w) == title; });
    if (!window) return 1;
    std::wstring text;
    if (cells) {
        const std::vector<HWND> lists = ChildrenOf(window, L"SysListView32");
        if (!lists.empty()) text = CellsOf(lists.front());
    } else if (tip) {
        const HWND shown = FindTopWindow([&](HWND w) {
            return ::IsWindowVisible(w) && ClassOf(w) == L"tooltips_class32" && ::GetWindow(w, GW_OWNER) == window;
        });
        if (shown) text = TextOf(shown);
    } else {
        for (HWND control : ChildrenOf(window, L"Static")) {
            if ((::GetWindowLongPtrW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) continue;
            text = TextOf(control);
            if (!text.empty()) break;
        }
    }
    if (text.empty()) return 1;
    const std::string bytes = Narrow(text);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return 0;
}
