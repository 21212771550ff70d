#pragma once
// The main window on GTK 3: a toplevel hosting the chat view. Window-system events are
// forwarded to the application core through the callbacks.
#include <gtk/gtk.h>

#include <functional>

#include "core/MainWindow.h"
#include "linux/adapters/GRef.h"

namespace zuroru::shell {

class GtkMainWindow : public MainWindow {
  public:
    struct Events {
        std::function<bool()> shouldClose;  // false: refuse the close
        std::function<void(const WindowFrame&)> frameChanged;
        std::function<void()> willEnterFullScreen;
        std::function<void()> becameActive;
    };

    GtkMainWindow(GtkApplication* app, const AppShell::WindowSpec& spec, GtkWidget* content,
                  Events events);
    ~GtkMainWindow() override;

    GtkWindow* gtkWindow() const { return window_.get(); }

    bool isVisible() const override;
    bool isKey() const override;
    bool isMiniaturized() const override;
    bool isOnScreen() const override;
    bool isNativeFullScreen() const override;
    void present() override;
    void orderOut() override;
    WindowFrame frame() const override;
    void setFrame(const WindowFrame& frame) override;
    void setContentSizeCentered(double width, double height) override;
    std::optional<WindowFrame> screenFrame() const override;
    void setChromeHidden(bool hidden) override;
    bool chromeHidden() const override;

  private:
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean onWindowState(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean onVisibility(GtkWidget*, GdkEventVisibility*, gpointer self);
    static void onActiveChanged(GObject*, GParamSpec*, gpointer self);
    void scheduleFrameSave();

    adapters::GRef<GtkWindow> window_;  // sunk: ours until destroyed
    Events events_;
    GdkWindowState state_ = GdkWindowState(0);
    bool fullyObscured_ = false;
    std::optional<WindowFrame> lastShownFrame_;  // restored when shown again after a hide
    guint saveSource_ = 0;
};

}  // namespace zuroru::shell
