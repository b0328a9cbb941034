// Where the game keeps its settings: the settings folder under the user's
// Documents, the profile folders in it, and each profile's settings file.
// Paths are UTF-8 with the store's separator.
#pragma once

#include <string>
#include <vector>

#include "lock/profile_store.h"

namespace kestrova {

// The game's settings folder for a user-profile folder: userProfile +
// "\Documents\My Games\Rainbow Six - Siege\" with the store's separator.
// An empty userProfile is replaced by the store's fallback.
std::string SettingsRoot(const std::string& userProfile, ProfileStore& files);

// Appends the bare names of the sub-folders of baseFolder/subFolder, in
// listing order, without "." and "..". A folder that cannot be listed adds
// nothing.
void ProfileFolderScan(ProfileStore& files, const std::string& baseFolder, const std::string& subFolder,
                       std::vector<std::string>& folderNames);

// settingsRoot + folderName + "\GameSettings.ini".
std::string ProfileSettingsPath(const std::string& settingsRoot, const std::string& folderName,
                                ProfileStore& files);

// A profile of the game: a sub-folder of the settings folder that holds a
// settings file (of any kind: a folder of that name counts).
struct Profile {
    std::string folderName;    // bare name, shown to the user
    std::string settingsPath;  // its GameSettings.ini
};

// The profiles under settingsRoot, in listing order. A folder without a
// settings file is passed over; a settings folder that cannot be listed
// gives none.
std::vector<Profile> FindProfiles(ProfileStore& files, const std::string& settingsRoot);

}  // namespace kestrova
