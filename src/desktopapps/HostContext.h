#pragma once
// What the parts of the desktop-app host share: the services they reach the desktop through,
// the settings, and the clock's sleeps, which end at once when the host goes away. Every part
// runs on the host's queue, so nothing here needs a lock.
#include <functional>
#include <stop_token>
#include <string>

#include "base/Clock.h"
#include "base/MainQueue.h"
#include "desktopapps/DesktopAppConsent.h"
#include "platform/AccessibleWindows.h"
#include "platform/AppCatalog.h"
#include "platform/DesktopWindows.h"
#include "platform/InputSynth.h"
#include "platform/Preferences.h"
#include "platform/ScreenState.h"
#include "platform/WindowCapture.h"

namespace zuroru {

struct HostServices {
    platform::DesktopWindows& windows;
    platform::WindowCapture& capture;
    platform::FrameCodec& codec;
    platform::AppCatalog& catalog;
    platform::ScreenState& screen;
    platform::AccessibleWindows& accessible;
    platform::Preferences& preferences;
    base::Clock& clock;
    base::MainQueue& mainQueue;
    // Brings this application's main window forward; called on the main thread.
    std::function<void()> activateSelf;
    // Whether one of this application's windows is in full screen; any thread.
    std::function<bool()> selfInFullScreen;
    // Synthesised clicks, scrolls and keys; null where the display offers none.
    platform::InputSynth* input = nullptr;
    // The person's consent, per app: the route reaches no app without it.
    DesktopAppConsent* consent = nullptr;
};

struct HostSettings {
    std::string queueLabel;   // the application id followed by ".mac.macapps"
    std::string libraryDir;   // the app library folder
    std::string appVersion;   // reported in the status record
    std::string displayName;  // named in the permission messages
    std::string ownAppID;     // this application's own id, which the route refuses
};

// How input reaches an app: where its window stands ("inside") or brought forward ("front").
enum class InputMode { inside, front };
const char* word(InputMode mode);

struct HostContext {
    static constexpr const char* inputModeKey = "VeskMacInputMode";
    static constexpr const char* notAnInput = "pointer and keyboard input cannot be delivered here";

    HostServices s;
    HostSettings settings;
    std::stop_source stop;

    void sleep(base::Clock::Duration d) { s.clock.sleepFor(d, stop.get_token()); }
    double epochSeconds() const;
    // The mode the person chose in the tray (inside unless they chose front).
    InputMode inputMode() const;
    // The display's input; throws where it offers none.
    platform::InputSynth& input() const;
    // The answers' word for input posted system-wide ("hid-front" where the display has none).
    std::string systemWideWord() const;
    // Throws unless input can be delivered now: the screen unlocked and awake, and the
    // accessibility permission given.
    void needAX() const;
};

}  // namespace zuroru
