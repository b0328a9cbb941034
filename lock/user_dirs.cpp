#include "lock/user_dirs.h"

namespace kestrova {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The value of one line's quoted text, escapes undone; false when the line
// is not a quoted value.
bool Unquote(std::string_view value, std::string* out) {
    if (value.size() < 2 || value.front() != '"') return false;
    out->clear();
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') return Trim(value.substr(i + 1)).empty() || Trim(value.substr(i + 1)).front() == '#';
        if (c == '\\' && i + 1 < value.size()) {
            out->push_back(value[++i]);
            continue;
        }
        out->push_back(c);
    }
    return false;  // no closing quote
}

}  // namespace

std::string XdgDocumentsFolder(std::string_view userDirs, const std::string& home) {
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
    std::string found;
    while (!userDirs.empty()) {
        const std::size_t end = userDirs.find('\n');
        std::string_view line = Trim(userDirs.substr(0, end));
        userDirs = end == std::string_view::npos ? std::string_view() : userDirs.substr(end + 1);
        if (line.substr(0, kKey.size()) != kKey) continue;
        line = Trim(line.substr(kKey.size()));
        if (line.empty() || line.front() != '=') continue;
        std::string value;
        if (!Unquote(Trim(line.substr(1)), &value)) continue;
        std::string folder;
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            if (home.empty()) continue;
            folder = home + value.substr(5);
        } else if (!value.empty() && value.front() == '/') {
            folder = value;
        } else {
            continue;
        }
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        std::string homeTrimmed = home;
        while (homeTrimmed.size() > 1 && homeTrimmed.back() == '/') homeTrimmed.pop_back();
        found = folder == homeTrimmed ? std::string() : folder;
    }
    return found;
}

}  // namespace kestrova
