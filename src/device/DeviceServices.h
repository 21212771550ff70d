#pragma once
// What the device agent's parts need from the rest of the application, handed over once by the
// composition root (or by a test with fakes).
#include <string>

#include "base/Clock.h"
#include "base/MainQueue.h"
#include "core/VeskState.h"
#include "platform/Accessibility.h"
#include "platform/Clipboard.h"
#include "platform/ImageDecoder.h"
#include "platform/Notifier.h"
#include "platform/OwnerPrompt.h"
#include "platform/Preferences.h"
#include "platform/ProcessRunner.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

namespace zuroru {

struct DeviceServices {
    base::MainQueue& mainQueue;
    base::Clock& clock;
    platform::Preferences& preferences;  // the device identity
    VeskState& state;                    // the status line, the action log, the switch
    platform::Notifier& notifier;
    platform::Clipboard& clipboard;
    platform::Workspace& workspace;
    platform::WindowServer& windowServer;
    platform::Accessibility& accessibility;
    platform::OwnerPrompt& ownerPrompt;
    platform::ProcessRunner& processes;
    platform::ImageDecoder& images;
    std::string displayName;  // the application's name in user-facing texts
};

}  // namespace zuroru
