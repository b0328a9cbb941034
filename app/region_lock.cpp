// The lock command: the chosen region's code into every profile's settings
// file, one box per profile.
#include "app/program.h"
#include "lock/region_hint.h"
#include "lock/settings_folders.h"

namespace kestrova {

void RegionLock(Program& p) {
    // The boxes keep the user away from the list, so the selection read
    // here holds for every profile of the run.
    const int row = p.ui.SelectedRow(List::Region);
    RegionLock(p, p.ui.CellText(List::Region, row, 0), p.ui.CellText(List::Region, row, 1));
}

void RegionLock(Program& p, const std::string& code, const std::string& location) {
    const std::string root = SettingsRoot(p.os.ReadEnvironmentText("USERPROFILE"), p.files);
    for (const Profile& profile : FindProfiles(p.files, root)) {
        if (!WriteRegionHint(p.files, profile.settingsPath, code)) {
            p.ui.MessageBox("更改配置文件失败", "错误");
            continue;
        }
        p.ui.MessageBox("GUID为" + profile.folderName + "的用户\r\n\r\n已将匹配区域锁定为: " + location + "(" + code + ")",
                        "成功");
    }
}

}  // namespace kestrova
