#pragma once
// Test doubles of the desktop the Mac app host works on: a window list, apps with instances,
// a capture that paints solid images, a codec that reports sizes, the screen state, AT-SPI
// windows; and a host built on them with a virtual clock.
#include <map>
#include <memory>
#include <set>

#include "base/ManualMainQueue.h"
#include "base/VirtualClock.h"
#include "macapps/MacAppHost.h"
#include "platform/MemoryPreferences.h"

namespace zuroru::fakes {

class FakeDesktopWindows : public platform::DesktopWindows {
  public:
    std::optional<std::vector<platform::WindowInfo>> list() override { return windows; }
    bool activate(uint64_t id) override {
        activated.push_back(id);
        return true;
    }
    bool close(uint64_t id) override {
        closed.push_back(id);
        if (onClose) onClose(id);
        return true;
    }
    double scaleAt(double, double) override { return scale; }

    std::optional<std::vector<platform::WindowInfo>> windows = std::vector<platform::WindowInfo>{};
    double scale = 1;
    std::vector<uint64_t> activated, closed;
    std::function<void(uint64_t)> onClose;
};

class FakeCapture : public platform::WindowCapture, public platform::FrameCodec {
  public:
    platform::CaptureResult capture(uint64_t id, int width, int height) override {
        captured.push_back(id);
        if (!liveError.empty()) return {std::nullopt, liveError, liveWindowOnly};
        return {image(width, height), ""};
    }
    std::optional<platform::Image> captureWithTool(uint64_t id) override {
        toolCaptured.push_back(id);
        if (!toolWorks) return std::nullopt;
        return image(toolWidth, toolHeight);
    }
    platform::Image scaled(const platform::Image& i, int width, int height) override {
        if (i.width == width && i.height == height) return i;
        return image(width, height);
    }
    std::optional<std::string> jpeg(const platform::Image& i, double q) override {
        qualities.push_back(q);
        if (!encodes) return std::nullopt;
        return "JPEG" + std::to_string(i.width) + "x" + std::to_string(i.height);
    }
    static platform::Image image(int w, int h) { return {w, h, w * 4, {}}; }

    std::string liveError;
    bool liveWindowOnly = false;
    bool toolWorks = true;
    bool encodes = true;
    int toolWidth = 800, toolHeight = 600;
    std::vector<uint64_t> captured, toolCaptured;
    std::vector<double> qualities;
};

class FakeCatalog : public platform::AppCatalog {
  public:
    std::optional<std::vector<Entry>> listFolder(const std::string& path) override {
        auto it = folders.find(path);
        if (it == folders.end()) return std::nullopt;
        return it->second;
    }
    bool fileExists(const std::string& path) override { return files.contains(path); }
    std::optional<platform::DesktopFile> read(const std::string& path) override {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> locate(const std::string& id) override {
        auto it = installed.find(id);
        if (it == installed.end()) return std::nullopt;
        return it->second;
    }
    std::vector<platform::AppInstance> instances(const std::string& id,
                                                 const std::string&) override {
        auto it = running.find(id);
        return it == running.end() ? std::vector<platform::AppInstance>{} : it->second;
    }
    std::string launch(const std::string& desktopFile) override {
        launched.push_back(desktopFile);
        if (onLaunch) onLaunch(desktopFile);
        return launchError;
    }
    void terminate(int64_t pid) override {
        terminated.push_back(pid);
        if (onTerminate) onTerminate(pid);
    }
    std::vector<uint64_t> windowsOf(int64_t pid) override { return windowIDs[pid]; }

    std::map<std::string, std::vector<Entry>> folders;
    std::map<std::string, platform::DesktopFile> files;
    std::map<std::string, std::string> installed;
    std::map<std::string, std::vector<platform::AppInstance>> running;
    std::map<int64_t, std::vector<uint64_t>> windowIDs;
    std::string launchError;
    std::vector<std::string> launched;
    std::vector<int64_t> terminated;
    std::function<void(const std::string&)> onLaunch;
    std::function<void(int64_t)> onTerminate;
};

class FakeScreen : public platform::ScreenState {
  public:
    platform::ScreenFacts facts() override { return screen; }
    bool screenRecordingAllowed() override { return recording; }
    bool accessibilityTrusted() override { return trusted; }
    void requestPermissions() override { ++permissionRequests; }

    platform::ScreenFacts screen;
    bool recording = true, trusted = true;
    int permissionRequests = 0;
};

class FakeAccessibleWindow : public platform::AccessibleWindow {
  public:
    explicit FakeAccessibleWindow(std::optional<platform::Rect> f) : rect(f) {}
    std::optional<platform::Rect> frame() override { return rect; }
    std::optional<platform::Rect> rect;
};

class FakeAccessible : public platform::AccessibleWindows {
  public:
    std::vector<std::shared_ptr<platform::AccessibleWindow>> windowsOf(int64_t pid) override {
        ++queries[pid];
        return elements[pid];
    }
    std::map<int64_t, std::vector<std::shared_ptr<platform::AccessibleWindow>>> elements;
    std::map<int64_t, int> queries;
};

// A host on the doubles above; the library folder is "/lib".
struct MacAppsRig {
    FakeDesktopWindows windows;
    FakeCapture capture;
    FakeCatalog catalog;
    FakeScreen screen;
    FakeAccessible accessible;
    platform::MemoryPreferences preferences;
    base::VirtualClock clock;
    base::ManualMainQueue mainQueue{&clock};
    int selfActivations = 0;
    std::unique_ptr<MacAppHost> host = std::make_unique<MacAppHost>(
        MacAppHost::Services{windows, capture, capture, catalog, screen, accessible, preferences,
                             clock, mainQueue, [this] { ++selfActivations; }, [] { return false; },
                             nullptr},
        MacAppHost::Settings{"test.mac.macapps", "/lib", "9.9", "Vesk AI"});

    // A running app `id` with process `pid` and the given windows (front to back).
    void run(const std::string& id, int64_t pid, std::vector<platform::WindowInfo> ws = {}) {
        catalog.running[id].push_back({pid, false});
        for (auto& w : ws) {
            w.pid = pid;
            catalog.windowIDs[pid].push_back(w.id);
            windows.windows->push_back(w);
        }
    }
    static platform::WindowInfo window(uint64_t id, double x, double y, double w, double h,
                                       std::string title = "", bool onscreen = true) {
        platform::WindowInfo info;
        info.id = id;
        info.x = x;
        info.y = y;
        info.w = w;
        info.h = h;
        info.title = std::move(title);
        info.onscreen = onscreen;
        return info;
    }
};

}  // namespace zuroru::fakes
