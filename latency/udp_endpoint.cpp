#include "latency/udp_endpoint.h"

#include <utility>

namespace kestrova {

namespace {
// Ports above the 16-bit range cannot be bound or addressed.
bool ToPort(int value, std::uint16_t* port) {
    if (value < 1) value = 1;
    if (value > 65535) return false;
    *port = static_cast<std::uint16_t>(value);
    return true;
}
}  // namespace

UdpEndpoint::UdpEndpoint(SocketApi& api, SocketWatch& watch, TaskQueue& queue, ArrivalHandler onArrival)
    : api_(api), watch_(watch), queue_(&queue), onArrival_(std::move(onArrival)) {
    started_ = api_.Startup();
    Open();
}

UdpEndpoint::UdpEndpoint(SocketApi& api, SocketWatch& watch, ArrivalHandler onArrival)
    : api_(api), watch_(watch), queue_(nullptr), onArrival_(std::move(onArrival)) {
    started_ = api_.Startup();
    Open();
}

UdpEndpoint::~UdpEndpoint() {
    Close();
    if (started_) api_.Cleanup();
}

void UdpEndpoint::Close() {
    // The receiver closes the socket (and on Windows ends its thread).
    receiver_.reset();
    socket_ = kNoSocket;
    boundPort_ = 0;
}

void UdpEndpoint::Open() {
    std::uint16_t port = 0;
    if (!ToPort(port_, &port)) {
        Close();
        return;
    }
    OpenOn(port);
}

bool UdpEndpoint::OpenOn(std::uint16_t port) {
    Close();
    if (!started_) return false;
    const SocketHandle s = api_.OpenBound(port);
    if (s == kNoSocket) return false;
    socket_ = s;
    boundPort_ = port != 0 ? port : api_.LocalPort(s);
    auto handler = [this](const std::uint8_t* data, std::size_t size, const Datagram& info) {
        if (onArrival_) onArrival_(data, size, info);
    };
    receiver_ = queue_ ? StartDatagramReceiver(api_, s, watch_, *queue_, handler)
                       : StartWatchedReceiver(api_, s, watch_, handler);
    return true;
}

void UdpEndpoint::SetPort(int port) {
    if (port < 1) port = 1;
    if (port == port_) return;
    port_ = port;
    portTaken_ = false;
    Open();
}

int UdpEndpoint::TakePort(int port) {
    if (port < 1) port = 1;
    if (port == port_ && portTaken_) return boundPort_;
    portTaken_ = true;
    if (port != port_ || !IsOpen()) {
        port_ = port;
        Open();
    }
    // Port 0: the system chooses a free one.
    if (!IsOpen()) OpenOn(0);
    return boundPort_;
}

bool UdpEndpoint::SendTo(std::uint32_t address, int remotePort, const std::vector<std::uint8_t>& bytes,
                         std::int64_t* sentNs) {
    std::uint16_t port = 0;
    bool portOk = ToPort(remotePort, &port);
    if (socket_ == kNoSocket) return false;
    if (bytes.empty()) return true;
    if (!portOk) return false;

    if (address != kBroadcastAddress) {
        return Transmit(address, port, bytes, sentNs) == static_cast<long>(bytes.size());
    }
    if (!api_.SetBroadcast(socket_, true)) return false;
    long sent = Transmit(address, port, bytes, sentNs);
    // Reopening leaves broadcasting off again; on the port bound, so the
    // answers find it also when the system chose it.
    const auto bound = static_cast<std::uint16_t>(boundPort_);
    if (!OpenOn(bound)) Open();
    return sent == static_cast<long>(bytes.size());
}

long UdpEndpoint::Transmit(std::uint32_t address, std::uint16_t port, const std::vector<std::uint8_t>& bytes,
                           std::int64_t* sentNs) {
    if (sentNs) *sentNs = api_.NowNs();
    return api_.SendTo(socket_, address, port, bytes.data(), bytes.size());
}

void UdpEndpoint::DeliverWaiting() {
    if (receiver_) receiver_->DeliverWaiting();
}

}  // namespace kestrova
