// An independent reader of settings files for the robustness tests: what a
// profile reader sees of a file, written here without the writer's code.
// The same reading as writer_corpus_test.cpp's.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::testing {

// The sections (first of each name), and in each the first value of every
// key, names folded to lower case. Lines are cut at LF; ';' starts a
// comment; lines before any section and sections repeated later are not
// seen.
struct View {
    std::set<std::string> sections;
    std::map<std::pair<std::string, std::string>, std::string> values;
    bool operator==(const View&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const View& v) {
    for (const std::string& s : v.sections) os << "[" << s << "] ";
    for (const auto& [name, value] : v.values) os << name.first << "." << name.second << "=" << value << " ";
    return os;
}

inline bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1A';
}

inline std::string Trim(std::string s) {
    while (!s.empty() && Blank(s.back())) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && Blank(s[b])) ++b;
    return s.substr(b);
}

inline std::string Fold(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// UTF-16LE code units (after the byte order mark) as UTF-8; a lone
// surrogate becomes U+FFFD.
inline std::string Utf16ToUtf8(std::string_view bytes) {
    std::vector<std::uint32_t> units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// The file's text without its byte order mark, UTF-16 turned into UTF-8;
// other files as they are.
inline std::string DecodedText(const std::string& file) {
    if (file.rfind("\xFF\xFE", 0) == 0) return Utf16ToUtf8(std::string_view(file).substr(2));
    if (file.rfind("\xEF\xBB\xBF", 0) == 0) return file.substr(3);
    return file;
}

inline View Read(const std::string& file) {
    View view;
    std::string section;
    bool seen = false;  // inside the first section of its name
    std::istringstream lines(DecodedText(file));
    for (std::string line; std::getline(lines, line);) {
        const std::string body = Trim(line);
        if (body.empty() || body[0] == ';') continue;
        const std::size_t close = body.rfind(']');
        if (body[0] == '[' && close != std::string::npos) {
            section = Fold(Trim(body.substr(1, close - 1)));
            seen = view.sections.insert(section).second;
            continue;
        }
        if (!seen) continue;
        const std::size_t eq = body.find('=');
        const std::string key = Fold(Trim(body.substr(0, eq)));
        const std::string value = eq == std::string::npos ? "" : Trim(body.substr(eq + 1));
        view.values.emplace(std::make_pair(section, key), value);
    }
    return view;
}

// A settings file of about 2 MB (160,000 keys), the key near its end.
inline std::string SeveralMegabytes() {
    std::string text = "; generated\r\n";
    for (int s = 0; s < 400; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 400; ++k) text += "Key" + std::to_string(k) + "=" + std::to_string(s * k) + "\r\n";
    }
    text += "[ONLINE]\r\nDataCenterHint=playfab/default\r\n";
    return text;
}

}  // namespace kestrova::testing
