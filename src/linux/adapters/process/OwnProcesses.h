#pragma once
// Which processes are this application's own: itself and every process it started, found by
// walking the parent chain in /proc. Their windows are never handed to a page.
#include <cstdint>
#include <functional>
#include <optional>

namespace zuroru::adapters {

// A process's parent; absent when the process is gone or unreadable.
using ParentOf = std::function<std::optional<int64_t>(int64_t pid)>;

// Whether `pid` is `self` or descends from it. The walk stops at the first process without a
// readable parent, at process 1, and after `maxSteps` parents (a chain read while processes
// come and go may loop).
bool descendsFrom(int64_t pid, int64_t self, const ParentOf& parentOf, int maxSteps = 64);

// The parent process from /proc/PID/stat.
std::optional<int64_t> parentFromProc(int64_t pid);

// Whether `pid` is this process or one it started.
bool isOwnProcess(int64_t pid);

}  // namespace zuroru::adapters
