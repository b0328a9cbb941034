// Finding the game's profile folders and their settings files.
#pragma once

#include <string>
#include <vector>

#include "lock/profile_store.h"

namespace kestrova {

class Platform;

// The game's settings folder: "USERPROFILE" (or the platform's fallback when
// it is unset) + "\Documents\My Games\Rainbow Six - Siege\", with the
// platform's separator. Formed afresh at every call.
std::string SettingsRoot(Platform& os, ProfileStore& files);

// Appends the bare names of the sub-folders of baseFolder/subFolder, in
// listing order, without "." and "..". A folder that cannot be listed adds
// nothing.
void ProfileFolderScan(ProfileStore& files, const std::string& baseFolder, const std::string& subFolder,
                       std::vector<std::string>& folderNames);

// settingsRoot + folderName + "\GameSettings.ini".
std::string ProfileSettingsPath(Platform& os, ProfileStore& files, const std::string& folderName);

}  // namespace kestrova
