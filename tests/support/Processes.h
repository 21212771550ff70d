#pragma once
// The processes of a running application as /proc shows them: what it started (the web
// engine's processes, helpers), whether one has ended, and how much memory they hold.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace zuroru {

namespace testsupport {

// The running processes below `root` (its children, their children, ...); zombies left out.
std::set<pid_t> descendants(pid_t root);

// Gone, or a zombie waiting for whoever adopted it.
bool ended(pid_t pid);

// Where a process runs: its name (as /proc shows it, at most 15 characters), its parent's, and
// how many PID namespaces deep it is (1: the machine's own; more: inside a sandbox's). Absent
// when it has ended.
struct ProcessPlace {
    std::string name, parentName;
    size_t pidNamespaces = 0;
};
std::optional<ProcessPlace> placeOf(pid_t pid);

// The memory of processes, in KiB, from their smaps_rollup: the proportional set size (shared
// pages split between their sharers), and of it the anonymous and shared-memory pages. The
// rest is file pages (libraries, fonts), whose share moves with every other process on the
// machine that maps the same files; the anonymous and shared-memory pages are what the
// processes themselves hold, where a leak shows.
struct Memory {
    int64_t pss = 0, anon = 0, shmem = 0;
    int64_t owned() const { return anon + shmem; }
    Memory& operator+=(const Memory& other);
};

// The memory of `root` and all its descendants, by process name (several processes of one name
// are added up).
std::map<std::string, Memory> treeMemoryByName(pid_t root);
Memory total(const std::map<std::string, Memory>& byName);

}  // namespace testsupport

}  // namespace zuroru
