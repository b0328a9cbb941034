// Shared pieces of the tests that work on real files and drive the whole
// program through the recording fake over the real POSIX layer.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/program.h"
#include "tests/fake_toolkit.h"

namespace kestrova::testing {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The program as main() builds it, with the fake in place of the windows.
struct ProgramOnPosix {
    FakeToolkit ui;
    std::unique_ptr<Platform> os = MakePlatform();
    std::unique_ptr<ProfileStore> files = MakeProfileStore();
    std::unique_ptr<SocketApi> sockets = MakeSocketApi();
    Program program{ui, *os, *files, *sockets};
};

}  // namespace kestrova::testing
