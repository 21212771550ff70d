#pragma once
// The Ask panel on GTK 3: a small utility window above the others, on every workspace, with
// no taskbar entry; Escape hides it. The user may make it taller or shorter: the answer area
// takes the difference, within its limits. Its widgets follow the model; the decisions (texts,
// heights, styling) are the model's and the layout's. Main thread only.
#include <gtk/gtk.h>

#include <string>

#include "ask/AskPanelController.h"
#include "linux/adapters/GRef.h"

namespace zuroru::shell {

class GtkAskPanel : public AskPanelView {
  public:
    static constexpr const char* windowTitle = "Ask Vesk";

    explicit GtkAskPanel(AskPanelController& controller);
    ~GtkAskPanel() override;

    bool isVisible() const override;
    bool isKey() const override;
    void present(bool position) override;
    void hide() override;

    GtkWindow* window() const { return window_.get(); }

  private:
    void update();
    // The size limits for the content on display, and its height when the content changed.
    void limit();
    void place();
    static gboolean onKey(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean onPress(GtkWidget*, GdkEventButton* event, gpointer self);

    AskPanelController& controller_;
    AskModel& model_;
    adapters::GRef<GtkWindow> window_;  // sunk: ours until destroyed
    GtkWidget *entry_, *askButton_, *spinner_, *exchange_, *asked_, *error_, *scroller_, *answer_,
        *status_, *copy_, *openChat_;
    bool updating_ = false;
    int lastFocus_ = -1;
    std::string shownContent_;
};

}  // namespace zuroru::shell
