#include "linux/adapters/wayland/ShareConsentAsker.h"

#include <gtk/gtk.h>

#include "base/Log.h"

namespace zuroru::adapters {

void ShareConsentAsker::ask(const platform::ConsentQuestion& question,
                            std::function<void(const platform::ConsentAnswer&)> done) {
    start(question, std::move(done), 0);
}

void ShareConsentAsker::start(const platform::ConsentQuestion& question,
                              std::function<void(const platform::ConsentAnswer&)> done,
                              int attempt) {
    GtkWindow* parent = parent_ ? parent_() : nullptr;
    auto answer = [this, question, done = std::move(done), attempt](
                      std::shared_ptr<ScreenCastShare> share, ShareOutcome outcome) mutable {
        if (outcome.response == 2 && !share && attempt == 0) {
            // The portal may refuse a new session while it still ends the one before
            // (a dialog just cancelled): asked again a moment later, once.
            base::log("the share could not start (" + outcome.error + "); trying once more");
            auto* retry =
                new std::function<void()>([this, question, done = std::move(done)]() mutable {
                    start(question, std::move(done), 1);
                });
            g_timeout_add_full(
                G_PRIORITY_DEFAULT, kRetryMs,
                +[](gpointer data) {
                    (*static_cast<std::function<void()>*>(data))();
                    return G_SOURCE_REMOVE;
                },
                retry, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
            return;
        }
        finish(question, done, std::move(share), outcome);
    };
    if (question.forInput && startWithInput_)
        startWithInput_(parent, std::move(answer));
    else
        start_(question.token, parent, std::move(answer));
}

void ShareConsentAsker::finish(const platform::ConsentQuestion& question,
                               const std::function<void(const platform::ConsentAnswer&)>& done,
                               std::shared_ptr<ScreenCastShare> share,
                               const ShareOutcome& outcome) {
    const bool inputRefused =
        question.forInput && startWithInput_ && !(outcome.keyboard || outcome.pointer);
    if (outcome.response != 0 || !share || share->streams().empty()) {
        base::log(question.app + "'s window was not shared" +
                  (outcome.error.empty() ? std::string(outcome.response == 1 ? " (cancelled)" : "")
                                         : ": " + outcome.error));
        if (share) share->close();
        done({false, ""});
        return;
    }
    auto earlier = shares_.of(question.app);
    shares_.put(question.app, share);
    if (earlier && earlier != share) earlier->close();
    // A share that ends leaves the registry, so its app is asked again.
    std::weak_ptr<ScreenCastShare> weak = share;
    share->onEnded([this, app = question.app, weak] {
        auto ended = weak.lock();
        if (ended && shares_.of(app) == ended) shares_.remove(app);
        base::log("the share of " + app + " ended");
    });
    base::log(question.app + "'s window is shared" +
              (inputRefused ? ", without remote interaction" : ""));
    // The window stays the page's to see; a no to input is a no until the person asks again.
    if (inputRefused) {
        done({false, ""});
        return;
    }
    // A portal that gave no new token keeps the one that restored the share.
    done({true, outcome.restoreToken.empty() ? question.token : outcome.restoreToken});
}

bool ShareConsentAsker::holds(const std::string& app, platform::AppAccess access) {
    auto share = shares_.of(app);
    if (!share || share->ended()) return false;
    return access == platform::AppAccess::see || !startWithInput_ || share->input() != nullptr;
}

void ShareConsentAsker::forget(const std::string& app) {
    auto share = shares_.of(app);
    shares_.remove(app);
    if (share) share->close();
}

}  // namespace zuroru::adapters
