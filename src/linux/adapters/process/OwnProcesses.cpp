/*
 * Decides whether a process belongs to this application by following parent ids upwards until its
 * own id turns up. The lookup is a parameter, so the walk itself does not depend on /proc.
 */
#include "linux/adapters/process/OwnProcesses.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace zuroru::adapters {

bool descendsFrom(int64_t pid, int64_t self, const ParentOf& parentOf, int maxSteps) {
    // A parent of 0 or 1 ends the walk before the comparison, so a `self` of 1 never matches.
    for (int step = 0; pid > 1 && step <= maxSteps; ++step) {
        if (pid == self) return true;
        auto parent = parentOf(pid);
        if (!parent) return false;
        pid = *parent;
    }
    return false;
}

std::optional<int64_t> parentFromProc(int64_t pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    auto close = line.rfind(')');
    // In "7 (a b) S 1" the last ')' is at index 6 and the parent id starts at 10.
    if (close == std::string::npos || close + 4 >= line.size()) return std::nullopt;
    const char* rest = line.c_str() + close + 4;  // past ") S "
    char* end = nullptr;
    long long parent = std::strtoll(rest, &end, 10);
    if (end == rest || parent < 0) return std::nullopt;
    return parent;
}

bool isOwnProcess(int64_t pid) {
    return descendsFrom(pid, getpid(), parentFromProc);
}

}  // namespace zuroru::adapters
