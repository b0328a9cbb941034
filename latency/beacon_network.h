// The network of a comparison of all regions over the real sockets: one UDP
// socket bound to local port 3075, or to a port the system chooses when 3075
// is taken; look-ups on HostResolver's worker threads, all at once; each
// probe stamped with SocketApi::NowNs right before it is handed to the
// system; each datagram handed on with its sender, its bytes and its arrival
// time, through a DatagramReceiver (the kernel's receive stamp on Linux, the
// receive thread's on Windows).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "latency/comparison_network.h"
#include "latency/datagram_receiver.h"
#include "latency/host_resolver.h"
#include "latency/socket_api.h"
#include "latency/socket_watch.h"
#include "latency/task_queue.h"

namespace kestrova {

class BeaconNetwork final : public ComparisonNetwork {
public:
    // All borrowed; they must outlive the network (the socket layer also
    // every look-up started, HostResolver's rule).
    BeaconNetwork(SocketApi& api, SocketWatch& watch, TaskQueue& queue);
    // Stops receiving, closes the socket, drops the look-ups still running,
    // releases the socket layer. No callback runs after this.
    ~BeaconNetwork() override;
    BeaconNetwork(const BeaconNetwork&) = delete;
    BeaconNetwork& operator=(const BeaconNetwork&) = delete;

    Opened Open(Answer onAnswer) override;
    void LookUp(const std::string& host, LookedUp done) override;
    bool SendProbe(std::uint32_t address, const std::vector<std::uint8_t>& probe, std::int64_t* sentNs) override;
    void DeliverWaiting() override {
        if (receiver_) receiver_->DeliverWaiting();
    }

    // The local port bound; 0 when not open.
    int LocalPort() const { return localPort_; }

private:
    SocketApi& api_;
    SocketWatch& watch_;
    TaskQueue& queue_;
    bool started_ = false;
    SocketHandle socket_ = kNoSocket;
    Opened opened_ = Opened::Closed;
    int localPort_ = 0;
    Answer onAnswer_;
    std::unique_ptr<DatagramReceiver> receiver_;  // owns socket_
    HostResolver resolver_;  // last: destroyed first, so no look-up outlives the rest
};

}  // namespace kestrova
