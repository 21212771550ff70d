/*
 * Calls from the core land in public members: setters store their value, actions bump a counter or
 * flip flags, and getters read these back. A test arranges a situation by writing the members and
 * checks the outcome by reading them. FakeAppShell owns the window and the chat view and hands out
 * references, so it must outlive whoever holds them. No call announces a change.
 */
#pragma once
// The toolkit side of the application core as plain state: a window, its chat view and the
// application's active/hidden flags.
#include <vector>

#include "core/MainWindow.h"

namespace zuroru {

namespace fakes {

class FakeChatView : public ChatView {
  public:
    double zoom() const override { return zoomLevel; }
    void setZoom(double z) override { zoomLevel = z; }
    void reloadPage() override { ++reloads; }
    void newChat() override { ++newChats; }
    void focusComposer() override { ++focusCount; }

    double zoomLevel = 1.0;
    int reloads = 0, newChats = 0, focusCount = 0;
};

class FakeMainWindow : public MainWindow {
  public:
    bool isVisible() const override { return visible; }
    bool isKey() const override { return key; }
    bool isMiniaturized() const override { return miniaturized; }
    // True right after present(), since onScreen starts true and no method here changes it; a test
    // clears it directly.
    bool isOnScreen() const override { return visible && !miniaturized && onScreen; }
    bool isNativeFullScreen() const override { return nativeFullScreen; }
    void present() override {
        visible = true;
        miniaturized = false;
        key = true;
        ++presents;
    }
    // Leaves miniaturized as it was; only present() resets that.
    void orderOut() override {
        visible = false;
        key = false;
    }
    WindowFrame frame() const override { return currentFrame; }
    void setFrame(const WindowFrame& f) override { currentFrame = f; }
    // On the default 1920x1080 screen, 800x600 lands at (560, 240). A size larger than the screen
    // gives a negative origin, and hasScreen is not consulted.
    void setContentSizeCentered(double w, double h) override {
        currentFrame = {(screen.width - w) / 2, (screen.height - h) / 2, w, h};
        centered = true;
    }
    std::optional<WindowFrame> screenFrame() const override {
        if (!hasScreen) return std::nullopt;
        return screen;
    }
    void setChromeHidden(bool hidden) override { chrome = !hidden; }
    bool chromeHidden() const override { return !chrome; }

    bool visible = false, key = false, miniaturized = false, onScreen = true;
    bool nativeFullScreen = false, chrome = true, centered = false, hasScreen = true;
    int presents = 0;
    WindowFrame currentFrame{0, 0, 800, 600};
    WindowFrame screen{0, 0, 1920, 1080};
};

class FakeAppShell : public AppShell {
  public:
    // A repeated call returns the same window with its state kept, and spec holds only the latest
    // request.
    MainWindow& buildMainWindow(const WindowSpec& s) override {
        spec = s;
        ++builds;
        return window;
    }
    ChatView& chatView() override { return web; }
    bool isActive() const override { return active; }
    bool isHidden() const override { return hidden; }
    // The window stays visible and loses only key; unhideApplication() restores neither key nor
    // active.
    void hideApplication() override {
        hidden = true;
        active = false;
        window.key = false;
    }
    void unhideApplication() override { hidden = false; }
    void activate() override { active = true; }
    void openURL(const std::string& url) override { opened.push_back(url); }

    FakeMainWindow window;
    FakeChatView web;
    WindowSpec spec{};
    int builds = 0;
    bool active = false, hidden = false;
    std::vector<std::string> opened;
};

}  // namespace fakes

}  // namespace zuroru
