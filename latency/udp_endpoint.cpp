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

UdpEndpoint::UdpEndpoint(SocketApi& api, SocketWatch& watch, ArrivalHandler onArrival)
    : api_(api), watch_(watch), onArrival_(std::move(onArrival)) {
    started_ = api_.Startup();
    Open();
}

UdpEndpoint::~UdpEndpoint() {
    Close();
    if (started_) api_.Cleanup();
}

void UdpEndpoint::Close() {
    if (socket_ == kNoSocket) return;
    watch_.Unwatch(socket_);
    api_.Close(socket_);
    socket_ = kNoSocket;
}

void UdpEndpoint::Open() {
    if (!started_) return;
    Close();
    std::uint16_t port = 0;
    if (!ToPort(port_, &port)) return;
    SocketHandle s = api_.OpenBound(port);
    if (s == kNoSocket) return;
    socket_ = s;
    watch_.Watch(s, [this] { OnReadable(); });
}

void UdpEndpoint::SetPort(int port) {
    if (port < 1) port = 1;
    if (port == port_) return;
    port_ = port;
    Open();
}

bool UdpEndpoint::Send(const std::string& target, int remotePort,
                       const std::vector<std::uint8_t>& bytes) {
    std::uint32_t address = kBroadcastAddress;
    if (!target.empty() && socket_ != kNoSocket && !bytes.empty() &&
        !api_.ParseDotted(target, &address) && !api_.LookUp(target, &address)) {
        return false;
    }
    return SendTo(address, remotePort, bytes);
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
    // Reopening leaves broadcasting off again.
    Open();
    return sent == static_cast<long>(bytes.size());
}

long UdpEndpoint::Transmit(std::uint32_t address, std::uint16_t port, const std::vector<std::uint8_t>& bytes,
                           std::int64_t* sentNs) {
    if (sentNs) *sentNs = api_.NowNs();
    return api_.SendTo(socket_, address, port, bytes.data(), bytes.size());
}

void UdpEndpoint::OnReadable() {
    if (socket_ == kNoSocket) return;
    long waiting = api_.PendingBytes(socket_);
    if (waiting < 0) return;
    buffer_.resize(waiting < 1 ? 1 : static_cast<std::size_t>(waiting));
    Datagram info;
    long got = api_.ReceiveOne(socket_, buffer_.data(), buffer_.size(), &info);
    if (got <= 0) return;
    if (onArrival_) onArrival_(buffer_.data(), static_cast<std::size_t>(got), info);
}

}  // namespace kestrova
