#pragma once
// The remote-desktop session that reaches a window: the share whose stream the window is,
// when it was started with input and the person allowed it, and it has not ended. Never one of
// this application's own shares. For PortalInputSynth::Services::sessionOf.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "linux/adapters/portal/RemoteDesktopInput.h"
#include "linux/adapters/portal/ScreenCastShares.h"

namespace zuroru::adapters {

std::function<std::shared_ptr<RemoteDesktopInput>(uint64_t window)> sessionsOf(
    const ScreenCastShares& shares, std::string ownAppID);

}  // namespace zuroru::adapters
