#pragma once
// Test doubles of the desktop services: hot keys (with keys the "system" refuses) and login
// items.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/HotKeys.h"
#include "platform/LoginItems.h"

namespace zuroru::fakes {

class FakeHotKeys : public platform::HotKeys {
  public:
    int registerKey(uint32_t number, uint32_t keyCode, uint32_t modifiers) override {
        if (registered.contains(number)) return -1;  // the center must unregister first
        if (taken.contains({keyCode, modifiers})) return refusal;
        registered[number] = {keyCode, modifiers};
        return 0;
    }
    void unregisterKey(uint32_t number) override { registered.erase(number); }
    void setHandler(Handler h) override { handler = std::move(h); }
    void press(uint32_t number) {
        if (handler) handler(number);
    }
    // As a desktop that chooses the keys itself: its words for a registered key.
    std::optional<std::string> trigger(uint32_t number) const override {
        if (!registered.contains(number) || !triggers.contains(number)) return std::nullopt;
        return triggers.at(number);
    }
    void setTriggersChanged(std::function<void()> changed) override {
        triggersChanged = std::move(changed);
    }
    void desktopChose(uint32_t number, const std::string& trigger) {
        triggers[number] = trigger;
        if (triggersChanged) triggersChanged();
    }

    std::set<std::pair<uint32_t, uint32_t>> taken;
    int refusal = 10;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> registered;
    Handler handler;
    std::map<uint32_t, std::string> triggers;
    std::function<void()> triggersChanged;
};

class FakeLoginItems : public platform::LoginItems {
  public:
    Status status() const override { return current; }
    std::optional<std::string> registerApp() override {
        ++registers;
        if (error) return error;
        current = afterRegister;
        return std::nullopt;
    }
    std::optional<std::string> unregisterApp() override {
        ++unregisters;
        if (error) return error;
        current = Status::notRegistered;
        return std::nullopt;
    }
    bool canOpenSettings() const override { return settingsPlace; }
    void openSettings() override { ++settingsOpened; }

    Status current = Status::notRegistered;
    Status afterRegister = Status::enabled;
    std::optional<std::string> error;
    bool settingsPlace = true;
    int registers = 0, unregisters = 0, settingsOpened = 0;
};

}  // namespace zuroru::fakes
