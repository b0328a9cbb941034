// The start-up check: the program does not run beside the game.
#include <string_view>

#include "app/program.h"

namespace kestrova {

namespace {
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

bool FindProcessByName(Platform& os, const std::string& imageName) {
    bool found = false;
    os.ForEachProcessName([&](std::string_view name) {
        found = SameIgnoringCase(name, imageName);
        return found;
    });
    return found;
}

void GameRunningGuard(Program& p) {
    if (!FindProcessByName(p.os, "RainbowSix.exe")) return;
    p.ui.MessageBox("请关闭游戏后再运行!", "错误");
    EndProgram(p, 0);
}

}  // namespace kestrova
