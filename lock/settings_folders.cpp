#include "lock/settings_folders.h"

namespace kestrova {

namespace {

// Writes a path fragment given with '\' in the platform's separator.
std::string WithSeparator(std::string text, char separator) {
    for (char& c : text)
        if (c == '\\') c = separator;
    return text;
}

}  // namespace

std::string SettingsRoot(const std::string& userProfile, ProfileStore& files) {
    std::string profile = userProfile.empty() ? files.FallbackProfileFolder() : userProfile;
    return profile + WithSeparator("\\Documents\\My Games\\Rainbow Six - Siege\\", files.Separator());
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

std::vector<Profile> FindProfiles(ProfileStore& files, const std::string& settingsRoot) {
    std::vector<std::string> folderNames;
    ProfileFolderScan(files, settingsRoot, "", folderNames);
    std::vector<Profile> profiles;
    for (std::string& folder : folderNames) {
        std::string path = ProfileSettingsPath(settingsRoot, folder, files);
        if (!files.FileExists(path)) continue;
        profiles.push_back({std::move(folder), std::move(path)});
    }
    return profiles;
}

}  // namespace kestrova
