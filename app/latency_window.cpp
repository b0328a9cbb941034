// The handlers of LatencyWindow: the target looked up once as the window
// opens, ten probes one second apart, one line per answer with the delay of
// its flight, a line for each failure the user must hear of, then the
// summary.
#include <cstdint>
#include <string>

#include "app/program.h"
#include "latency/host_resolver.h"
#include "latency/probe_report.h"
#include "latency/probe_timing.h"
#include "latency/qos_probe.h"
#include "latency/udp_endpoint.h"

namespace kestrova {

namespace {

// A failure goes on a line of its own, even after the summary (which ends
// without a line break).
void AppendLineOfItsOwn(Program& p, const std::string& line) {
    const std::string box = p.ui.TextBoxContent(TextBox::Result);
    const bool atLineStart = box.empty() || box.ends_with("\r\n");
    p.ui.AppendText(TextBox::Result, atLineStart ? line : "\r\n" + line);
}

}  // namespace

void OnLatencyWindowCreated(Program& p) {
    p.ProbeCounter = 0;
    p.ProbeAnswers = 0;
    p.ProbeSendFailureSaid = false;
    p.ProbeAddress = 0;
    if (p.ProbeTarget.empty()) {
        // No region: the probes are broadcast.
        p.ProbeTargetState = TargetLookUp::Known;
        p.ProbeAddress = kBroadcastAddress;
        return;
    }
    p.ProbeTargetState = TargetLookUp::Pending;
    p.probeResolver = std::make_unique<HostResolver>(p.sockets, p.Tasks());
    p.probeResolver->Start(p.ProbeTarget, [&p](bool ok, std::uint32_t address) {
        OnProbeTargetResolved(p, ok, address);
    });
}

void OnProbeTargetResolved(Program& p, bool ok, std::uint32_t address) {
    if (ok) {
        p.ProbeTargetState = TargetLookUp::Known;
        p.ProbeAddress = address;
        return;
    }
    p.ProbeTargetState = TargetLookUp::Unresolved;
    AppendLineOfItsOwn(p, UnresolvedLine(p.ProbeTarget));
}

void OnProbeTimerTick(Program& p) {
    p.ProbeCounter = NextProbeCount(p.ProbeCounter);
    if (!IsLastProbe(p.ProbeCounter)) {
        SendProbe(p);
        return;
    }
    p.ui.SetTimerPeriod(Timer::Probe, 0);
    SendProbe(p);
    p.ui.WaitWithEvents(kFinalWaitMs);
    p.ui.AppendText(TextBox::Result, SummaryText(p.ProbeAnswers));
    p.ui.SetControlButtons(Window::Latency, true);
    p.ui.SetEscapeCloses(Window::Latency, true);
}

void SendProbe(Program& p) {
    p.ui.SetControlButtons(Window::Latency, false);
    p.ProbeSendTick = p.os.UptimeMs();
    if (!p.probeSocket) return;
    // The first probe moves the endpoint to 3075; if that port is taken the
    // endpoint stays without a socket (and is not retried), so this is said
    // once, and no probe of this window can go out.
    const bool moving = p.probeSocket->Port() != kProbePort;
    p.probeSocket->SetPort(kProbePort);
    if (!p.probeSocket->IsOpen()) {
        if (moving) AppendLineOfItsOwn(p, PortTakenLine());
        return;
    }
    // Until the target is resolved (or when it never is) the tick sends
    // nothing.
    if (p.ProbeTargetState != TargetLookUp::Known) return;
    std::int64_t sentNs = 0;
    if (p.probeSocket->SendTo(p.ProbeAddress, kProbePort, QosProbe(), &sentNs)) {
        p.ProbeSentNs = sentNs;
        return;
    }
    if (!p.ProbeSendFailureSaid) {
        p.ProbeSendFailureSaid = true;
        AppendLineOfItsOwn(p, SendFailedLine());
    }
}

void OnProbeSocketArrival(Program& p, const Datagram& answer) {
    const std::string location = p.ui.CellText(List::Region, p.ui.SelectedRow(List::Region), 1);
    ++p.ProbeAnswers;
    p.ui.AppendText(TextBox::Result, AnswerLine(location, RoundedDelayMs(p.ProbeSentNs, answer.timeNs)));
}

}  // namespace kestrova
