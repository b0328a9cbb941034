// The settings-file writer over a corpus of real-world shapes of settings
// files (tests/robustness/corpus/, plus one of several MB made here): after
// storing DataCenterHint in [ONLINE], a reader written here on its own must
// see every section, key and value it saw before, and the new value, and
// the file keeps its encoding. The same corpus is what the Windows build's
// WritePrivateProfileStringW is held against.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lock/profile_store.h"
#include "lock/profile_text.h"
#include "tests/test_support.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

const std::string kValue = "playfab/eastus";

using testing::ReadFile;

// What a profile reader sees: the sections (first of each name), and in
// each the first value of every key, names folded to lower case. Lines are
// cut at LF; ';' starts a comment; lines before any section and sections
// repeated later are not seen.
struct View {
    std::set<std::string> sections;
    std::map<std::pair<std::string, std::string>, std::string> values;
    bool operator==(const View&) const = default;
};

std::ostream& operator<<(std::ostream& os, const View& v) {
    for (const std::string& s : v.sections) os << "[" << s << "] ";
    for (const auto& [name, value] : v.values) os << name.first << "." << name.second << "=" << value << " ";
    return os;
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1A';
}

std::string Trim(std::string s) {
    while (!s.empty() && Blank(s.back())) s.pop_back();
    std::size_t b = 0;
    while (b < s.size() && Blank(s[b])) ++b;
    return s.substr(b);
}

std::string Fold(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// UTF-16LE code units (after the byte order mark) as UTF-8; a lone
// surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes) {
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

View Read(const std::string& file) {
    std::string text;
    if (file.rfind("\xFF\xFE", 0) == 0) {
        text = Utf16ToUtf8(std::string_view(file).substr(2));
    } else if (file.rfind("\xEF\xBB\xBF", 0) == 0) {
        text = file.substr(3);
    } else {
        text = file;
    }
    View view;
    std::string section;
    bool seen = false;  // inside the first section of its name
    std::istringstream lines(text);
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

// A settings file of about 4 MB, the key near its end.
std::string SeveralMegabytes() {
    std::string text = "; generated\r\n";
    for (int s = 0; s < 400; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 400; ++k) text += "Key" + std::to_string(k) + "=" + std::to_string(s * k) + "\r\n";
    }
    text += "[ONLINE]\r\nDataCenterHint=playfab/default\r\n";
    return text;
}

std::vector<std::string> CorpusNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(KESTROVA_WRITER_CORPUS)) {
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    names.push_back("generated-several-MB");
    return names;
}

class WriterCorpus : public ::testing::TestWithParam<std::string> {
protected:
    std::string Original() const {
        if (GetParam() == "generated-several-MB") return SeveralMegabytes();
        return ReadFile(fs::path(KESTROVA_WRITER_CORPUS) / GetParam());
    }
};

TEST_P(WriterCorpus, EverySectionKeyAndValueReadsBackWithTheNewHint) {
    const std::string before = Original();
    const std::string after = SetProfileValue(before, "ONLINE", "DataCenterHint", kValue);

    View expected = Read(before);
    expected.sections.insert("online");
    expected.values[{"online", "datacenterhint"}] = kValue;
    EXPECT_EQ(Read(after), expected);

    for (const std::string_view mark : {"\xFF\xFE", "\xEF\xBB\xBF"}) {
        EXPECT_EQ(before.rfind(mark, 0) == 0, after.rfind(mark, 0) == 0) << "encoding changed";
    }
    EXPECT_EQ(SetProfileValue(after, "online", "datacenterhint", kValue), after) << "a second write changed it";
}

// The store writes exactly the editor's bytes to the file, keeping its mode.
TEST_P(WriterCorpus, TheStoreWritesTheEditorsBytes) {
    char pattern[] = "/tmp/kestrova-corpus-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    const struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } cleanup{folder};
    const fs::path path = folder / "GameSettings.ini";
    const std::string before = Original();
    std::ofstream(path, std::ios::binary) << before;
    fs::permissions(path, fs::perms(0640));

    EXPECT_TRUE(MakeProfileStore()->WriteProfileString("ONLINE", "DataCenterHint", kValue, path.string()));
    EXPECT_EQ(ReadFile(path), SetProfileValue(before, "ONLINE", "DataCenterHint", kValue));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a file left behind";
}

INSTANTIATE_TEST_SUITE_P(Files, WriterCorpus, ::testing::ValuesIn(CorpusNames()), [](const auto& info) {
    std::string name;
    for (const char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace kestrova
