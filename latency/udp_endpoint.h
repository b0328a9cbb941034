// probeSocket: an IPv4 UDP endpoint with a settable local port, sends to an
// address already resolved (or to a dotted address or a host name looked up
// afresh), broadcast for an empty target, and one arrival per datagram of one
// byte or more, with its sender and arrival time, raised on the
// user-interface thread through the SocketWatch it is given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "latency/socket_api.h"
#include "latency/socket_watch.h"

namespace kestrova {

inline constexpr int kDefaultEndpointPort = 19730;
inline constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFFu;

class UdpEndpoint {
public:
    // Called once per datagram received; the bytes are valid for the call.
    // info.timeNs is its arrival on the clock of SocketApi::NowNs.
    using ArrivalHandler =
        std::function<void(const std::uint8_t* data, std::size_t size, const Datagram& info)>;

    // Starts the socket layer and opens on the default port. Nothing is
    // reported if either fails.
    UdpEndpoint(SocketApi& api, SocketWatch& watch, ArrivalHandler onArrival);
    // Switches notifications off, closes the socket, releases the layer.
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // A value below 1 is taken as 1. The current port again changes nothing,
    // even when the endpoint could not bind it; another port reopens on it.
    void SetPort(int port);
    // True when the datagram went out whole, or when there was nothing to
    // send. An empty target broadcasts and reopens the endpoint afterwards.
    // A host name is looked up here, blocking the caller.
    bool Send(const std::string& target, int remotePort, const std::vector<std::uint8_t>& bytes);
    // The same to an address already resolved (host byte order);
    // kBroadcastAddress broadcasts as an empty target does. When sentNs is
    // given, it gets SocketApi::NowNs read right before the datagram is
    // handed to the system (left alone when nothing is handed over).
    bool SendTo(std::uint32_t address, int remotePort, const std::vector<std::uint8_t>& bytes,
                std::int64_t* sentNs = nullptr);

    int Port() const { return port_; }
    bool IsOpen() const { return socket_ != kNoSocket; }

private:
    void Open();
    void Close();
    void OnReadable();
    long Transmit(std::uint32_t address, std::uint16_t port, const std::vector<std::uint8_t>& bytes,
                  std::int64_t* sentNs);

    SocketApi& api_;
    SocketWatch& watch_;
    ArrivalHandler onArrival_;
    bool started_ = false;
    int port_ = kDefaultEndpointPort;
    SocketHandle socket_ = kNoSocket;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace kestrova
