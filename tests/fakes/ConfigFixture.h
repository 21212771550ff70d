#pragma once
// A fixture for logic that reads AppConfig: fake platform services and a bundle the test can
// change, with AppConfig's cached values dropped before and after each test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/Url.h"
#include "core/AppConfig.h"
#include "fakes/FakePlatform.h"

namespace zuroru {

namespace fakes {

class ConfigFixture : public testing::Test {
  protected:
    void SetUp() override { AppConfig::resetForTesting(); }
    void TearDown() override { AppConfig::resetForTesting(); }
    void useBundle(const nlohmann::json& values) {
        fake.bundle.values = values;
        AppConfig::resetForTesting();
    }
    static base::Url url(const char* text) {
        auto parsed = base::Url::parse(text);
        EXPECT_TRUE(parsed) << text;
        return parsed.value_or(base::Url{});
    }
    FakePlatform fake;
};

}  // namespace fakes

}  // namespace zuroru
