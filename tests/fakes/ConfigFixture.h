#pragma once
// A fixture for logic that reads AppConfig: fake platform services and a bundle the test can
// change; the configuration is read afresh after each change.
#include <gtest/gtest.h>

#include <optional>

#include <nlohmann/json.hpp>

#include "base/Url.h"
#include "core/AppConfig.h"
#include "fakes/FakePlatform.h"

namespace zuroru {

namespace fakes {

class ConfigFixture : public testing::Test {
  protected:
    void useBundle(const nlohmann::json& values) {
        fake.bundle.values = values;
        config_.reset();
    }
    // The configuration read from the current bundle.
    const AppConfig& config() {
        if (!config_) config_.emplace(fake.bundle);
        return *config_;
    }
    static base::Url url(const char* text) {
        auto parsed = base::Url::parse(text);
        EXPECT_TRUE(parsed) << text;
        return parsed.value_or(base::Url{});
    }
    FakePlatform fake;

  private:
    std::optional<AppConfig> config_;
};

}  // namespace fakes

}  // namespace zuroru
