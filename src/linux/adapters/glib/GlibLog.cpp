#include "linux/adapters/glib/GlibLog.h"

#include <glib.h>

namespace zuroru::adapters {

base::LogSink glibLogSink(std::string domain) {
    return [domain = std::move(domain)](base::LogLevel level, std::string_view category,
                                        std::string_view message) {
        GLogLevelFlags flags = G_LOG_LEVEL_MESSAGE;
        const char* priority = "5";  // syslog notice
        if (level == base::LogLevel::Debug) flags = G_LOG_LEVEL_DEBUG, priority = "7";
        if (level == base::LogLevel::Error) flags = G_LOG_LEVEL_WARNING, priority = "4";
        // GLib's text writer reads MESSAGE up to its first NUL, so pass terminated copies.
        const std::string text(message);
        const std::string cat(category);
        const GLogField fields[] = {
            {"PRIORITY", priority, -1},
            {"GLIB_DOMAIN", domain.c_str(), -1},
            {"ZURORU_CATEGORY", cat.c_str(), -1},
            {"MESSAGE", text.c_str(), -1},
        };
        g_log_structured_array(flags, fields, G_N_ELEMENTS(fields));
    };
}

}  // namespace zuroru::adapters
