// The settings file on Windows: the folder listing of FindFirstFileW and the
// system's own profile-string writer.
#include "lock/profile_store.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <cwctype>
#include <vector>

#include "win32/wide_text.h"

// windows.h maps WriteProfileString to WriteProfileStringW, which would
// rename the interface's method.
#undef WriteProfileString

namespace kestrova {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A run of separators becomes one, except the two that open a UNC path.
std::wstring CollapseSeparators(const std::wstring& path) {
    std::wstring out;
    out.reserve(path.size());
    std::size_t i = 0;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        out = L"\\\\";
        for (i = 2; i < path.size() && IsSeparator(path[i]); ++i) {
        }
    }
    const std::size_t keep = out.size();
    for (; i < path.size(); ++i) {
        if (IsSeparator(path[i]) && out.size() > keep && IsSeparator(out.back())) continue;
        out.push_back(IsSeparator(path[i]) ? L'\\' : path[i]);
    }
    return out;
}

class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE) ::FindClose(h_);
    }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};

std::string ReadEnvironment(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD got = ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (got == 0) return {};
        if (got < value.size()) {
            value.resize(got);
            return Narrow(value);
        }
        value.assign(got, L'\0');
    }
}

// Two spellings of a path that Windows takes as one: letter case aside,
// either separator, runs and trailing separators aside.
bool SameSpelling(const std::string& a, const std::string& b) {
    std::wstring x = CollapseSeparators(Wide(a)), y = CollapseSeparators(Wide(b));
    while (!x.empty() && x.back() == L'\\') x.pop_back();
    while (!y.empty() && y.back() == L'\\') y.pop_back();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::towupper(x[i]) != std::towupper(y[i])) return false;
    return true;
}

class Win32ProfileStore final : public ProfileStore {
public:
    char Separator() const override { return '\\'; }

    std::vector<std::string> DocumentsFolders() override {
        std::vector<std::string> folders;
        PWSTR known = nullptr;
        if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &known)) &&
            known != nullptr && *known != L'\0') {
            folders.push_back(Narrow(known));
        }
        ::CoTaskMemFree(known);
        // Without "USERPROFILE" this path starts at the root of the current
        // drive, as it always has.
        const std::string profile = ReadEnvironment(L"USERPROFILE") + "\\Documents";
        if (folders.empty() || !SameSpelling(folders.front(), profile)) folders.push_back(profile);
        return folders;
    }

    std::string EntryIdentity(const std::string& path) override {
        const std::wstring wide = CollapseSeparators(Wide(path));
        if (wide.empty()) return {};
        // Opening with backup semantics reaches folders too; no access right
        // is asked for, so a locked file still answers.
        HANDLE h = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return {};
        BY_HANDLE_FILE_INFORMATION info{};
        const BOOL ok = ::GetFileInformationByHandle(h, &info);
        ::CloseHandle(h);
        if (!ok) return {};
        return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
               std::to_string(info.nFileIndexLow);
    }

    void ListFolder(const std::string& pattern,
                    const std::function<void(const FolderEntry&)>& visit) override {
        const std::wstring search = CollapseSeparators(Wide(pattern));
        if (search.empty()) return;
        WIN32_FIND_DATAW found{};
        FindHandle listing(::FindFirstFileW(search.c_str(), &found));
        if (!listing.Valid()) return;
        do {
            visit(FolderEntry{Narrow(found.cFileName), static_cast<std::uint32_t>(found.dwFileAttributes)});
        } while (::FindNextFileW(listing.Get(), &found));
    }

    bool FileExists(const std::string& path) override {
        if (path.empty()) return false;
        const std::wstring wide = Wide(path);
        if (::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        // Entries whose attributes cannot be read (in use by the system, for
        // instance) still show up in a search for exactly that name.
        WIN32_FIND_DATAW found{};
        return FindHandle(::FindFirstFileW(wide.c_str(), &found)).Valid();
    }

    bool WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& value, const std::string& path) override {
        if (path.empty()) return false;
        // Empty texts go as empty strings, never as null pointers: a null
        // would delete the key or the section.
        const std::wstring s = Wide(section), k = Wide(key), v = Wide(value), p = Wide(path);
        // A read-only file is never written. Windows' writer refuses it by
        // itself; Wine, run as root, would write it all the same.
        const DWORD attributes = ::GetFileAttributesW(p.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
        return ::WritePrivateProfileStringW(s.c_str(), k.c_str(), v.c_str(), p.c_str()) != FALSE;
    }
};

}  // namespace

std::unique_ptr<ProfileStore> MakeProfileStore() {
    return std::make_unique<Win32ProfileStore>();
}

}  // namespace kestrova
