#include "lock/settings_folders.h"

#include <set>

namespace kestrova {

namespace {

// Writes a path fragment given with '\' in the platform's separator.
std::string WithSeparator(std::string text, char separator) {
    for (char& c : text)
        if (c == '\\') c = separator;
    return text;
}

// Remembers what was seen by identity; an entry without one (it cannot be
// reached) is told apart by its spelling.
class SeenOnce {
public:
    explicit SeenOnce(ProfileStore& files) : files_(files) {}
    // True the first time the entry at path is met.
    bool First(const std::string& path) {
        std::string id = files_.EntryIdentity(path);
        return seen_.insert(id.empty() ? "path:" + path : "id:" + id).second;
    }

private:
    ProfileStore& files_;
    std::set<std::string> seen_;
};

}  // namespace

std::string SettingsRoot(const std::string& documents, ProfileStore& files) {
    std::string root = documents;
    while (!root.empty() && (root.back() == files.Separator() || root.back() == '\\' || root.back() == '/'))
        root.pop_back();
    return root + WithSeparator("\\My Games\\Rainbow Six - Siege\\", files.Separator());
}

std::vector<std::string> SettingsRoots(ProfileStore& files) {
    std::vector<std::string> roots;
    SeenOnce seen(files);
    for (const std::string& documents : files.DocumentsFolders()) {
        std::string root = SettingsRoot(documents, files);
        if (seen.First(root)) roots.push_back(std::move(root));
    }
    return roots;
}

void ProfileFolderScan(ProfileStore& files, const std::string& baseFolder, const std::string& subFolder,
                       std::vector<std::string>& folderNames) {
    const char sep = files.Separator();
    std::string pattern = baseFolder + sep + subFolder + sep + "*.*";
    files.ListFolder(pattern, [&](const FolderEntry& entry) {
        if ((entry.attributes & kDirectoryAttribute) == 0) return;
        if (entry.name == "." || entry.name == "..") return;
        folderNames.push_back(entry.name);
    });
}

std::string ProfileSettingsPath(const std::string& settingsRoot, const std::string& folderName,
                                ProfileStore& files) {
    return settingsRoot + folderName + WithSeparator("\\GameSettings.ini", files.Separator());
}

std::vector<Profile> FindProfiles(ProfileStore& files, const std::vector<std::string>& settingsRoots) {
    std::vector<Profile> profiles;
    SeenOnce seen(files);
    for (const std::string& root : settingsRoots) {
        std::vector<std::string> folderNames;
        ProfileFolderScan(files, root, "", folderNames);
        for (std::string& folder : folderNames) {
            std::string path = ProfileSettingsPath(root, folder, files);
            if (!files.FileExists(path)) continue;
            if (!seen.First(root + folder)) continue;
            profiles.push_back({std::move(folder), std::move(path)});
        }
    }
    return profiles;
}

}  // namespace kestrova
