#pragma once
// The person's consent for one desktop app, asked in our own dialog: "Let Vesk AI see and use
// Calculator?" with "Don't Allow" (the default) and "Allow", parented to the main window.
// Return and space in its first half second are dropped, so typing meant for another window
// cannot answer it; closing it declines. Main thread only.
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "base/Clock.h"
#include "platform/AppConsent.h"

namespace zuroru::shell {

class GtkConsentDialog : public platform::ConsentAsker {
  public:
    // `parent` gives the window to parent the dialog to (null: none).
    GtkConsentDialog(const base::Clock& clock, std::string displayName,
                     std::function<GtkWindow*()> parent)
        : clock_(clock), displayName_(std::move(displayName)), parent_(std::move(parent)) {}

    void ask(const platform::ConsentQuestion& question,
             std::function<void(const platform::ConsentAnswer&)> done) override;

  private:
    const base::Clock& clock_;
    std::string displayName_;
    std::function<GtkWindow*()> parent_;
};

}  // namespace zuroru::shell
