/*
 * Loads a JSON object from a file once, in the constructor, and then serves copies of its entries
 * by key. When reading or parsing fails, values_ stays the empty object it started as, so value
 * finds nothing.
 */
#include "linux/adapters/files/JsonBundleInfo.h"

#include <cstdlib>

#include <glib.h>

#include "base/Executable.h"
#include "base/Log.h"
#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"

namespace zuroru::adapters {

JsonBundleInfo::JsonBundleInfo() : JsonBundleInfo(defaultPath()) {}

JsonBundleInfo::JsonBundleInfo(std::string path) : path_(std::move(path)) {
    gchar* text = nullptr;
    gsize length = 0;
    GErrorHolder error;
    const bool read = g_file_get_contents(path_.c_str(), &text, &length, error.out());
    // Takes ownership before the early return; text is still null if the read failed.
    GChars owned{text};
    if (!read) {
        base::log(base::LogLevel::Error, "bundle",
                  "cannot read the bundle file " + path_ + ": " + error.message());
        return;
    }
    // The false turns exceptions off, so malformed text comes back as a discarded value.
    auto parsed = nlohmann::json::parse(text, text + length, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        base::log(base::LogLevel::Error, "bundle",
                  "the bundle file " + path_ + " is not a JSON object; using no keys");
        return;
    }
    values_ = std::move(parsed);
}

std::string JsonBundleInfo::defaultPath() {
    if (const char* over = std::getenv("ZURORU_BUNDLE_FILE"); over && *over) return over;
    std::string dir = base::executableDir().value_or(".");
    return GChars{g_build_filename(dir.c_str(), "bundle.json", nullptr)}.str();
}

std::optional<nlohmann::json> JsonBundleInfo::value(const std::string& key) const {
    auto it = values_.find(key);
    // A key whose value is JSON null is still found and returned as null, unlike a missing key.
    if (it == values_.end()) return std::nullopt;
    return *it;
}

}  // namespace zuroru::adapters
