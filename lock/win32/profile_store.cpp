// The settings file on Windows: the folder listing of FindFirstFileW and the
// system's own profile-string writer.
#include "lock/profile_store.h"

#include <windows.h>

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

class Win32ProfileStore final : public ProfileStore {
public:
    char Separator() const override { return '\\'; }

    // Without "USERPROFILE" the path starts at the root of the current drive.
    std::string FallbackProfileFolder() override { return {}; }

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
