#include "lock/region_lock.h"

#include "app/program.h"

namespace kestrova {

namespace {

// Writes a path fragment given with '\' in the platform's separator.
std::string WithSeparator(std::string text, char separator) {
    for (char& c : text)
        if (c == '\\') c = separator;
    return text;
}

}  // namespace

std::string SettingsRoot(Platform& os, ProfileStore& files) {
    std::string profile = os.ReadEnvironmentText("USERPROFILE");
    if (profile.empty()) profile = files.FallbackProfileFolder();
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

std::string ProfileSettingsPath(Platform& os, ProfileStore& files, const std::string& folderName) {
    return SettingsRoot(os, files) + folderName + WithSeparator("\\GameSettings.ini", files.Separator());
}

void RegionLock(Program& p) {
    std::vector<std::string> folderNames;
    ProfileFolderScan(p.files, SettingsRoot(p.os, p.files), "", folderNames);
    for (const std::string& folder : folderNames) {
        std::string path = ProfileSettingsPath(p.os, p.files, folder);
        if (!p.files.FileExists(path)) continue;
        int row = p.ui.SelectedRow(List::Region);
        std::string value = "playfab/" + p.ui.CellText(List::Region, row, 0);
        if (!p.files.WriteProfileString("ONLINE", "DataCenterHint", value, path)) {
            p.ui.MessageBox("更改配置文件失败", "错误");
            continue;
        }
        row = p.ui.SelectedRow(List::Region);
        std::string location = p.ui.CellText(List::Region, row, 1);
        std::string code = p.ui.CellText(List::Region, row, 0);
        p.ui.MessageBox("GUID为" + folder + "的用户\r\n\r\n已将匹配区域锁定为: " + location + "(" + code + ")", "成功");
    }
}

}  // namespace kestrova
