#include <gtest/gtest.h>

#include "fakes/FakeDesktop.h"
#include "fakes/FakePlatform.h"
#include "menus/LoginItem.h"
#include "support/Files.h"
#include "support/TempDir.h"

using namespace zuroru;
using Status = platform::LoginItems::Status;

TEST(LoginItem, AutoLaunchAllowedTable) {
    struct Case {
        std::optional<nlohmann::json> value;
        std::string id;
        bool allowed;
    };
    std::vector<Case> cases = {
        {std::nullopt, "ai.vesk.zuroru", true},
        {true, "ai.vesk.zuroru.betatest", false},
        {"yes", "x.betatest", false},
        {false, "ai.vesk.zuroru", false},
        {true, "ai.vesk.zuroru", true},
        {"  oFf \n", "ai.vesk.zuroru", false},
        {"no", "a", false},
        {"0", "a", false},
        {"False", "a", false},
        {"yes", "a", true},
        {"1", "a", true},
        {"", "a", true},
        {"$(AUTO_LAUNCH)", "a", true},
        {42, "a", true},
    };
    for (const auto& c : cases) {
        fakes::FakeBundle bundle;
        if (c.value) bundle.values["VeskAutoLaunchAtLogin"] = *c.value;
        EXPECT_EQ(LoginItem::autoLaunchAtLoginAllowed(bundle, c.id), c.allowed)
            << (c.value ? c.value->dump() : "absent") << " " << c.id;
    }
}

namespace {
struct LoginItemTest : testing::Test {
    fakes::FakePlatform platform;
    fakes::FakeLoginItems items;
    testsupport::TempDir dir;
    std::string folder = dir.path() + "/app";
    LoginItem item{{.items = items,
                    .prefs = platform.preferences,
                    .displayName = "Vesk AI",
                    .loginItemsPlace = "the place",
                    .markerFolder = folder}};
};
}  // namespace

TEST_F(LoginItemTest, FirstRunRegistersOnceAndLeavesAMarker) {
    item.enableOnce(true);
    EXPECT_EQ(items.registers, 1);
    EXPECT_EQ(platform.preferences.boolean(LoginItem::autoEnabledKey), true);
    EXPECT_EQ(testsupport::readFile(folder + "/login-item-auto-enabled"), "auto-enabled once\n");
    items.current = Status::notRegistered;  // the user turned it off elsewhere
    item.enableOnce(true);
    EXPECT_EQ(items.registers, 1);

    // The preference wiped but the marker kept: the preference comes back, no registration.
    platform.preferences.remove(LoginItem::autoEnabledKey);
    item.enableOnce(true);
    EXPECT_EQ(items.registers, 1);
    EXPECT_EQ(platform.preferences.boolean(LoginItem::autoEnabledKey), true);
}

TEST_F(LoginItemTest, ForbiddenOrAlreadyEnabledDoesNotRegister) {
    item.enableOnce(false);
    EXPECT_FALSE(platform.preferences.has(LoginItem::autoEnabledKey));
    items.current = Status::enabled;
    item.enableOnce(true);
    EXPECT_EQ(items.registers, 0);
    LoginItem noFolder{{.items = items,
                        .prefs = platform.preferences,
                        .displayName = "Vesk AI",
                        .loginItemsPlace = "the place",
                        .markerFolder = std::nullopt}};
    platform.preferences.remove(LoginItem::autoEnabledKey);
    items.current = Status::notRegistered;
    noFolder.enableOnce(true);
    EXPECT_EQ(items.registers, 1);
}

TEST_F(LoginItemTest, ToggleAndItsAlerts) {
    EXPECT_FALSE(item.toggle());  // on, quietly
    EXPECT_TRUE(item.enabled());
    EXPECT_FALSE(item.toggle());  // off, quietly
    EXPECT_EQ(items.unregisters, 1);

    items.error = "The autostart folder is not writable.";
    auto alert = item.toggle();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text, "The autostart folder is not writable.");
    EXPECT_FALSE(alert->offerSettings);

    items.error.reset();
    items.afterRegister = Status::requiresApproval;
    alert = item.toggle();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text, "Approve Vesk AI in the place.");
    EXPECT_TRUE(alert->offerSettings);

    // With no place to open, the alert offers none.
    items.settingsPlace = false;
    items.current = Status::notRegistered;
    alert = item.toggle();
    ASSERT_TRUE(alert);
    EXPECT_FALSE(alert->offerSettings);
}
