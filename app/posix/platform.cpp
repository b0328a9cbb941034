// The application shell's view of a POSIX system.
#include "app/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

extern char** environ;

namespace kestrova {

namespace {

// Reads /proc/PID/comm: the executable's file name as the kernel keeps it
// (the first 15 bytes). A game under Wine or Proton shows its .exe name here.
bool ReadComm(int procFd, const char* pid, std::string* name) {
    std::string path = std::string(pid) + "/comm";
    int fd = ::openat(procFd, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[64];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0) return false;
    std::string text(buffer, static_cast<std::size_t>(got));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    *name = text.substr(0, text.find('\0'));
    return true;
}

bool IsPid(const char* name) {
    if (*name == '\0') return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

class PosixPlatform final : public Platform {
public:
    bool ForEachProcessName(const std::function<bool(std::string_view)>& visit) override {
        DIR* proc = ::opendir("/proc");
        if (proc == nullptr) return false;
        int procFd = ::dirfd(proc);
        while (dirent* entry = ::readdir(proc)) {
            if (!IsPid(entry->d_name)) continue;
            std::string name;
            // A process that ended since the listing is passed over.
            if (!ReadComm(procFd, entry->d_name, &name)) continue;
            if (visit(name)) break;
        }
        ::closedir(proc);
        return true;
    }

    std::string ReadEnvironmentText(const std::string& name) override {
        const char* value = std::getenv(name.c_str());
        return value ? std::string(value) : std::string();
    }

    void OpenWebPage(const std::string& url) override {
        // xdg-open started directly, with the address as one argument: no
        // shell ever sees it. A detached grandchild keeps us from waiting on
        // the browser and from leaving a zombie.
        pid_t child = ::fork();
        if (child < 0) return;
        if (child == 0) {
            ::setsid();
            pid_t pid = 0;
            char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
            int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
            ::_exit(rc == 0 ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }

    std::int32_t UptimeMs() override {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::uint64_t ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
    }

    [[noreturn]] void TerminateProcess(int exitCode) override {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
};

}  // namespace

std::unique_ptr<Platform> MakePlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace kestrova
