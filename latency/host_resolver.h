// Looks a host name up away from the user-interface thread: the name goes to
// a worker thread, and the answer comes back through the TaskQueue, so a slow
// or dead resolver never holds the windows up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "latency/socket_api.h"
#include "latency/task_queue.h"

namespace kestrova {

class HostResolver {
public:
    // ok is false when the name cannot be looked up; address is the first
    // IPv4 address of the answer, host byte order (0 when !ok).
    using Done = std::function<void(bool ok, std::uint32_t address)>;

    // Both are borrowed. The queue must outlive the resolver; the socket
    // layer must outlive every look-up started, even one still running after
    // the resolver is gone (the program's lives as long as the process).
    HostResolver(SocketApi& api, TaskQueue& queue);
    // Never blocks on a look-up still running; no done runs after this.
    ~HostResolver();
    HostResolver(const HostResolver&) = delete;
    HostResolver& operator=(const HostResolver&) = delete;

    // A dotted IPv4 address answers at once, inside this call. Anything else
    // is looked up on a worker thread and done runs later on the
    // user-interface thread, from the queue. Look-ups may overlap; each
    // start gets its own answer. An empty host does not resolve.
    void Start(const std::string& host, Done done);

private:
    struct Shared;
    SocketApi& api_;
    TaskQueue& queue_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace kestrova
