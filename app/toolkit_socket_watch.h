// The latency code's "tell me when this socket is readable", met by the
// toolkit's own event queue.
#pragma once

#include "latency/socket_watch.h"
#include "ui/toolkit.h"

namespace kestrova {

class ToolkitSocketWatch final : public SocketWatch {
public:
    explicit ToolkitSocketWatch(Toolkit& ui) : ui_(ui) {}
    void Watch(SocketHandle s, std::function<void()> onReadable) override {
        ui_.WatchSocket(static_cast<OsSocket>(s), std::move(onReadable));
    }
    void Unwatch(SocketHandle s) override { ui_.UnwatchSocket(static_cast<OsSocket>(s)); }

private:
    Toolkit& ui_;
};

}  // namespace kestrova
