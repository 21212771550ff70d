#pragma once
// Asks the person at the computer whether the page may see, or see and use, one desktop app.
// On X11 our own dialog asks; on Wayland the desktop's own share dialog takes its place, and
// a grant stands for the window the person shared. Nothing the page sends answers it. Main
// thread only, unless a method says otherwise.
#include <functional>
#include <string>

namespace zuroru::platform {

// What a grant lets the page do with an app: `see` its windows, their titles and frames;
// `use` it as well: click, scroll, type, press keys and quit it.
enum class AppAccess { see, use };

struct ConsentQuestion {
    std::string app;      // the desktop-file id
    std::string appName;  // as the desktop names it; "" when unknown (the id is shown)
    AppAccess access = AppAccess::use;
    // What the app's earlier grant left to restore it without asking (a portal's restore
    // token); "" when there is none.
    std::string token;
    // The request that brought the question clicks, scrolls or types: an asker whose consent
    // for seeing and for input are separate (a desktop's remote-desktop dialog) asks for input.
    bool forInput = false;
};

struct ConsentAnswer {
    bool allowed = false;
    // What the asker needs to restore the grant in a later run without asking again (a
    // portal's restore token); "" when it needs nothing.
    std::string token;
};

class ConsentAsker {
  public:
    virtual ~ConsentAsker() = default;
    // Shows the question; `done` runs once, on the main thread. Declining and closing the
    // question both answer not allowed.
    virtual void ask(const ConsentQuestion& question,
                     std::function<void(const ConsentAnswer&)> done) = 0;
    // Any thread. Whether what an answer gave for `app` still stands for `access`: a share the
    // person has not ended, with input allowed for `use` where the desktop asks for that
    // apart. Our own dialog's answers stand until the person takes them back in Settings.
    virtual bool holds(const std::string& /*app*/, AppAccess /*access*/) { return true; }
    // The person took the app's grant back: what stood for it ends (its share closes).
    virtual void forget(const std::string& /*app*/) {}
    // Whether the question is the desktop's own dialog, which no page can answer or cover: the
    // page may then bring it back even after a no (our own dialog only the person may).
    virtual bool desktopsOwnDialog() const { return false; }
};

}  // namespace zuroru::platform
