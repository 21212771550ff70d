#pragma once
// Whole-file replacement that never leaves a half-written file, and moving a damaged file out
// of the way without replacing anything.
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace zuroru::adapters {

// Writes `contents` to `path` through a temporary file in the same folder that is flushed to
// disk and then renamed over `path`, so readers see the old file or the new one. Missing
// folders are created with `folderMode`. On failure returns false, sets `error`, leaves the
// old file as it was and removes the temporary file.
bool writeFileAtomically(const std::string& path, std::string_view contents, std::string* error,
                         mode_t fileMode = 0600, mode_t folderMode = 0700);

// Removes the temporary files that writers of `path` left when they were killed mid-write (a
// writer holds a lock on its temporary file until it is renamed, so a file nobody holds is
// abandoned). Returns how many were removed.
int removeAbandonedTemporaries(const std::string& path);

// Renames `path` to `path` + `suffix` (or + `suffix` + "-2", "-3", ... when taken) without
// ever replacing an existing file. Returns the new path, or nothing with `error` set.
std::optional<std::string> moveAside(const std::string& path, const std::string& suffix,
                                     std::string* error);

}  // namespace zuroru::adapters
