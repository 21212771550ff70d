// The client identity told to the service: version text and computer name.
#include "server/ClientIdentity.h"

#include <gtest/gtest.h>

#include "fakes/FakePlatform.h"

using namespace zuroru;

namespace {

TEST(ClientIdentityTest, AppVersionWritesMissingValuesAsQuestionMarks) {
    fakes::FakeBundle bundle;
    bundle.values = {{"CFBundleShortVersionString", "1.4"}, {"CFBundleVersion", "27"}};
    EXPECT_EQ(ClientIdentity::appVersionOf(bundle), "1.4 (27)");
    bundle.values.erase("CFBundleVersion");
    bundle.values["CFBundleShortVersionString"] = 2;
    EXPECT_EQ(ClientIdentity::appVersionOf(bundle), "? (?)");
}

TEST(ClientIdentityTest, ComputerNamePrefersThePrettyHostName) {
    struct Case {
        std::string machineInfo, hostName, name;
    } cases[] = {
        {"PRETTY_HOSTNAME=\"Ada's laptop\"\nCHASSIS=laptop\n", "ada-tp", "Ada's laptop"},
        {"CHASSIS=laptop\nPRETTY_HOSTNAME='Work'", "ada-tp", "Work"},
        {"PRETTY_HOSTNAME=Plain", "ada-tp", "Plain"},
        {"PRETTY_HOSTNAME=\"\"\n", "ada-tp", "ada-tp"},
        {"", "ada-tp", "ada-tp"},
        {"", "", "Mac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClientIdentity::computerNameFrom(c.machineInfo, c.hostName), c.name)
            << c.machineInfo;
    EXPECT_FALSE(ClientIdentity::localComputerName().empty());
}

}  // namespace
