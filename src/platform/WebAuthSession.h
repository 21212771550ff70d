#pragma once
// The web sign-in session: shows the service's sign-in page in a window of its own (sharing the
// application's website data) and ends when the page navigates to a link of the callback
// scheme, or when the user closes the window (a cancel).
#include <functional>
#include <optional>
#include <string>

namespace zuroru::platform {

struct WebAuthResult {
    std::optional<std::string> callbackURL;  // the link of the callback scheme
    bool cancelled = false;                  // the user closed the window
    std::optional<std::string> error;        // any other end, as a user-facing description
};

class WebAuthSession {
  public:
    virtual ~WebAuthSession() = default;
    // Starts a session on `url`; false when it cannot start. `done` runs once, on the main
    // thread, when the session ends.
    virtual bool start(const std::string& url, const std::string& callbackScheme,
                       std::function<void(const WebAuthResult&)> done) = 0;
};

}  // namespace zuroru::platform
