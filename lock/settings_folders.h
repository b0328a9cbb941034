// Where the game keeps its settings: the settings folders under the user's
// Documents folders, the profile folders in them, and each profile's
// settings file. Paths are UTF-8 with the store's separator.
#pragma once

#include <string>
#include <vector>

#include "lock/profile_store.h"

namespace kestrova {

// The game's settings folder inside a Documents folder:
// documents + "\My Games\Rainbow Six - Siege\" with the store's separator.
std::string SettingsRoot(const std::string& documents, ProfileStore& files);

// The settings folders to search, one per Documents folder of the store, in
// its order. Two that are one folder under different spellings (case, a
// trailing separator, a link) count once, the first spelling kept. Folders
// that do not exist are kept: they were looked at.
std::vector<std::string> SettingsRoots(ProfileStore& files);

// Appends the bare names of the sub-folders of baseFolder/subFolder, in
// listing order, without "." and "..". A folder that cannot be listed adds
// nothing.
void ProfileFolderScan(ProfileStore& files, const std::string& baseFolder, const std::string& subFolder,
                       std::vector<std::string>& folderNames);

// settingsRoot + folderName + "\GameSettings.ini".
std::string ProfileSettingsPath(const std::string& settingsRoot, const std::string& folderName,
                                ProfileStore& files);

// A profile of the game: a sub-folder of a settings folder that holds a
// settings file (of any kind: a folder of that name counts).
struct Profile {
    std::string folderName;    // bare name, shown to the user
    std::string settingsPath;  // its GameSettings.ini
};

// The profiles under the settings folders: roots in the order given, each
// root's profiles in listing order. A folder without a settings file is
// passed over; a root that cannot be listed gives none and never stops the
// others. A profile folder reached through two roots counts once.
std::vector<Profile> FindProfiles(ProfileStore& files, const std::vector<std::string>& settingsRoots);

}  // namespace kestrova
