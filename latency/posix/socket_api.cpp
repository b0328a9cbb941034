// BSD sockets under the UDP endpoint.
#include "latency/socket_api.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kestrova {

namespace {

class PosixSocketApi final : public SocketApi {
public:
    bool Startup() override { return true; }
    void Cleanup() override {}

    SocketHandle OpenBound(std::uint16_t port) override {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return kNoSocket;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return kNoSocket;
        }
        return fd;
    }

    void Close(SocketHandle s) override { ::close(static_cast<int>(s)); }

    bool ParseDotted(const std::string& text, std::uint32_t* address) override {
        in_addr a{};
        if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
        *address = ntohl(a.s_addr);
        return true;
    }

    bool LookUp(const std::string& host, std::uint32_t* address) override {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
        *address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
        ::freeaddrinfo(found);
        return true;
    }

    bool SetBroadcast(SocketHandle s, bool on) override {
        int value = on ? 1 : 0;
        return ::setsockopt(static_cast<int>(s), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
    }

    long SendTo(SocketHandle s, std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                std::size_t size) override {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(address);
        to.sin_port = htons(port);
        ssize_t sent;
        do {
            sent = ::sendto(static_cast<int>(s), data, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        } while (sent < 0 && errno == EINTR);
        return static_cast<long>(sent);
    }

    long PendingBytes(SocketHandle s) override {
        int waiting = 0;
        if (::ioctl(static_cast<int>(s), FIONREAD, &waiting) != 0) return -1;
        return waiting;
    }

    long ReceiveOne(SocketHandle s, std::uint8_t* buffer, std::size_t capacity) override {
        ssize_t got;
        do {
            got = ::recvfrom(static_cast<int>(s), buffer, capacity, 0, nullptr, nullptr);
        } while (got < 0 && errno == EINTR);
        return static_cast<long>(got);
    }
};

}  // namespace

std::unique_ptr<SocketApi> MakeSocketApi() { return std::make_unique<PosixSocketApi>(); }

}  // namespace kestrova
