#pragma once
// A private HOME with its XDG folders for one application under test, as environment
// additions for ChildSpec::env. The session's bus, display and runtime folder are kept.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace zuroru {

namespace testsupport {

class TestHome {
  public:
    TestHome() {
        for (const char* sub : {".config", ".local/share", ".cache", ".local/state", "Downloads"})
            std::filesystem::create_directories(dir_ / sub);
    }

    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& relative) const { return dir_ / relative; }

    std::map<std::string, std::optional<std::string>> env() const {
        return {{"HOME", dir_.path()},
                {"XDG_CONFIG_HOME", dir_ / ".config"},
                {"XDG_DATA_HOME", dir_ / ".local/share"},
                {"XDG_CACHE_HOME", dir_ / ".cache"},
                {"XDG_STATE_HOME", dir_ / ".local/state"}};
    }

  private:
    TempDir dir_;
};

}  // namespace testsupport

}  // namespace zuroru
