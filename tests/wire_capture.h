// The probes and answers as they cross the player's side of the wire: a
// packet socket in the player namespace, stamped by the kernel, on a thread
// of its own. A probe leaves 192.0.2.1 from UDP port 3075; an answer comes
// back to that port. Each answer's wire round trip is measured from the last
// probe before it, as the program measures it from its last send.
#pragma once

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova::testing {

class WireCapture {
public:
    struct Packet {
        std::int64_t timeNs;
        bool probe;  // leaving the player; else an answer coming back
    };

    WireCapture() {
        // ETH_P_ALL: a socket of one protocol would not see what leaves.
        fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
        if (fd_ < 0) return;
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        thread_ = std::thread([this] { Run(); });
    }
    ~WireCapture() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    WireCapture(const WireCapture&) = delete;
    WireCapture& operator=(const WireCapture&) = delete;

    bool ok() const { return fd_ >= 0; }

    std::vector<Packet> Packets() {
        std::lock_guard<std::mutex> hold(lock_);
        return packets_;
    }

    // One round trip per answer, in milliseconds, in order.
    std::vector<double> RoundTripsMs() {
        std::vector<double> trips;
        std::int64_t lastProbe = -1;
        for (const Packet& p : Packets()) {
            if (p.probe) lastProbe = p.timeNs;
            else if (lastProbe >= 0) trips.push_back(static_cast<double>(p.timeNs - lastProbe) / 1e6);
        }
        return trips;
    }

private:
    void Run() {
        const std::uint32_t player = htonl(0xC0000201);  // 192.0.2.1
        std::vector<std::uint8_t> buffer(2048);
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            sockaddr_ll from{};
            iovec data{buffer.data(), buffer.size()};
            alignas(cmsghdr) char control[256];
            msghdr m{};
            m.msg_name = &from;
            m.msg_namelen = sizeof from;
            m.msg_iov = &data;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const ssize_t got = ::recvmsg(fd_, &m, MSG_DONTWAIT);
            if (got < static_cast<ssize_t>(sizeof(iphdr) + sizeof(udphdr))) continue;
            if (from.sll_protocol != htons(ETH_P_IP)) continue;
            std::int64_t stamp = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec t{};
                    std::memcpy(&t, CMSG_DATA(c), sizeof t);
                    stamp = static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
                }
            }
            iphdr ip{};
            std::memcpy(&ip, buffer.data(), sizeof ip);
            if (ip.protocol != IPPROTO_UDP || static_cast<ssize_t>(ip.ihl * 4 + sizeof(udphdr)) > got) continue;
            udphdr udp{};
            std::memcpy(&udp, buffer.data() + ip.ihl * 4, sizeof udp);
            const bool probe = ip.saddr == player && ntohs(udp.source) == 3075;
            const bool answer = ip.daddr == player && ntohs(udp.dest) == 3075;
            if (!probe && !answer) continue;
            std::lock_guard<std::mutex> hold(lock_);
            packets_.push_back({stamp, probe});
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<Packet> packets_;
};

}  // namespace kestrova::testing
