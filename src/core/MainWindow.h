#pragma once
// What the application core needs of the toolkit: the main window, the application as the
// window system sees it, and the chat view inside the window. The Linux glue implements these;
// unit tests drive the core with fakes.
#include <functional>
#include <optional>
#include <string>

namespace zuroru {

struct WindowFrame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowFrame&) const = default;
};

class MainWindow {
  public:
    virtual ~MainWindow() = default;
    virtual bool isVisible() const = 0;       // shown (mapped), even if covered
    virtual bool isKey() const = 0;           // has the keyboard focus
    virtual bool isMiniaturized() const = 0;  // iconified
    virtual bool isOnScreen() const = 0;      // at least partly visible to the user
    virtual bool isNativeFullScreen() const = 0;
    virtual void present() = 0;   // de-iconify, show, raise and focus
    virtual void orderOut() = 0;  // take off screen
    virtual WindowFrame frame() const = 0;
    virtual void setFrame(const WindowFrame& frame) = 0;
    virtual void setContentSizeCentered(double width, double height) = 0;
    // The frame of the screen the window is on (or the primary screen); absent with none.
    virtual std::optional<WindowFrame> screenFrame() const = 0;
    // Hides or shows the title bar with its buttons.
    virtual void setChromeHidden(bool hidden) = 0;
    virtual bool chromeHidden() const = 0;
};

// The page in the main window.
class ChatView {
  public:
    virtual ~ChatView() = default;
    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;
    virtual void reloadPage() = 0;
    virtual void newChat() = 0;
    virtual void focusComposer() = 0;

    // Page events, filled in by the application core.
    std::function<void(const std::string& title, const std::string& body,
                       const std::optional<std::string>& session)>
        onPageNotify;
    std::function<void(long long count)> onBadge;
    std::function<void(bool on)> onVoiceMode;
};

// The application as the window system sees it.
class AppShell {
  public:
    struct WindowSpec {
        std::string title;
        double width, height, minWidth, minHeight;
        double background[3];  // sRGB 0…1
    };
    virtual ~AppShell() = default;
    // Creates the main window with the chat view as its content (called once).
    virtual MainWindow& buildMainWindow(const WindowSpec& spec) = 0;
    virtual ChatView& chatView() = 0;
    virtual bool isActive() const = 0;  // one of the application's windows has the focus
    virtual bool isHidden() const = 0;  // hidden as a whole
    virtual void hideApplication() = 0;
    virtual void unhideApplication() = 0;
    virtual void activate() = 0;
    virtual void openURL(const std::string& url) = 0;  // the user's default handler
};

}  // namespace zuroru
