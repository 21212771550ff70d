/*
 * Resolves the /proc/self/exe link and keeps its folder part, copied into a std::string so both
 * GLib buffers can be freed.
 */
#include "base/Executable.h"

#include <glib.h>

namespace zuroru::base {

std::optional<std::string> executableDir() {
    gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return std::nullopt;
    gchar* dir = g_path_get_dirname(exe);
    std::string out = dir;
    g_free(dir);
    g_free(exe);
    return out;
}

}  // namespace zuroru::base
