#pragma once
// The person's consent on Wayland: the desktop's own share dialog. Asking about an app starts
// a ScreenCast share (restoring the app's earlier share without a dialog where its token still
// serves); a shared window allows the app, and the share, kept in the shares by app, is what
// the page then sees. The grant stands while the share does: once the person stops sharing
// (or the window closes) the next request asks again. Main thread, except holds().
#include <glib.h>

#include <functional>

#include "linux/adapters/portal/ScreenCastShares.h"
#include "platform/AppConsent.h"

namespace zuroru::adapters {

class ShareConsentAsker : public platform::ConsentAsker {
  public:
    using Start = std::function<void(const std::string& restoreToken, GtkWindow* parent,
                                     ScreenCastShare::Done done)>;
    // `parent`: the window the dialog belongs to (null: none).
    ShareConsentAsker(ScreenCastShares& shares, std::function<GtkWindow*()> parent,
                      Start start = &ScreenCastShare::start)
        : shares_(shares), parent_(std::move(parent)), start_(std::move(start)) {}

    void ask(const platform::ConsentQuestion& question,
             std::function<void(const platform::ConsentAnswer&)> done) override;
    bool holds(const std::string& app) override;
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
};

}  // namespace zuroru::adapters
