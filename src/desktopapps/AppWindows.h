#pragma once
// An app's windows (front to back, sheets resolved), the accessibility window of one, and its
// frames: the live capture path with its back-off, the command-line tool as the fallback,
// scaling and JPEG, kept while the window does not change and captured ahead while a page
// watches it; and the geometry of each app's last frame, which maps the page's points.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktopapps/AppLibrary.h"
#include "desktopapps/AppWindow.h"
#include "desktopapps/FrameCache.h"
#include "desktopapps/HostContext.h"

namespace zuroru {

class AppWindows {
  public:
    AppWindows(HostContext& ctx, AppLibrary& library) : ctx_(ctx), library_(library) {}

    std::vector<AppWindow> list(const std::string& bundle);
    // The window `window` of the app, else its front one; a sheet stands for its window.
    AppWindow pick(const std::string& bundle, int64_t window);
    // Whether the window is out of the user's sight (another workspace, minimised, or behind
    // this application's full-screen window).
    bool offSpace(const AppWindow& w);
    std::shared_ptr<platform::AccessibleWindow> axWindow(int64_t pid, const AppWindow& w);
    CapturedFrame frame(const std::string& bundle, int64_t window, int maxWidth, double quality);
    // The window changed (on the host's queue): while a page watches it live, its next frame
    // is captured now, at the size and quality of the page's last request.
    void changed(uint64_t id);

    // Kept for apps with an instance only: those that ended are forgotten when another app
    // comes, so the memory stays the size of what runs.
    void remember(const std::string& app, const CapturedFrame& frame);
    std::optional<FrameGeometry> lastFrame(const std::string& app) const;
    const std::map<std::string, FrameGeometry>& last() const { return last_; }
    size_t remembered() const { return last_.size() + axMiss_.size() + frames_.size(); }

  private:
    bool axReachable(const AppWindow& w);
    std::optional<platform::Image> liveCapture(uint64_t id, int width, int height,
                                               std::string& reason);

    HostContext& ctx_;
    AppLibrary& library_;
    std::map<std::string, FrameGeometry> last_;
    FrameCache frames_;
    std::string sckBroken_;
    base::Clock::TimePoint sckBrokenAt_{};
    // Windows the accessibility lookup missed, by window id and process (ids are reused).
    std::map<std::pair<uint64_t, int64_t>, base::Clock::TimePoint> axMiss_;
};

}  // namespace zuroru
