#pragma once
// The processes of a running application as /proc shows them: what it started (the web
// engine's processes, helpers), whether one has ended, and how much memory they hold.
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace zuroru {

namespace testsupport {

// The running processes below `root` (its children, their children, ...); zombies left out.
std::set<pid_t> descendants(pid_t root);

// Gone, or a zombie waiting for whoever adopted it.
bool ended(pid_t pid);

// The proportional set size of `root` and all its descendants, in KiB (each process's
// smaps_rollup "Pss:"); shared pages count once in total, split between their sharers.
int64_t treePssKiB(pid_t root);
// The same by process name (several processes of one name are added up).
std::map<std::string, int64_t> treePssByName(pid_t root);

}  // namespace testsupport

}  // namespace zuroru
