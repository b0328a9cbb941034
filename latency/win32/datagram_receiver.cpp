// On Windows nothing stamps a datagram as it arrives, and a notification
// through the window's message queue waits behind whatever the window is
// doing (painting, a handler, a box). So each socket gets a thread of its own
// that waits for its receive to complete and reads the performance counter
// the moment it does; the datagram, its sender and that stamp go to the
// user-interface thread through the TaskQueue.
//
// Datagrams are handed over together: all that come within a short hold
// from the first, by one post. Each post wakes the window's thread (under
// Wine a round trip to wineserver as well), and each answer handed over
// alone may cost the comparison a repaint of its own; the stamps do not wait
// for the hand-over.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "latency/datagram_receiver.h"

namespace kestrova {

namespace {

// Room for the largest UDP datagram.
constexpr int kLargestDatagram = 65536;
// Datagrams waiting for the user-interface thread. Past this the thread
// reads and drops what comes: a flood cannot grow the memory without end,
// and a datagram kept waiting in the socket instead would be stamped late.
constexpr std::size_t kMostWaiting = 512;
// A datagram waits this long for others to come with it: a delay no one
// sees in a line or a table row (the comparison's table is redrawn 40 ms
// after a change in any case).
constexpr std::int64_t kHoldNs = 40'000'000;
// ... unless this many wait: a flood is handed over in steady portions.
constexpr std::size_t kHandOverAtOnce = 64;

// Errors after which recvfrom works again: an ICMP "port unreachable" for an
// earlier send, a datagram larger than the buffer, a network reset.
bool PassingError(int error) {
    return error == WSAECONNRESET || error == WSAEMSGSIZE || error == WSAENETRESET;
}

class ThreadedReceiver final : public DatagramReceiver {
public:
    ThreadedReceiver(SocketApi& api, SocketHandle s, TaskQueue& queue, Handler onDatagram)
        : api_(api), socket_(s), queue_(queue), shared_(std::make_shared<Shared>()) {
        shared_->handler = std::move(onDatagram);
        thread_ = std::thread([this] { Run(); });
    }

    ~ThreadedReceiver() override {
        {
            // Under the lock: once it is taken here the thread hands nothing
            // more over, and a task posted before finds the flag (or nothing
            // waiting) and does nothing.
            std::lock_guard<std::mutex> hold(shared_->lock);
            shared_->gone = true;
            shared_->waiting.clear();
        }
        stopping_ = true;
        // Closing the socket completes the receive under way.
        api_.Close(socket_);
        if (thread_.joinable()) thread_.join();
    }
    ThreadedReceiver(const ThreadedReceiver&) = delete;
    ThreadedReceiver& operator=(const ThreadedReceiver&) = delete;

    void DeliverWaiting() override {
        // A copy: a handler may end the receiver, and shared_ with it.
        const std::shared_ptr<Shared> shared = shared_;
        HandOver(shared);
    }

private:
    struct Waiting {
        std::vector<std::uint8_t> bytes;
        Datagram info;
    };
    // What the posted tasks share with the receiver; it outlives the
    // receiver while tasks hold it.
    struct Shared {
        std::mutex lock;
        bool gone = false;  // written on the user-interface thread, under the lock
        // Datagrams read and not yet handed over, oldest first, and whether
        // a task to hand them over is on its way: one post for however many
        // come before the user-interface thread takes them (under Wine a
        // post and the wake-up it brings are round trips to wineserver).
        std::vector<Waiting> waiting;
        bool posted = false;
        Handler handler;  // called on the user-interface thread only
    };

    // On the user-interface thread: every datagram waiting, in the order
    // they came.
    static void HandOver(const std::shared_ptr<Shared>& shared) {
        std::vector<Waiting> batch;
        {
            std::lock_guard<std::mutex> hold(shared->lock);
            batch.swap(shared->waiting);
            shared->posted = false;
        }
        for (const Waiting& datagram : batch) {
            // gone is set on this thread, so it cannot change while a handler
            // runs. A copy of the handler: it may end the receiver.
            if (shared->gone) return;
            Handler handler = shared->handler;
            if (handler) handler(datagram.bytes.data(), datagram.bytes.size(), datagram.info);
        }
    }

    // Posts the hand-over of what waits, unless one is on its way. A task
    // the queue drops unrun (it is going away) lets the next one post.
    void PostHandOver() {
        {
            std::lock_guard<std::mutex> hold(shared_->lock);
            if (shared_->posted || shared_->waiting.empty()) return;
            shared_->posted = true;
        }
        auto ran = std::make_shared<bool>(false);
        std::shared_ptr<void> ticket(nullptr, [shared = shared_, ran](void*) {
            if (*ran) return;
            std::lock_guard<std::mutex> hold(shared->lock);
            shared->posted = false;
        });
        queue_.Post([shared = shared_, ticket = std::move(ticket), ran] {
            *ran = true;
            HandOver(shared);
        });
    }

    // What waits with no hand-over on its way, and how many.
    std::size_t Unposted() {
        std::lock_guard<std::mutex> hold(shared_->lock);
        return shared_->posted ? 0 : shared_->waiting.size();
    }

    // The hand-over of what waits with none on its way: at the end of the
    // hold that began with the first of them, or at once when many wait;
    // returns the time left of the hold, in ms.
    DWORD HandOverOrHold() {
        const std::size_t unposted = Unposted();
        if (unposted == 0) {
            holding_ = false;
            return INFINITE;
        }
        const std::int64_t now = api_.NowNs();
        if (!holding_) {
            holding_ = true;
            holdEnds_ = now + kHoldNs;
        }
        if (now >= holdEnds_ || unposted >= kHandOverAtOnce) {
            PostHandOver();
            holding_ = false;
            return INFINITE;
        }
        return static_cast<DWORD>((holdEnds_ - now + 999'999) / 1'000'000);
    }

    // One receive is always under way, overlapped: the thread wakes the
    // moment it completes (as it would in a blocking recvfrom) and reads the
    // clock then, and can still end a hold while it waits.
    void Run() {
        std::vector<std::uint8_t> buffer(kLargestDatagram);
        const HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!done) return;
        for (;;) {
            sockaddr_in from{};
            int fromLength = sizeof from;
            WSABUF into{static_cast<ULONG>(buffer.size()), reinterpret_cast<char*>(buffer.data())};
            WSAOVERLAPPED overlapped{};
            overlapped.hEvent = done;
            ::ResetEvent(done);
            DWORD got = 0, flags = 0;
            bool ok = ::WSARecvFrom(static_cast<SOCKET>(socket_), &into, 1, &got, &flags,
                                    reinterpret_cast<sockaddr*>(&from), &fromLength, &overlapped, nullptr) == 0;
            int error = ok ? 0 : ::WSAGetLastError();
            if (error == WSA_IO_PENDING) {
                // Closing the socket (the receiver going) completes it too.
                while (::WaitForSingleObject(done, HandOverOrHold()) == WAIT_TIMEOUT) {
                }
                ok = ::WSAGetOverlappedResult(static_cast<SOCKET>(socket_), &overlapped, &got, TRUE, &flags) != FALSE;
                error = ok ? 0 : ::WSAGetLastError();
            }
            const std::int64_t arrived = api_.NowNs();
            if (stopping_) break;
            if (!ok) {
                if (PassingError(error)) continue;
                break;  // the socket is gone or broken: nothing more will come
            }
            if (got == 0) continue;
            Datagram info;
            info.address = ntohl(from.sin_addr.s_addr);
            info.port = ntohs(from.sin_port);
            info.timeNs = arrived;
            {
                std::lock_guard<std::mutex> hold(shared_->lock);
                if (shared_->gone) break;
                if (shared_->waiting.size() < kMostWaiting) {
                    shared_->waiting.push_back({std::vector<std::uint8_t>(buffer.begin(), buffer.begin() + got), info});
                }
            }
            HandOverOrHold();
        }
        ::CloseHandle(done);
    }

    SocketApi& api_;
    SocketHandle socket_;
    TaskQueue& queue_;
    std::shared_ptr<Shared> shared_;
    std::atomic<bool> stopping_{false};
    // Whether datagrams are held, and until when (on the receive thread
    // only).
    bool holding_ = false;
    std::int64_t holdEnds_ = 0;
    std::thread thread_;  // last: started once the rest is in place
};

}  // namespace

std::unique_ptr<DatagramReceiver> StartDatagramReceiver(SocketApi& api, SocketHandle s, SocketWatch&,
                                                        TaskQueue& queue, DatagramReceiver::Handler onDatagram) {
    return std::make_unique<ThreadedReceiver>(api, s, queue, std::move(onDatagram));
}

}  // namespace kestrova
