#pragma once
// System-wide hot keys as X11 key grabs through keybinder. Option is Alt, Command is Super.
// A key the window manager or another client already grabs is refused with X's BadAccess
// number (10). Main thread only.
#include <map>
#include <string>

#include "platform/HotKeys.h"

namespace zuroru::adapters {

class KeybinderHotKeys : public platform::HotKeys {
  public:
    static constexpr int badAccess = 10;  // X11 BadAccess: the grab is taken
    static constexpr int unknownKey = 2;  // X11 BadValue: no such key here

    KeybinderHotKeys();
    ~KeybinderHotKeys() override;
    int registerKey(uint32_t number, uint32_t keyCode, uint32_t modifiers) override;
    void unregisterKey(uint32_t number) override;
    void setHandler(Handler handler) override { handler_ = std::move(handler); }

    // The keybinder accelerator of a preset's key ("<Alt><Super>k"); empty when unknown.
    static std::string accelerator(uint32_t keyCode, uint32_t modifiers);

  private:
    struct Binding {
        KeybinderHotKeys* owner;
        uint32_t number;
        std::string accelerator;
    };
    static void pressed(const char* keystring, void* data);

    Handler handler_;
    std::map<uint32_t, Binding*> bindings_;
};

}  // namespace zuroru::adapters
