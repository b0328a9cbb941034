// Hears every datagram that reaches a socket and hands it to the
// user-interface thread with its sender and its arrival time, on the clock of
// SocketApi::NowNs. How the arrival is timed depends on the platform, and
// this is where the difference stays:
//
//  * Linux (latency/posix/datagram_receiver.cpp): the kernel stamps each
//    datagram as it arrives; the socket is read on the user-interface thread
//    whenever the SocketWatch says a datagram waits.
//  * Windows (latency/win32/datagram_receiver.cpp): Winsock stamps nothing,
//    so a thread of the receiver's own waits in recvfrom, reads the
//    performance counter as the call returns and posts the datagrams through
//    the TaskQueue, those that come close together in one post. Closing the
//    socket ends the thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "latency/socket_api.h"
#include "latency/socket_watch.h"
#include "latency/task_queue.h"

namespace kestrova {

class DatagramReceiver {
public:
    // One call per datagram of one byte or more, on the user-interface
    // thread; the bytes are valid for the call. A datagram of zero bytes
    // gives none.
    using Handler = std::function<void(const std::uint8_t* data, std::size_t size, const Datagram& info)>;

    // Closes the socket and stops: no handler runs after this returns, not
    // even for a datagram already handed to the queue. It may be called from
    // inside the handler.
    virtual ~DatagramReceiver() = default;
    // Hands every datagram read and not yet handed over to the handler now,
    // in order, on the user-interface thread: before a test decides on what
    // has come (a datagram may wait a moment to be handed over with the
    // next). A receiver that keeps none waiting does nothing.
    virtual void DeliverWaiting() {}
};

// Takes the open socket s over (the receiver closes it; the caller may still
// send on it until then) and hands each datagram to onDatagram, later, never
// inside this call. api, watch and queue are borrowed and must outlive the
// receiver.
std::unique_ptr<DatagramReceiver> StartDatagramReceiver(SocketApi& api, SocketHandle s, SocketWatch& watch,
                                                        TaskQueue& queue, DatagramReceiver::Handler onDatagram);

// The same, read on the user-interface thread whenever the watch says a
// datagram waits, on every platform: the arrival time is the kernel's stamp
// where there is one, else the clock read as the notification is taken (on
// Windows, after whatever the thread did before it took it). For callers
// that have no queue; the program uses StartDatagramReceiver.
std::unique_ptr<DatagramReceiver> StartWatchedReceiver(SocketApi& api, SocketHandle s, SocketWatch& watch,
                                                       DatagramReceiver::Handler onDatagram);

}  // namespace kestrova
