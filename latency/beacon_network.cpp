#include "latency/beacon_network.h"

#include <utility>

#include "latency/qos_probe.h"
#include "latency/region_comparison.h"

namespace kestrova {

namespace {
// The largest datagram kept: the bytes of an answer do not matter, only that
// it came, so anything longer is cut when it is read.
constexpr std::size_t kReadCapacity = 2048;
}  // namespace

BeaconNetwork::BeaconNetwork(SocketApi& api, SocketWatch& watch, TaskQueue& queue)
    : api_(api), watch_(watch), probe_(QosProbe()), resolver_(api, queue) {
    started_ = api_.Startup();
}

BeaconNetwork::~BeaconNetwork() {
    if (socket_ != kNoSocket) {
        watch_.Unwatch(socket_);
        api_.Close(socket_);
    }
    if (started_) api_.Cleanup();
}

ComparisonNetwork::Opened BeaconNetwork::Open(Answer onAnswer) {
    // Opened once; a second call tells how, and keeps the first handler.
    if (!started_ || socket_ != kNoSocket) return opened_;
    onAnswer_ = std::move(onAnswer);
    opened_ = Opened::OnFixedPort;
    socket_ = api_.OpenBound(static_cast<std::uint16_t>(kComparisonPort));
    if (socket_ == kNoSocket) {
        // Port 0: the system chooses a free one.
        socket_ = api_.OpenBound(0);
        opened_ = Opened::OnSystemPort;
    }
    if (socket_ == kNoSocket) {
        opened_ = Opened::Closed;
        return opened_;
    }
    watch_.Watch(socket_, [this] { OnReadable(); });
    return opened_;
}

void BeaconNetwork::LookUp(const std::string& host, LookedUp done) {
    waiting_.push_back({host, std::move(done)});
    StartWaitingLookUps();
}

void BeaconNetwork::StartWaitingLookUps() {
    while (running_ < kLookUpsAtOnce && !waiting_.empty()) {
        Waiting next = std::move(waiting_.front());
        waiting_.pop_front();
        ++running_;
        // The resolver runs no callback once it is gone, and it goes with
        // this network, so the callback may use it. The next look-up starts
        // before the answer is handed on: the handler may end the network.
        resolver_.Start(next.host, [this, done = std::move(next.done)](bool ok, std::uint32_t address) {
            --running_;
            StartWaitingLookUps();
            done(ok, address);
        });
    }
}

bool BeaconNetwork::SendProbe(std::uint32_t address, std::int64_t* sentNs) {
    if (socket_ == kNoSocket) return false;
    *sentNs = api_.NowNs();
    const long sent = api_.SendTo(socket_, address, static_cast<std::uint16_t>(kComparisonPort), probe_.data(),
                                  probe_.size());
    return sent == static_cast<long>(probe_.size());
}

void BeaconNetwork::OnReadable() {
    if (socket_ == kNoSocket) return;
    // One datagram per notification; the watch comes again while more wait,
    // so a flood is taken in turns with the window's own events.
    if (api_.PendingBytes(socket_) < 0) return;
    buffer_.resize(kReadCapacity);
    Datagram info;
    const long got = api_.ReceiveOne(socket_, buffer_.data(), buffer_.size(), &info);
    // An empty datagram is no answer (and no event, as for the endpoint).
    if (got <= 0) return;
    if (onAnswer_) onAnswer_(info.address, info.port, info.timeNs);
}

}  // namespace kestrova
