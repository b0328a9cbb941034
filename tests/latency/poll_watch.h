// A small event loop for the latency tests: poll() on the watched sockets and
// on a pipe that wakes it for posted tasks, run by the test itself. It is the
// SocketWatch and the TaskQueue the latency code is given. No toolkit, no
// Program.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "latency/socket_watch.h"
#include "latency/task_queue.h"

namespace kestrova::testing {

class PollWatch final : public SocketWatch, public TaskQueue {
public:
    PollWatch() { ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK); }
    ~PollWatch() override {
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    PollWatch(const PollWatch&) = delete;
    PollWatch& operator=(const PollWatch&) = delete;

    void Watch(SocketHandle s, std::function<void()> onReadable) override { sockets_[s] = std::move(onReadable); }
    void Unwatch(SocketHandle s) override { sockets_.erase(s); }

    // Any thread; runs in Pump, on the thread that pumps.
    void Post(std::function<void()> task) override {
        std::lock_guard<std::mutex> hold(lock_);
        posted_.push_back(std::move(task));
        const char byte = 1;
        [[maybe_unused]] ssize_t written = ::write(wake_[1], &byte, 1);
    }

    std::size_t WatchedSockets() const { return sockets_.size(); }

    // Runs the callbacks of readable sockets and the posted tasks for ms
    // milliseconds, or until done returns true. Returns whether done became
    // true.
    bool Pump(int ms, const std::function<bool()>& done = nullptr) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (done && done()) return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return done ? done() : true;
            std::vector<pollfd> fds;
            for (const auto& [s, cb] : sockets_) fds.push_back({static_cast<int>(s), POLLIN, 0});
            fds.push_back({wake_[0], POLLIN, 0});
            if (::poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
            for (const pollfd& fd : fds) {
                if ((fd.revents & (POLLIN | POLLERR)) == 0) continue;
                if (fd.fd == wake_[0]) {
                    RunPosted();
                    continue;
                }
                auto it = sockets_.find(fd.fd);
                if (it == sockets_.end()) continue;  // unwatched by an earlier callback
                auto callback = it->second;
                callback();
            }
        }
    }

private:
    void RunPosted() {
        char bytes[64];
        while (::read(wake_[0], bytes, sizeof bytes) > 0) {
        }
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> hold(lock_);
            tasks.swap(posted_);
        }
        for (auto& task : tasks) task();
    }

    std::map<SocketHandle, std::function<void()>> sockets_;
    std::mutex lock_;
    std::deque<std::function<void()>> posted_;
    int wake_[2] = {-1, -1};
};

}  // namespace kestrova::testing
