#pragma once
// The person's consent on Wayland: the desktop's own share dialog. Asking about an app starts
// a ScreenCast share (restoring the app's earlier share without a dialog where its token still
// serves); a shared window allows the app, and the share, kept in the shares by app, is what
// the page then sees. The grant stands while the share does: once the person stops sharing
// (or the window closes) the next request asks again. Where the desktop offers remote desktop,
// the first request of a run that clicks or types asks in its remote-desktop dialog (which no
// restore token spares), and that share, frames and input in one, replaces the frames-only
// one for the rest of the run, once its stream has a frame to show. A start the portal never
// answers is given up after a while, as not shared. Main thread, except holds().
#include <chrono>
#include <functional>
#include <memory>

#include "base/Anchor.h"
#include "base/MainQueue.h"
#include "linux/adapters/portal/ScreenCastShares.h"
#include "platform/AppConsent.h"

namespace zuroru::adapters {

class ShareConsentAsker : public platform::ConsentAsker {
  public:
    using Start = std::function<ScreenCastShare::Abandon(
        const std::string& restoreToken, GtkWindow* parent, ScreenCastShare::Done done)>;
    using StartWithInput =
        std::function<ScreenCastShare::Abandon(GtkWindow* parent, ScreenCastShare::Done done)>;
    struct Services {
        ScreenCastShares& shares;
        base::MainQueue& mainQueue;  // the retry, the deadlines and a new share's first frame
        std::function<GtkWindow*()> parent;  // the window the dialog belongs to (null: none)
        Start start = &ScreenCastShare::start;
        // Empty where the desktop offers no remote desktop (input is then never the share's).
        StartWithInput startWithInput = {};
    };

    // How long a start may go unanswered: the desktop's dialog waits for the person without
    // a limit of its own, and reading it, choosing a window and deciding whether to allow
    // remote interaction takes seconds, so five minutes cut off nobody who is there, while a
    // portal that never answers (seen after a refused start) holds the one question the page
    // may have open for no longer than that.
    static constexpr std::chrono::minutes kStartDeadline{5};
    // The portal may refuse a new session while it still ends the one before (a dialog just
    // cancelled): asked again this much later, once.
    static constexpr std::chrono::milliseconds kRetryDelay{500};
    // How long the share being replaced keeps serving while the new one's stream has no frame
    // (its first comes within moments): then the new one takes over all the same.
    static constexpr std::chrono::seconds kFirstFrameDeadline{5};

    explicit ShareConsentAsker(Services services) : s_(std::move(services)) {}

    void ask(const platform::ConsentQuestion& question,
             std::function<void(const platform::ConsentAnswer&)> done) override;
    bool holds(const std::string& app, platform::AppAccess access) override;
    void forget(const std::string& app) override;
    bool desktopsOwnDialog() const override { return true; }

  private:
    struct Asking;
    struct Attempt;
    void start(const std::shared_ptr<Asking>& asking, int attempt);
    void started(const std::shared_ptr<Asking>& asking, std::shared_ptr<ScreenCastShare> share,
                 const ShareOutcome& outcome);
    void take(const std::shared_ptr<Asking>& asking);
    static void answer(Asking& asking, const platform::ConsentAnswer& answer);

    Services s_;
    base::Anchor<ShareConsentAsker> anchor_{this};
};

}  // namespace zuroru::adapters
