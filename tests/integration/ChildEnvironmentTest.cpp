// The variables the application changes for itself reach the programs it starts as the user
// had them: tools it spawns and apps it launches through GIO.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "linux/adapters/process/ChildEnvironment.h"
#include "linux/adapters/process/Proc.h"
#include "support/ScopedEnv.h"

using namespace zuroru;
namespace ChildEnvironment = adapters::ChildEnvironment;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool has(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

bool names(const std::vector<std::string>& entries, const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return e.starts_with(name + "="); });
}

}  // namespace

TEST(ChildEnvironmentTest, ProgramsItStartsSeeTheUsersValues) {
    testsupport::ScopedEnv unsetByUser("ZURORU_TEST_DEFAULTED", std::nullopt);
    testsupport::ScopedEnv setByUser("ZURORU_TEST_KEPT", "the user's");
    testsupport::ScopedEnv removed("ZURORU_TEST_REMOVED", "the user's too");
    ChildEnvironment::setDefault("ZURORU_TEST_DEFAULTED", "1");
    ChildEnvironment::setDefault("ZURORU_TEST_KEPT", "1");
    ChildEnvironment::remove("ZURORU_TEST_REMOVED");

    // This process runs with its own values...
    EXPECT_STREQ(::getenv("ZURORU_TEST_DEFAULTED"), "1");
    EXPECT_STREQ(::getenv("ZURORU_TEST_KEPT"), "the user's");
    EXPECT_EQ(::getenv("ZURORU_TEST_REMOVED"), nullptr);

    // ...a tool it spawns sees the user's,
    auto run = adapters::Proc::run("/usr/bin/env", {}, 20);
    ASSERT_EQ(run.code, 0) << run.err;
    const auto spawned = lines(run.out);
    EXPECT_FALSE(names(spawned, "ZURORU_TEST_DEFAULTED"));
    EXPECT_TRUE(has(spawned, "ZURORU_TEST_KEPT=the user's"));
    EXPECT_TRUE(has(spawned, "ZURORU_TEST_REMOVED=the user's too"));
    EXPECT_TRUE(names(spawned, "PATH"));  // and the rest of the environment

    // ...and so does an app it launches.
    auto context = ChildEnvironment::newLaunchContext();
    gchar** launched = g_app_launch_context_get_environment(context.get());
    EXPECT_EQ(g_environ_getenv(launched, "ZURORU_TEST_DEFAULTED"), nullptr);
    EXPECT_STREQ(g_environ_getenv(launched, "ZURORU_TEST_KEPT"), "the user's");
    EXPECT_STREQ(g_environ_getenv(launched, "ZURORU_TEST_REMOVED"), "the user's too");
    EXPECT_NE(g_environ_getenv(launched, "PATH"), nullptr);
    g_strfreev(launched);
}
