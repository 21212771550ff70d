#include "server/ClientIdentity.h"

#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"

using namespace zuroru;

namespace {

TEST(ClientIdentityTest, VersionsFromTheBundle) {
    struct Case {
        nlohmann::json bundle;
        const char* appVersion;
        const char* shortVersion;
    };
    const Case cases[] = {
        {nlohmann::json::object(), "? (?)", "1.0"},
        {{{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "77"}}, "1.4 (77)", "1.4"},
        {{{"CFBundleShortVersionString", 2}, {"CFBundleVersion", "5"}}, "? (5)", "1.0"},
    };
    for (const auto& c : cases) {
        fakes::FakeBundle bundle;
        bundle.values = c.bundle;
        ClientIdentity identity(bundle);
        EXPECT_EQ(identity.appVersion(), c.appVersion) << c.bundle.dump();
        EXPECT_EQ(identity.shortVersion(), c.shortVersion) << c.bundle.dump();
    }
}

TEST(ClientIdentityTest, ComputerNamePrefersThePrettyHostName) {
    struct Case {
        const char* machineInfo;
        const char* hostName;
        const char* expected;
    };
    const Case cases[] = {
        {"PRETTY_HOSTNAME=\"Ada's Laptop\"\n", "ada-laptop", "Ada's Laptop"},
        {"CHASSIS=laptop\nPRETTY_HOSTNAME='Desk'\n", "desk", "Desk"},
        {"PRETTY_HOSTNAME=Plain\n", "host", "Plain"},
        {"PRETTY_HOSTNAME=\nPRETTY_HOSTNAME=Second\n", "host", "Second"},
        {"PRETTY_HOSTNAME=\"\"\n", "host", "host"},
        {"", "host", "host"},
        {"", "", "Mac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClientIdentity::computerName(c.machineInfo, c.hostName), c.expected)
            << c.machineInfo;
}

}  // namespace
