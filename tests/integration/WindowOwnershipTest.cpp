// Which processes are this application's own (the parent chain in /proc), and the per-window
// memory that forgets a window id once another process holds it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "linux/adapters/process/OwnProcesses.h"
#include "linux/adapters/x11/WindowCache.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

using namespace zuroru;

namespace {

TEST(OwnProcessesTest, AProcessIsOursWhenItsParentChainReachesUs) {
    // 100 is this process; 400 and 401 name each other (read while processes came and went).
    std::map<int64_t, int64_t> parents = {{100, 50},  {101, 100}, {102, 101}, {200, 1},
                                          {201, 200}, {400, 401}, {401, 400}, {50, 1}};
    for (int64_t pid = 1000; pid < 1100; ++pid) parents[pid] = pid == 1000 ? 100 : pid - 1;
    adapters::ParentOf parentOf = [&](int64_t pid) -> std::optional<int64_t> {
        auto it = parents.find(pid);
        return it == parents.end() ? std::nullopt : std::optional<int64_t>(it->second);
    };
    struct Case {
        int64_t pid;
        bool ours;
    };
    for (const Case& c :
         {Case{100, true}, Case{101, true}, Case{102, true}, Case{50, false}, Case{1, false},
          Case{0, false}, Case{-5, false}, Case{201, false}, Case{300, false}, Case{400, false},
          Case{1030, true}, Case{1099, false}})  // 100 steps up: past the bound
        EXPECT_EQ(adapters::descendsFrom(c.pid, 100, parentOf), c.ours) << c.pid;
}

TEST(OwnProcessesTest, ReadsTheRealProcessTree) {
    EXPECT_EQ(adapters::parentFromProc(getpid()), getppid());
    EXPECT_TRUE(adapters::isOwnProcess(getpid()));
    EXPECT_FALSE(adapters::isOwnProcess(getppid()));
    EXPECT_FALSE(adapters::isOwnProcess(1));
    // A child, and the child it starts in turn (a name with a space and a parenthesis).
    testsupport::TempDir folder;
    testsupport::ChildProcess child(
        {{"sh", "-c", "cp /bin/sleep './sl eep)' && exec './sl eep)' 60 & wait"},
         {},
         "",
         folder.path()});
    EXPECT_TRUE(adapters::isOwnProcess(child.pid()));
    std::optional<int64_t> grandchild;
    ASSERT_TRUE(testsupport::waitFor([&] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const int64_t pid = std::stoll(name);
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            if (line.find("(sl eep))") != std::string::npos &&
                adapters::parentFromProc(pid) == child.pid())
                grandchild = pid;
        }
        return grandchild.has_value();
    }));
    EXPECT_TRUE(adapters::isOwnProcess(*grandchild));
    child.stop();
    EXPECT_FALSE(adapters::isOwnProcess(child.pid()));
}

TEST(WindowCacheTest, AReusedIdWithANewProcessIsLearntAfresh) {
    adapters::WindowCache<std::string> cache;
    cache.put(7, 100, "calc");
    cache.put(8, 100, "calc");
    ASSERT_NE(cache.find(7, 100), nullptr);
    EXPECT_EQ(*cache.find(7, 100), "calc");
    // The calculator ended; the X server gave its window's id to a terminal.
    EXPECT_EQ(cache.find(7, 200), nullptr);
    cache.put(7, 200, "term");
    EXPECT_EQ(*cache.find(7, 200), "term");
    EXPECT_EQ(cache.find(7, 100), nullptr);
    // Window 8 left the list: forgotten.
    cache.keepOnly([](uint64_t id) { return id == 7; });
    EXPECT_EQ(cache.find(8, 100), nullptr);
    EXPECT_EQ(cache.size(), 1u);
    cache.erase(7);
    EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
