// The settings folders and profiles over a fake file system: what is listed,
// in which order, which paths are formed and what is written.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "lock/region_hint.h"
#include "lock/settings_folders.h"

namespace kestrova {
namespace {

// An in-memory file system with Windows' separator: listings by pattern,
// entries that exist, and a record of every write.
struct FakeStore : ProfileStore {
    std::map<std::string, std::vector<FolderEntry>> listings;  // by pattern
    std::set<std::string> existing;
    std::set<std::string> refused;  // writes to these fail
    std::vector<std::string> patterns;
    struct Write {
        std::string section, key, value, path;
    };
    std::vector<Write> writes;

    char Separator() const override { return '\\'; }
    std::string FallbackProfileFolder() override { return "C:\\Fallback"; }
    void ListFolder(const std::string& pattern, const std::function<void(const FolderEntry&)>& visit) override {
        patterns.push_back(pattern);
        auto it = listings.find(pattern);
        if (it == listings.end()) return;
        for (const FolderEntry& e : it->second) visit(e);
    }
    bool FileExists(const std::string& path) override { return existing.count(path) != 0; }
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                            const std::string& path) override {
        writes.push_back({section, key, value, path});
        return refused.count(path) == 0;
    }
};

constexpr const char* kRoot = "C:\\Users\\p\\Documents\\My Games\\Rainbow Six - Siege\\";
constexpr std::uint32_t kDir = kDirectoryAttribute;

TEST(SettingsFolders, TheRootIsUnderDocumentsOfTheProfileOrTheFallback) {
    FakeStore files;
    EXPECT_EQ(SettingsRoot("C:\\Users\\p", files), kRoot);
    EXPECT_EQ(SettingsRoot("", files), "C:\\Fallback\\Documents\\My Games\\Rainbow Six - Siege\\");
    EXPECT_EQ(ProfileSettingsPath(kRoot, "abc", files), std::string(kRoot) + "abc\\GameSettings.ini");
}

TEST(SettingsFolders, ProfilesAreTheFoldersWithASettingsFileInListingOrder) {
    FakeStore files;
    const std::string pattern = std::string(kRoot) + "\\\\*.*";
    files.listings[pattern] = {
        {".", kDir},
        {"..", kDir},
        {"zeta", kDir},
        {"no-file", kDir},
        {"stray.txt", 0x20},             // a file: dropped
        {"hidden", kDir | 0x02 | 0x04},  // hidden and system: kept
        {"alpha", kDir | 0x01},          // read-only folder: kept
    };
    for (const char* name : {"zeta", "hidden", "alpha", "stray.txt"})
        files.existing.insert(ProfileSettingsPath(kRoot, name, files));

    const std::vector<Profile> profiles = FindProfiles(files, kRoot);
    EXPECT_EQ(files.patterns, std::vector<std::string>{pattern}) << "three separators ahead of *.*";
    std::vector<std::string> names;
    for (const Profile& p : profiles) {
        names.push_back(p.folderName);
        EXPECT_EQ(p.settingsPath, ProfileSettingsPath(kRoot, p.folderName, files));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"zeta", "hidden", "alpha"}));
}

TEST(SettingsFolders, AFolderThatCannotBeListedHasNoProfiles) {
    FakeStore files;
    EXPECT_TRUE(FindProfiles(files, kRoot).empty());
}

TEST(RegionHint, WritesPlayfabAndTheCodeIntoOnlineAndPassesTheOutcomeOn) {
    FakeStore files;
    files.refused.insert("b.ini");
    EXPECT_TRUE(WriteRegionHint(files, "a.ini", "eastasia"));
    EXPECT_FALSE(WriteRegionHint(files, "b.ini", "default"));
    EXPECT_TRUE(WriteRegionHint(files, "a.ini", ""));
    ASSERT_EQ(files.writes.size(), 3u);
    EXPECT_EQ(files.writes[0].section, "ONLINE");
    EXPECT_EQ(files.writes[0].key, "DataCenterHint");
    EXPECT_EQ(files.writes[0].value, "playfab/eastasia");
    EXPECT_EQ(files.writes[1].value, "playfab/default");
    EXPECT_EQ(files.writes[2].value, "playfab/") << "an empty code is still a value, never a deletion";
}

}  // namespace
}  // namespace kestrova
