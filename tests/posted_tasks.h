// Tasks handed in from any thread to a test's poll() loop: a locked queue and
// a pipe whose read end the loop polls, one byte written per task. Shared by
// the recording fake of the toolkit and the latency tests' loop.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <mutex>

namespace kestrova::testing {

class PostedTasks {
public:
    PostedTasks() { ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK); }
    ~PostedTasks() {
        for (int fd : wake_) {
            if (fd >= 0) ::close(fd);
        }
    }
    PostedTasks(const PostedTasks&) = delete;
    PostedTasks& operator=(const PostedTasks&) = delete;

    // Any thread.
    void Post(std::function<void()> task) {
        std::lock_guard<std::mutex> hold(lock_);
        tasks_.push_back(std::move(task));
        const char byte = 1;
        // A full pipe wakes the loop already.
        [[maybe_unused]] ssize_t written = ::write(wake_[1], &byte, 1);
    }

    // The descriptor to poll for POLLIN.
    int WakeFd() const { return wake_[0]; }

    // On the loop's thread: runs the tasks posted so far, in posting order.
    void RunAll() {
        char bytes[64];
        while (::read(wake_[0], bytes, sizeof bytes) > 0) {
        }
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard<std::mutex> hold(lock_);
            ready.swap(tasks_);
        }
        for (auto& task : ready) task();
    }

private:
    std::mutex lock_;
    std::deque<std::function<void()>> tasks_;
    int wake_[2] = {-1, -1};
};

}  // namespace kestrova::testing
