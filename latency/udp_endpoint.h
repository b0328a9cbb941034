// probeSocket: an IPv4 UDP endpoint with a settable local port (and, when
// that port is taken, one the system chooses), sends to an address already
// resolved (or to a dotted address or a host name looked up afresh),
// broadcast for an empty target, and one arrival per datagram of one byte or
// more, with its sender and arrival time, raised on the user-interface
// thread through its DatagramReceiver.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "latency/datagram_receiver.h"
#include "latency/socket_api.h"
#include "latency/socket_watch.h"
#include "latency/task_queue.h"

namespace kestrova {

inline constexpr int kDefaultEndpointPort = 19730;

class UdpEndpoint {
public:
    // Called once per datagram received; the bytes are valid for the call.
    // info.timeNs is its arrival on the clock of SocketApi::NowNs.
    using ArrivalHandler =
        std::function<void(const std::uint8_t* data, std::size_t size, const Datagram& info)>;

    // Starts the socket layer and opens on the default port. Nothing is
    // reported if either fails. Datagrams come through StartDatagramReceiver
    // (on Windows a receive thread that stamps each one as it arrives).
    // All borrowed; they must outlive the endpoint.
    UdpEndpoint(SocketApi& api, SocketWatch& watch, TaskQueue& queue, ArrivalHandler onArrival);
    // The same without a queue: datagrams are read on the user-interface
    // thread when the watch says one waits (StartWatchedReceiver).
    UdpEndpoint(SocketApi& api, SocketWatch& watch, ArrivalHandler onArrival);
    // Stops receiving, closes the socket, releases the layer. No arrival is
    // raised after this.
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    // A value below 1 is taken as 1. The current port again changes nothing,
    // even when the endpoint could not bind it; another port reopens on it.
    void SetPort(int port);
    // Moves to port as SetPort does (a value below 1 taken as 1); when that
    // port cannot be bound, opens on a port the system chooses instead.
    // Returns the local port bound, 0 when no socket could be opened. Asking
    // again for the port of the previous call changes nothing and tells the
    // port bound: a port is tried once.
    int TakePort(int port);
    // Sends the bytes to an address already resolved (host byte order; host
    // names are looked up off the user-interface thread by HostResolver).
    // True when the datagram went out whole, or when there was nothing to
    // send. kBroadcastAddress broadcasts, and the endpoint is reopened
    // afterwards, broadcasting off again. When sentNs is
    // given, it gets SocketApi::NowNs read right before the datagram is
    // handed to the system (left alone when nothing is handed over).
    bool SendTo(std::uint32_t address, int remotePort, const std::vector<std::uint8_t>& bytes,
                std::int64_t* sentNs = nullptr);

    // Hands every datagram received and not yet handed over to the handler
    // now (DatagramReceiver::DeliverWaiting).
    void DeliverWaiting();

    // The port asked for; the port bound (0 without a socket).
    int Port() const { return port_; }
    int BoundPort() const { return boundPort_; }
    bool IsOpen() const { return socket_ != kNoSocket; }

private:
    void Open();
    // Opens on this local port (0: the system chooses); false when it cannot.
    bool OpenOn(std::uint16_t port);
    void Close();
    long Transmit(std::uint32_t address, std::uint16_t port, const std::vector<std::uint8_t>& bytes,
                  std::int64_t* sentNs);

    SocketApi& api_;
    SocketWatch& watch_;
    TaskQueue* queue_;  // null: the watched receiver
    ArrivalHandler onArrival_;
    bool started_ = false;
    int port_ = kDefaultEndpointPort;
    bool portTaken_ = false;  // TakePort has tried port_
    int boundPort_ = 0;
    SocketHandle socket_ = kNoSocket;
    std::unique_ptr<DatagramReceiver> receiver_;  // owns socket_ while it is open
};

}  // namespace kestrova
