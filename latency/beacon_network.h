// The network of a comparison of all regions over the real sockets: one UDP
// socket bound to local port 3075, or to a port the system chooses when 3075
// is taken; look-ups on HostResolver's worker threads; each probe stamped
// with SocketApi::NowNs right before it is handed to the system; each
// datagram handed on with its sender and its arrival time (the kernel's
// receive stamp where there is one).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "latency/comparison_network.h"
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
    // Closes the socket, drops the look-ups still running, releases the
    // socket layer. No callback runs after this.
    ~BeaconNetwork() override;
    BeaconNetwork(const BeaconNetwork&) = delete;
    BeaconNetwork& operator=(const BeaconNetwork&) = delete;

    Opened Open(Answer onAnswer) override;
    void LookUp(const std::string& host, LookedUp done) override;
    bool SendProbe(std::uint32_t address, std::int64_t* sentNs) override;

private:
    // Look-ups run a few at a time: thirteen worker threads in the socket
    // layer at once gain nothing on a name cache and strain some layers.
    static constexpr int kLookUpsAtOnce = 3;
    struct Waiting {
        std::string host;
        LookedUp done;
    };
    void StartWaitingLookUps();
    void OnReadable();

    SocketApi& api_;
    SocketWatch& watch_;
    bool started_ = false;
    SocketHandle socket_ = kNoSocket;
    Opened opened_ = Opened::Closed;
    Answer onAnswer_;
    std::vector<std::uint8_t> probe_;
    std::vector<std::uint8_t> buffer_;
    std::deque<Waiting> waiting_;
    int running_ = 0;
    HostResolver resolver_;  // last: destroyed first, so no look-up outlives the rest
};

}  // namespace kestrova
