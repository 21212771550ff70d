#pragma once
// A benchmark that needs a display, a session bus and a keyring of its own runs inside the
// tests' private session: started here (scripts/lib/headless) when the process is not in one,
// the GNOME Wayland session with ZURORU_SESSION=wayland.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zuroru {

// Returns when inside the private session; else runs this program again inside a new one
// (with a screen of `screen`, "WxHxDEPTH", unless ZURORU_SCREEN says otherwise) and never
// returns.
inline void enterPrivateSession(int argc, char** argv, const char* screen) {
    if (std::getenv("ZURORU_SESSION_DIR")) return;
    setenv("ZURORU_SCREEN", screen, 0);
    // The Wayland session's helper programs (ZURORU_SESSION=wayland) are this build's.
    setenv("ZURORU_BUILD_DIR", ZURORU_BUILD_DIR, 0);
    std::string headless = std::string(ZURORU_SOURCE_DIR) + "/scripts/lib/headless";
    std::string self = std::filesystem::read_symlink("/proc/self/exe");
    std::vector<char*> args = {headless.data(), self.data()};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(headless.c_str(), args.data());
    std::perror("scripts/lib/headless");
    std::exit(1);
}

// The main of such a benchmark.
inline int runInPrivateSession(int argc, char** argv, const char* screen) {
    enterPrivateSession(argc, argv, screen);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace zuroru
