#pragma once
// System-wide hot keys: a key with modifiers that reaches the application whichever window is
// in front. Keys and modifiers are given as the presets name them (key 49 = Space, 40 = K;
// modifiers Command 0x100, Shift 0x200, Option 0x800, Control 0x1000); the adapter maps them
// to the platform's keys. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zuroru::platform {

class HotKeys {
  public:
    static constexpr uint32_t command = 0x100, shift = 0x200, option = 0x800, control = 0x1000;
    static constexpr uint32_t space = 49, keyK = 40;

    using Handler = std::function<void(uint32_t number)>;
    virtual ~HotKeys() = default;
    // Registers the key under `number` (replacing nothing: unregister first). Returns 0 on
    // success, else the platform's error number.
    virtual int registerKey(uint32_t number, uint32_t keyCode, uint32_t modifiers) = 0;
    virtual void unregisterKey(uint32_t number) = 0;
    // Called on the main thread with the number of a pressed key.
    virtual void setHandler(Handler handler) = 0;

    // Where the desktop, not the application, decides the final key (a portal): its words for
    // the key registered under `number`, "" when it left the key unassigned. Absent: the key
    // is the one registered, shown by the preset's own name.
    virtual std::optional<std::string> trigger(uint32_t /*number*/) const { return std::nullopt; }
    // Called on the main thread after what trigger() answers changed.
    virtual void setTriggersChanged(std::function<void()> /*changed*/) {}
};

}  // namespace zuroru::platform
