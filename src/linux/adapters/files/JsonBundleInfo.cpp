#include "linux/adapters/files/JsonBundleInfo.h"

#include <cstdlib>

#include <glib.h>

#include "base/Executable.h"
#include "base/Log.h"

namespace zuroru::adapters {

JsonBundleInfo::JsonBundleInfo() : JsonBundleInfo(defaultPath()) {}

JsonBundleInfo::JsonBundleInfo(std::string path) : path_(std::move(path)) {
    gchar* text = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(path_.c_str(), &text, &length, &error)) {
        base::log(base::LogLevel::Error, "bundle",
                  "ZuroRU: cannot read the bundle file " + path_ + ": " + error->message);
        g_error_free(error);
        return;
    }
    auto parsed = nlohmann::json::parse(text, text + length, nullptr, false);
    g_free(text);
    if (parsed.is_discarded() || !parsed.is_object()) {
        base::log(base::LogLevel::Error, "bundle",
                  "ZuroRU: the bundle file " + path_ + " is not a JSON object; using no keys");
        return;
    }
    values_ = std::move(parsed);
}

std::string JsonBundleInfo::defaultPath() {
    if (const char* over = std::getenv("ZURORU_BUNDLE_FILE"); over && *over) return over;
    std::string dir = base::executableDir().value_or(".");
    gchar* joined = g_build_filename(dir.c_str(), "bundle.json", nullptr);
    std::string out = joined;
    g_free(joined);
    return out;
}

std::optional<nlohmann::json> JsonBundleInfo::value(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

}  // namespace zuroru::adapters
