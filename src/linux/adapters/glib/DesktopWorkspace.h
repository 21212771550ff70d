#pragma once
// The workspace of a Linux desktop: the application of the active X11 window (its desktop-file
// id as the bundle identifier), or where the display names no windows (Wayland) the one a
// source of the composition's gives, and opening links with GIO's default handlers.
#include <functional>

#include "platform/Workspace.h"

namespace zuroru::adapters {

class DesktopWorkspace : public platform::Workspace {
  public:
    using Front = std::function<std::optional<platform::RunningApp>()>;
    // `front`: the application in front; null: the active X11 window's.
    explicit DesktopWorkspace(Front front = nullptr) : front_(std::move(front)) {}

    std::optional<platform::RunningApp> frontmostApplication() override;
    bool openURL(const std::string& url) override;

    struct WindowFacts {
        int64_t pid = 0;
        std::string gtkApplicationID;
        std::string wmInstance, wmClass;
    };
    // The desktop-file id (without ".desktop") and name of the application behind a window,
    // tried in order: the launcher's GIO_LAUNCHED_DESKTOP_FILE in the process environment, the
    // GTK application id, StartupWMClass, the id against WM_CLASS, the Exec name against the
    // process's executable. Empty id when none matches.
    static platform::RunningApp identify(const WindowFacts& facts);

  private:
    Front front_;
};

}  // namespace zuroru::adapters
