// Small helpers for the Windows tests: temporary folders, stand-in
// processes, top-level windows of a process, and text conversion.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "win32/wide_text.h"

namespace kestrova::testing {

namespace fs = std::filesystem;

// The folder the test programs (and Kestrova.exe) were built into.
inline fs::path ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// A fresh folder under the temporary folder, removed on destruction.
class TempFolder {
public:
    TempFolder() {
        static int serial = 0;
        path_ = fs::temp_directory_path() /
                (L"kestrova-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(serial++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // Read-only entries would stop the removal.
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A running process started from a program file; ended on destruction.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const fs::path& program, const std::wstring& arguments = L"") { Start(program, arguments); }
    ~ChildProcess() { End(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const fs::path& program, const std::wstring& arguments = L"") {
        std::wstring line = L"\"" + program.wstring() + L"\" " + arguments;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                              &info_)) {
            info_ = {};
            return false;
        }
        return true;
    }
    bool running() const { return info_.hProcess != nullptr && ::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD id() const { return info_.dwProcessId; }
    // Waits for the end; false if it did not come in time.
    bool Wait(DWORD ms, DWORD* exitCode) {
        if (!info_.hProcess || ::WaitForSingleObject(info_.hProcess, ms) != WAIT_OBJECT_0) return false;
        ::GetExitCodeProcess(info_.hProcess, exitCode);
        return true;
    }
    void End() {
        if (!info_.hProcess) return;
        if (running()) {
            ::TerminateProcess(info_.hProcess, 1);
            ::WaitForSingleObject(info_.hProcess, 5000);
        }
        ::CloseHandle(info_.hThread);
        ::CloseHandle(info_.hProcess);
        info_ = {};
    }

private:
    PROCESS_INFORMATION info_{};
};

// A copy of the waiter program under a chosen file name, running.
class NamedProcess {
public:
    explicit NamedProcess(const std::wstring& name) {
        fs::create_directories(folder_.path());
        const fs::path copy = folder_.path() / name;
        fs::copy_file(ProgramFolder() / L"waiter.exe", copy, fs::copy_options::overwrite_existing);
        child_.Start(copy);
    }
    bool running() const { return child_.running(); }

private:
    TempFolder folder_;
    ChildProcess child_;
};

inline std::wstring WindowText(HWND hwnd) {
    wchar_t text[1024] = {};
    ::GetWindowTextW(hwnd, text, 1024);
    return text;
}

inline std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256] = {};
    ::GetClassNameW(hwnd, name, 256);
    return name;
}

// The first top-level window that satisfies the test, or null.
inline HWND FindTopWindow(const std::function<bool(HWND)>& test) {
    struct Search {
        const std::function<bool(HWND)>* test;
        HWND found;
    } search{&test, nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if ((*s->test)(hwnd)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline DWORD ProcessOf(HWND hwnd) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// Polls until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The children of a window, of one class.
inline std::vector<HWND> ChildrenOf(HWND parent, const std::wstring& className) {
    struct Search {
        const std::wstring* name;
        std::vector<HWND> found;
    } search{&className, {}};
    ::EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            if (ClassOf(hwnd) == *s->name) s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace kestrova::testing
