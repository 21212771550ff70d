#pragma once
// The person's consent on Wayland: the desktop's own share dialog. Asking about an app starts
// a ScreenCast share (restoring the app's earlier share without a dialog where its token still
// serves); a shared window allows the app, and the share, kept in the shares by app, is what
// the page then sees. The grant stands while the share does: once the person stops sharing
// (or the window closes) the next request asks again. Where the desktop offers remote desktop,
// the first request of a run that clicks or types asks in its remote-desktop dialog (which no
// restore token spares), and that share, frames and input in one, replaces the frames-only
// one for the rest of the run. Main thread, except holds().
#include <glib.h>

#include <functional>

#include "linux/adapters/portal/ScreenCastShares.h"
#include "platform/AppConsent.h"

namespace zuroru::adapters {

class ShareConsentAsker : public platform::ConsentAsker {
  public:
    using Start = std::function<void(const std::string& restoreToken, GtkWindow* parent,
                                     ScreenCastShare::Done done)>;
    using StartWithInput = std::function<void(GtkWindow* parent, ScreenCastShare::Done done)>;
    // `parent`: the window the dialog belongs to (null: none). `startWithInput`: empty where
    // the desktop offers no remote desktop (input is then never the share's).
    ShareConsentAsker(ScreenCastShares& shares, std::function<GtkWindow*()> parent,
                      Start start = &ScreenCastShare::start, StartWithInput startWithInput = {})
        : shares_(shares),
          parent_(std::move(parent)),
          start_(std::move(start)),
          startWithInput_(std::move(startWithInput)) {}

    void ask(const platform::ConsentQuestion& question,
             std::function<void(const platform::ConsentAnswer&)> done) override;
    bool holds(const std::string& app, platform::AppAccess access) override;
    void forget(const std::string& app) override;
    bool desktopsOwnDialog() const override { return true; }

  private:
    static constexpr guint kRetryMs = 500;
    void start(const platform::ConsentQuestion& question,
               std::function<void(const platform::ConsentAnswer&)> done, int attempt);
    void finish(const platform::ConsentQuestion& question,
                const std::function<void(const platform::ConsentAnswer&)>& done,
                std::shared_ptr<ScreenCastShare> share, const ShareOutcome& outcome);

    ScreenCastShares& shares_;
    std::function<GtkWindow*()> parent_;
    Start start_;
    StartWithInput startWithInput_;
};

}  // namespace zuroru::adapters
