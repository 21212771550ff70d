#pragma once
// What lies over the web view: the splash (the application's mark, 128 × 128, faded out after
// the first load) and the error panel (a message and a "Try again" button).
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "linux/adapters/GRef.h"

namespace zuroru::shell {

class PagePanels {
  public:
    PagePanels() = default;
    ~PagePanels();
    PagePanels(const PagePanels&) = delete;
    PagePanels& operator=(const PagePanels&) = delete;

    // Builds the overlay around `content`; `retry` runs when "Try again" is pressed.
    void build(GtkWidget* content, const double background[3], std::function<void()> retry);
    GtkWidget* root() const { return root_.get(); }

    void hideSplash(bool animated);
    bool splashVisible() const;
    void showError(const std::string& text);
    void hideError();
    bool errorVisible() const;
    std::string errorText() const;

  private:
    static gboolean fadeStep(GtkWidget*, GdkFrameClock*, gpointer self);

    adapters::GRef<GtkWidget> root_;    // sunk: ours until the window takes it
    adapters::GRef<GtkWidget> splash_;  // released before the overlay
    GtkWidget* errorBox_ = nullptr;
    GtkWidget* errorLabel_ = nullptr;
    std::function<void()> retry_;
    guint fadeTick_ = 0;
    gint64 fadeStart_ = 0;
    bool splashHidden_ = false;
};

}  // namespace zuroru::shell
