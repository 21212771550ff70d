#pragma once
// Drives the GlobalShortcuts test backend of the Wayland session
// (tests/support/session/GlobalShortcutsBackend.cpp) through its own name on the session bus.
// The backend binds every shortcut an application asks for, with a trigger description made
// from its preferred trigger ("CTRL+ALT+space" -> "Ctrl+Alt+Space"); through the real portal
// frontend the application then hears what these calls do, as it would hear a person's key.
#include <optional>
#include <string>
#include <vector>

namespace zuroru::testsupport {

inline constexpr const char* kGlobalShortcutsTestName = "org.zuroru.GlobalShortcutsTest";

struct BoundGlobalShortcut {
    std::string session;  // the session's object path
    std::string appId;    // as the frontend told the backend ("" for an app it cannot name)
    std::string id;
    std::string trigger;  // the trigger description the backend answered
};

// Every shortcut bound now, in every session; nothing when the backend does not answer.
std::optional<std::vector<BoundGlobalShortcut>> boundGlobalShortcuts(std::string* why = nullptr);

// Presses and releases shortcut `id` (Activated, then Deactivated) in every session that bound
// it; the number of sessions reached.
std::optional<unsigned> activateGlobalShortcut(const std::string& id, std::string* why = nullptr);

// The person chose another key for shortcut `id`: its trigger description becomes
// `description` and every session that bound it hears ShortcutsChanged; the number reached.
std::optional<unsigned> setGlobalShortcutTrigger(const std::string& id,
                                                 const std::string& description,
                                                 std::string* why = nullptr);

}  // namespace zuroru::testsupport
