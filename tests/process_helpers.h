// Runs a copy of /bin/sleep under a chosen file name, so the process list
// shows that name, until destroyed.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace kestrova::testing {

class NamedProcess {
public:
    explicit NamedProcess(const std::string& name) {
        static std::atomic<int> serial{0};
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() /
               ("kestrova-proc-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        fs::create_directories(dir_);
        fs::copy_file("/bin/sleep", dir_ / name, fs::copy_options::overwrite_existing);
        std::string path = (dir_ / name).string();
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
        if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
        // The name shows once the new program is running.
        for (int i = 0; i < 400 && pid_ > 0; ++i) {
            std::error_code ec;
            if (fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec).filename() == name) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~NamedProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    NamedProcess(const NamedProcess&) = delete;
    NamedProcess& operator=(const NamedProcess&) = delete;
    bool running() const { return pid_ > 0; }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

}  // namespace kestrova::testing
