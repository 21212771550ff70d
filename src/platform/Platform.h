#pragma once
// The operating-system services the logic uses, installed once by the composition root (the
// application's start-up, or a test with fakes). Nothing else names an adapter.
#include "base/Clock.h"
#include "base/MainQueue.h"
#include "platform/Accessibility.h"
#include "platform/BundleInfo.h"
#include "platform/Clipboard.h"
#include "platform/Dialogs.h"
#include "platform/HttpTransport.h"
#include "platform/ImageDecoder.h"
#include "platform/Notifier.h"
#include "platform/OwnerPrompt.h"
#include "platform/Preferences.h"
#include "platform/ProcessRunner.h"
#include "platform/SecretStore.h"
#include "platform/WebAuthSession.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

namespace zuroru::platform {

struct Services {
    base::MainQueue* mainQueue = nullptr;
    base::Clock* clock = nullptr;
    Preferences* preferences = nullptr;
    BundleInfo* bundle = nullptr;
    Notifier* notifier = nullptr;
    DockBadge* badge = nullptr;
    SecretStore* secrets = nullptr;
    HttpTransport* http = nullptr;
    Dialogs* dialogs = nullptr;
    WebAuthSession* webAuth = nullptr;
    // The device agent's services.
    Clipboard* clipboard = nullptr;
    Workspace* workspace = nullptr;
    WindowServer* windowServer = nullptr;
    Accessibility* accessibility = nullptr;
    OwnerPrompt* ownerPrompt = nullptr;
    ProcessRunner* processes = nullptr;
    ImageDecoder* images = nullptr;
};

// The installed services. Every member used must have been installed.
const Services& services();
void install(const Services& services);

// Shorthands for the common ones.
inline base::MainQueue& mainQueue() {
    return *services().mainQueue;
}
inline base::Clock& clock() {
    return *services().clock;
}
inline Preferences& preferences() {
    return *services().preferences;
}
inline BundleInfo& bundle() {
    return *services().bundle;
}

}  // namespace zuroru::platform
