// The handlers of MainWindow: the list fill, the pop-up and its three
// commands.
#include "app/program.h"
#include "app/region_catalogue.h"

namespace kestrova {

namespace {
constexpr const char* kLockCaptionPrefix = "锁定匹配区域为 : ";
constexpr const char* kRefusedProbeHost = "127.0.0.1";
}  // namespace

void OnMainWindowCreated(Program& p) {
    GameRunningGuard(p);
    for (const RegionEntry& row : ParseRegionCatalogue()) {
        int index = p.ui.AppendRow(List::Region, row.code);
        p.ui.SetCellText(List::Region, index, 1, row.location);
        p.ui.SetCellText(List::Region, index, 2, row.probeHost);
    }
}

void OnRegionListRightClick(Program& p) {
    int row = p.ui.SelectedRow(List::Region);
    std::string location = p.ui.CellText(List::Region, row, 1);
    p.ui.SetMenuItemCaption(MenuItem::Lock, kLockCaptionPrefix + location);
    p.ui.PopUpMenu(Window::Main, Menu::Region);
}

void OnLockItemChosen(Program& p) { RegionLock(p); }

void OnTestItemChosen(Program& p) {
    int row = p.ui.SelectedRow(List::Region);
    // Replacing the text releases the one held before.
    p.ProbeTarget = p.ui.CellText(List::Region, row, 2);
    if (p.ProbeTarget == kRefusedProbeHost) {
        p.ui.MessageBox("Are you kidding?", "???");
        return;
    }
    p.ui.OpenWindow(Window::Latency, true);
}

void OnAboutItemChosen(Program& p) { p.os.OpenWebPage(kMakerPageUrl); }

}  // namespace kestrova
