// The handlers of LatencyWindow: ten probes one second apart, one line per
// answer, then the summary.
#include <cstdint>
#include <string>

#include "app/program.h"
#include "app/region_catalogue.h"
#include "latency/probe_timing.h"
#include "latency/qos_probe.h"
#include "latency/udp_endpoint.h"

namespace kestrova {

void OnLatencyWindowCreated(Program& p) { p.ProbeCounter = 0; }

void OnProbeTimerTick(Program& p) {
    p.ProbeCounter = NextProbeCount(p.ProbeCounter);
    if (!IsLastProbe(p.ProbeCounter)) {
        SendProbe(p);
        return;
    }
    p.ui.SetTimerPeriod(Timer::Probe, 0);
    SendProbe(p);
    p.ui.WaitWithEvents(kFinalWaitMs);
    std::size_t answers = SplitText(p.ui.TextBoxContent(TextBox::Result), "\r\n").size();
    p.ui.AppendText(TextBox::Result, "\r\nUDP延迟测试结束.发送10次,成功接收" + std::to_string(answers) +
                                         "次\r\n\r\n由于R6S服务器众多,该数据仅供参考");
    p.ui.SetControlButtons(Window::Latency, true);
    p.ui.SetEscapeCloses(Window::Latency, true);
}

void SendProbe(Program& p) {
    p.ui.SetControlButtons(Window::Latency, false);
    p.ProbeSendTick = p.os.UptimeMs();
    if (!p.probeSocket) return;
    p.probeSocket->SetPort(kProbePort);
    p.probeSocket->Send(p.ProbeTarget, kProbePort, QosProbe());
}

void OnProbeSocketArrival(Program& p) {
    int row = p.ui.SelectedRow(List::Region);
    std::string location = p.ui.CellText(List::Region, row, 1);
    std::int32_t delay = UptimeDelayMs(p.ProbeSendTick, p.os.UptimeMs());
    p.ui.AppendText(TextBox::Result, "本机到 " + location + " 的UDP延迟: " + std::to_string(delay) + "\r\n");
}

}  // namespace kestrova
