// "Tell me when this socket is readable": the one thing the latency code
// needs of an event loop. The program hands in one that forwards to its
// window toolkit; the tests hand in one that polls.
#pragma once

#include <functional>

#include "latency/socket_api.h"

namespace kestrova {

class SocketWatch {
public:
    virtual ~SocketWatch() = default;

    // Calls onReadable on the user-interface thread whenever the socket has a
    // datagram waiting, and again while datagrams remain. At most one watch
    // per socket; a second call for the same socket replaces the callback.
    // Must not be called from inside that socket's own callback.
    virtual void Watch(SocketHandle s, std::function<void()> onReadable) = 0;
    // Stops the watch; no callback for the socket runs after this returns.
    // Unknown sockets are ignored. Safe to call from inside the callback.
    virtual void Unwatch(SocketHandle s) = 0;
};

}  // namespace kestrova
