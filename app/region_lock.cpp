// The lock command: the selected region's code into every profile's
// settings file, one box per profile.
#include "app/program.h"
#include "lock/region_hint.h"
#include "lock/settings_folders.h"

namespace kestrova {

void RegionLock(Program& p) {
    const std::string root = SettingsRoot(p.os.ReadEnvironmentText("USERPROFILE"), p.files);
    for (const Profile& profile : FindProfiles(p.files, root)) {
        // The selection is read again for every profile, as the boxes let
        // nothing change it in between.
        int row = p.ui.SelectedRow(List::Region);
        if (!WriteRegionHint(p.files, profile.settingsPath, p.ui.CellText(List::Region, row, 0))) {
            p.ui.MessageBox("更改配置文件失败", "错误");
            continue;
        }
        row = p.ui.SelectedRow(List::Region);
        std::string location = p.ui.CellText(List::Region, row, 1);
        std::string code = p.ui.CellText(List::Region, row, 0);
        p.ui.MessageBox("GUID为" + profile.folderName + "的用户\r\n\r\n已将匹配区域锁定为: " + location + "(" + code + ")",
                        "成功");
    }
}

}  // namespace kestrova
