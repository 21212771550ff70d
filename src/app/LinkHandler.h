#pragma once
// Carries out zuroru: links, several at once, in the order delivered: the Ask panel prefilled,
// a desktop app opened on the page, the route probe, the tray menu, and everything else handed
// to the sign-in manager (the main window then comes forward once). Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Anchor.h"

namespace zuroru {

namespace base {
class MainQueue;
}

class LinkHandler {
  public:
    static constexpr int menuDelayMs = 300;

    struct Targets {
        std::function<void(const std::optional<std::string>& question)> showAsk;
        std::function<void()> showWindow;
        std::function<void(const std::string& name, const std::string& title)> openDesktopApp;
        std::function<void(const std::string& app)> probe;
        std::function<void()> openMenu;
        std::function<void(const std::string& link)> signIn;
        std::function<void(const std::string& line)> log;
    };

    LinkHandler(Targets targets, base::MainQueue& mainQueue);
    ~LinkHandler();
    void open(const std::vector<std::string>& links);

  private:
    Targets t_;
    base::MainQueue& mainQueue_;
    base::Anchor<LinkHandler> anchor_;
};

}  // namespace zuroru
