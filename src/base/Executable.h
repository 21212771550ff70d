#pragma once
// Where the running executable lives: files installed beside it (the bundle file, the
// Shortcuts runner, the web extension) are found from there.
#include <optional>
#include <string>

namespace zuroru::base {

// The folder of the running executable; absent when it cannot be read.
std::optional<std::string> executableDir();

}  // namespace zuroru::base
