#include "app/program.h"

#include <cstdlib>

#include "app/region_catalogue.h"
#include "latency/udp_endpoint.h"

namespace kestrova {

namespace {

constexpr const char* kLockCaptionPrefix = "锁定匹配区域为 : ";
constexpr const char* kRefusedProbeHost = "127.0.0.1";

// The event table: which handler each event of each window runs. No other
// event has a handler.
class EventTable final : public EventSink {
public:
    explicit EventTable(Program& p) : p_(p) {}

    void OnControlsCreated(Window w) override {
        if (w != Window::Latency) return;
        p_.probeSocket = std::make_unique<UdpEndpoint>(
            p_.sockets, p_.ui, [this](const std::uint8_t*, std::size_t) { OnProbeSocketArrival(p_); });
    }
    void OnWindowCreated(Window w) override {
        if (w == Window::Main) OnMainWindowCreated(p_);
        else OnLatencyWindowCreated(p_);
    }
    void OnWindowDestroyed(Window w) override {
        if (w == Window::Latency) p_.probeSocket.reset();
    }
    void OnListRightClick(List) override { OnRegionListRightClick(p_); }
    void OnMenuItemChosen(MenuItem item) override {
        switch (item) {
        case MenuItem::Lock: OnLockItemChosen(p_); break;
        case MenuItem::Test: OnTestItemChosen(p_); break;
        case MenuItem::About: OnAboutItemChosen(p_); break;
        }
    }
    void OnTimerTick(Timer) override { OnProbeTimerTick(p_); }

private:
    Program& p_;
};

}  // namespace

Program::Program(Toolkit& ui_, Platform& os_, ProfileStore& files_, SocketApi& sockets_)
    : ui(ui_), os(os_), files(files_), sockets(sockets_), events_(std::make_unique<EventTable>(*this)) {}

Program::~Program() = default;

EventSink& Program::Events() { return *events_; }

int RunProgram(Program& p) {
    p.exitHook = &ReleaseProbeTarget;
    p.ui.Bind(&p.Events());
    p.ui.OpenWindow(Window::Main, false);
    p.ui.RunEventLoop();
    if (p.exitHook) p.exitHook(p);
    return 0;
}

void EndProgram(Program& p, int exitCode) {
    if (p.exitHook) p.exitHook(p);
    p.os.TerminateProcess(exitCode);
    std::abort();  // a platform whose terminate came back
}

void ReleaseProbeTarget(Program& p) {
    p.ProbeTarget.clear();
    p.ProbeTarget.shrink_to_fit();
}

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
