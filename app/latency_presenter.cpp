#include "app/latency_presenter.h"

#include "app/program.h"
#include "latency/host_resolver.h"
#include "latency/latency_test.h"
#include "latency/probe_timing.h"
#include "latency/qos_probe.h"
#include "latency/udp_endpoint.h"
#include "ui/layout.h"

namespace kestrova {

LatencyPresenter::LatencyPresenter(Program& p, std::string target, std::string location)
    : p_(p), target_(std::move(target)), location_(std::move(location)) {}

LatencyPresenter::~LatencyPresenter() { OnDestroyed(); }

int LatencyPresenter::Ticks() const { return test_ ? test_->Ticks() : 0; }

bool LatencyPresenter::AddressKnown() const { return test_ && test_->AddressKnown(); }

void LatencyPresenter::OnCreated(LatencyView& view) {
    view_ = &view;
    test_ = std::make_unique<LatencyTest>(target_, location_, NewProbeNonce());
    probeTimer_ = p_.shell.NewTimer([this] { OnProbeTimerTick(); });
    probeTimer_->SetPeriod(layout::kProbeTimerPeriodMs);
    probeSocket_ = std::make_unique<UdpEndpoint>(
        p_.sockets, p_.SocketWatcher(), p_.Tasks(),
        [this](const std::uint8_t* data, std::size_t size, const Datagram& answer) { OnArrival(data, size, answer); });
    // No region: the probes are broadcast, nothing to look up.
    if (!test_->NeedsLookUp()) return;
    resolver_ = std::make_unique<HostResolver>(p_.sockets, p_.Tasks());
    resolver_->Start(target_, [this](bool ok, std::uint32_t address) { OnTargetResolved(ok, address); });
}

void LatencyPresenter::OnDestroyed() {
    // The look-up and the endpoint (on Windows its receive thread) first: no
    // answer comes after this.
    resolver_.reset();
    probeSocket_.reset();
    probeTimer_.reset();
    test_.reset();
    view_ = nullptr;
}

void LatencyPresenter::Append(const std::string& text) {
    if (view_ && !text.empty()) view_->AppendText(text);
}

void LatencyPresenter::OnTargetResolved(bool ok, std::uint32_t address) {
    if (test_) Append(test_->LookedUp(ok, address));
}

void LatencyPresenter::OnProbeTimerTick() {
    if (!test_ || !view_) return;
    // The first tick moves the endpoint to 3075 (or, when that is taken, to a
    // port the system chooses); later ticks find it there.
    const int port = probeSocket_ ? probeSocket_->TakePort(kProbePort) : 0;
    const LatencyTest::TickPlan plan = test_->Tick(port);
    if (plan.last) probeTimer_->SetPeriod(0);
    view_->SetControlButtons(test_->CloseBoxShown());
    Append(plan.text);
    if (plan.send) SendProbe(plan.round, plan.address, plan.probe);
    if (!plan.last) return;
    p_.shell.WaitWithEvents(kFinalWaitMs);
    // The wait dispatched events: the window may have gone with its test.
    if (!test_ || !view_) return;
    // Answers received before the end and still on their way count.
    if (probeSocket_) probeSocket_->DeliverWaiting();
    Append(test_->Summary());
    view_->SetControlButtons(test_->CloseBoxShown());
    view_->SetEscapeCloses(test_->EscapeCloses());
}

void LatencyPresenter::SendProbe(int round, std::uint32_t address, const std::vector<std::uint8_t>& probe) {
    std::int64_t sentNs = 0;
    const bool ok = probeSocket_ && probeSocket_->SendTo(address, kProbePort, probe, &sentNs);
    Append(test_->Sent(round, ok, sentNs));
}

void LatencyPresenter::OnArrival(const std::uint8_t* data, std::size_t size, const Datagram& answer) {
    if (test_) Append(test_->Arrival(answer.address, answer.port, data, size, answer.timeNs));
}

}  // namespace kestrova
