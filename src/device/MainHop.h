#pragma once
// A command's background task hops to the main thread with MainQueue::callUntil or awaitUntil,
// passing its stop token: the hop returns absent, never hangs, when the queue has closed or the
// command is asked to stop.

namespace zuroru::device {

// The failure text of a step whose hop to the main thread did not come back.
inline constexpr const char* hopFailedText = "the application is quitting";

}  // namespace zuroru::device
