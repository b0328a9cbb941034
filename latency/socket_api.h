// The few socket operations the UDP endpoint needs, IPv4 only, and the clock
// that times a datagram's flight. One implementation per platform:
// latency/posix/socket_api.cpp (BSD sockets), latency/win32/socket_api.cpp
// (Winsock 1.1). Addresses and ports are in host byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kestrova {

// An OS socket: a file descriptor on POSIX, a SOCKET on Windows. kNoSocket
// marks "none".
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// What ReceiveOne tells of a datagram besides its bytes: its sender and when
// it arrived, in nanoseconds on the clock of SocketApi::NowNs.
struct Datagram {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::int64_t timeNs = 0;
};

class SocketApi {
public:
    virtual ~SocketApi() = default;

    // Starts the platform's socket layer (WSAStartup 1.1); false on failure.
    // Balanced by Cleanup when Startup succeeded.
    virtual bool Startup() = 0;
    virtual void Cleanup() = 0;

    // A new IPv4 UDP socket bound to 0.0.0.0:port, or kNoSocket on failure
    // (nothing is left open then). No SO_REUSEADDR: a taken port fails.
    virtual SocketHandle OpenBound(std::uint16_t port) = 0;
    virtual void Close(SocketHandle s) = 0;

    // A dotted IPv4 address text ("a.b.c.d"); false for anything else.
    virtual bool ParseDotted(const std::string& text, std::uint32_t* address) = 0;
    // Looks the host name up (blocking) and gives its first IPv4 address.
    // Safe to call from any thread while the layer is started.
    virtual bool LookUp(const std::string& host, std::uint32_t* address) = 0;

    virtual bool SetBroadcast(SocketHandle s, bool on) = 0;
    // Sends one datagram; the number of bytes accepted, -1 on error.
    virtual long SendTo(SocketHandle s, std::uint32_t address, std::uint16_t port,
                        const std::uint8_t* data, std::size_t size) = 0;
    // Bytes waiting to be read (FIONREAD); -1 when the query fails.
    virtual long PendingBytes(SocketHandle s) = 0;
    // Receives one datagram; bytes received, -1 on error. Never blocks when a
    // datagram was reported waiting. info (may be null) gets the sender and
    // the arrival time: the kernel's receive timestamp where the platform
    // gives one (Linux: SO_TIMESTAMPNS, switched on by OpenBound), else the
    // clock read at once in this call.
    virtual long ReceiveOne(SocketHandle s, std::uint8_t* buffer, std::size_t capacity, Datagram* info) = 0;

    // Now, in nanoseconds, on the clock of the arrival times: CLOCK_REALTIME
    // on Linux (the clock of its receive timestamps), the performance
    // counter on Windows. Only differences mean anything. Any thread.
    virtual std::int64_t NowNs() = 0;
};

std::unique_ptr<SocketApi> MakeSocketApi();

}  // namespace kestrova
