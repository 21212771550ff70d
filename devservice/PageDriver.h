#pragma once
// The page driver: lets a test (or a person with curl) make the chat page do things through the
// control API, and gives the pages the application's bridge is tested with.
#include <string>

namespace devservice {

// The script added to the chat page: it long-polls /page/commands and carries out each command
// (calls into window.veskNative, raw bridge messages, dialogs, frames, downloads, ...), then
// reports "command-done" with the result to /page/event.
std::string pageDriverScript();

// A page for iframes: it looks for the application's bridge from inside the frame and reports
// what it found ("frame-probe").
std::string probeFramePage();

// The script added to the sign-in page: it follows the sign-in link by itself when the control
// API asked for it (POST /_dev/signin-mode).
std::string signInFollowScript();

}  // namespace devservice
