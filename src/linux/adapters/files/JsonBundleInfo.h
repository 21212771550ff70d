#pragma once
// The build-time settings, read once from a JSON object file (`bundle.json`, written by the
// build beside the binary). A missing or unreadable file reads as no keys at all; the problem
// is logged once.
#include <string>

#include "platform/BundleInfo.h"

namespace zuroru::adapters {

class JsonBundleInfo : public platform::BundleInfo {
  public:
    // Reads defaultPath().
    JsonBundleInfo();
    explicit JsonBundleInfo(std::string path);

    // $ZURORU_BUNDLE_FILE when set and not empty (the run script and tests point it at the
    // settings of the local stand-in service), else `bundle.json` beside the executable.
    static std::string defaultPath();

    std::optional<nlohmann::json> value(const std::string& key) const override;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace zuroru::adapters
