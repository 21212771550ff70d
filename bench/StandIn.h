#pragma once
// The local stand-in service for a benchmark: started on a free loopback port for the life of
// the process, stopped at its end.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zuroru {

struct StandIn {
    StandIn() {
        portFile = "/tmp/zuroru-bench-port-" + std::to_string(::getpid());
        std::string binary = std::string(ZURORU_BUILD_DIR) + "/vesk-devservice";
        std::vector<std::string> args = {binary,        "--port", "0",
                                         "--port-file", portFile, "--exit-with-parent"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start " + binary);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (port <= 0 && std::chrono::steady_clock::now() < deadline) {
            std::ifstream(portFile) >> port;
            if (port <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (port <= 0) throw std::runtime_error("the stand-in did not start");
    }
    ~StandIn() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        ::unlink(portFile.c_str());
    }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port); }

    pid_t pid = -1;
    int port = 0;
    std::string portFile;
};

}  // namespace zuroru
