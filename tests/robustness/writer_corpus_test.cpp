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
#include "tests/robustness/profile_view.h"
#include "tests/test_support.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

const std::string kValue = "playfab/eastus";

using testing::ReadFile;

using testing::Read;
using testing::SeveralMegabytes;
using testing::View;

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
