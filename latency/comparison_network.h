// What a comparison of all regions needs of the network: one UDP socket on
// local port 3075 (or one the system chooses when 3075 is taken), look-ups
// that never block the caller, probes stamped with the time they left, and
// every datagram received with its sender, its bytes and its arrival time.
// BeaconNetwork (latency/beacon_network.h) is the real one; tests hand in
// their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

class ComparisonNetwork {
public:
    // A datagram of size bytes (one or more, valid for the call) from
    // address:port (host byte order), received at receivedNs on the clock
    // that stamps the sends.
    using Answer = std::function<void(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                                      std::size_t size, std::int64_t receivedNs)>;
    // A look-up is done: ok and the first IPv4 address, or not ok.
    using LookedUp = std::function<void(bool ok, std::uint32_t address)>;

    enum class Opened { OnFixedPort, OnSystemPort, Closed };

    // Destruction closes the socket and drops the look-ups still running:
    // no callback runs after it.
    virtual ~ComparisonNetwork() = default;

    // Opens the socket. Answers then come on the user-interface thread, one
    // call per datagram, never inside another call of this interface.
    virtual Opened Open(Answer onAnswer) = 0;
    // Starts a look-up; done runs on the user-interface thread, later for a
    // host name (a dotted address may answer inside this call). Look-ups
    // run side by side, each as soon as it is asked for.
    virtual void LookUp(const std::string& host, LookedUp done) = 0;
    // Sends the probe's bytes to address, port 3075; true when they went out
    // whole, with the time they were handed to the system in *sentNs.
    virtual bool SendProbe(std::uint32_t address, const std::vector<std::uint8_t>& probe, std::int64_t* sentNs) = 0;
    // Hands every datagram received and not yet handed to onAnswer over now,
    // before the caller decides on what has come.
    virtual void DeliverWaiting() {}
};

}  // namespace kestrova
