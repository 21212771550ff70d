#pragma once
// Build-time settings of the installed application (base URL, link scheme, display name, ...).
// Values are JSON values as written at build time; owners decide how a wrong type reads.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zuroru::platform {

class BundleInfo {
  public:
    virtual ~BundleInfo() = default;
    virtual std::optional<nlohmann::json> value(const std::string& key) const = 0;

    // The value when it is a non-empty string that is not an unexpanded build variable "$(…".
    std::optional<std::string> usableString(const std::string& key) const {
        auto v = value(key);
        if (!v || !v->is_string()) return std::nullopt;
        auto s = v->get<std::string>();
        if (s.empty() || s.rfind("$(", 0) == 0) return std::nullopt;
        return s;
    }
};

}  // namespace zuroru::platform
