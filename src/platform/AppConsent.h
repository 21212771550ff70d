#pragma once
// Asks the person at the computer whether the page may see, or see and use, one desktop app.
// On X11 our own dialog asks; a desktop portal's dialog can take its place. Nothing the page
// sends answers it. Main thread only.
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
};

}  // namespace zuroru::platform
