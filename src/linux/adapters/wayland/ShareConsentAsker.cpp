#include "linux/adapters/wayland/ShareConsentAsker.h"

#include <gtk/gtk.h>

#include "base/Log.h"

namespace zuroru::adapters {

// One question, from ask() to its answer.
struct ShareConsentAsker::Asking {
    platform::ConsentQuestion question;
    std::function<void(const platform::ConsentAnswer&)> done;  // empty once answered
    // The share the portal gave, while it waits for its stream's first frame.
    std::shared_ptr<ScreenCastShare> share;
    ShareOutcome outcome;
    bool over() const { return !done; }
};

// One start of a share for the question (the first, or its retry).
struct ShareConsentAsker::Attempt {
    bool answered = false;  // by the portal, or given up on at the deadline
    ScreenCastShare::Abandon abandon;
};

namespace {

bool hasFrame(const ScreenCastShare& share) {
    for (const auto& stream : share.streams())
        if (share.sequence(stream.node) > 0) return true;
    return false;
}

}  // namespace

void ShareConsentAsker::ask(const platform::ConsentQuestion& question,
                            std::function<void(const platform::ConsentAnswer&)> done) {
    auto asking = std::make_shared<Asking>();
    asking->question = question;
    asking->done = std::move(done);
    start(asking, 0);
}

void ShareConsentAsker::start(const std::shared_ptr<Asking>& asking, int n) {
    auto attempt = std::make_shared<Attempt>();
    auto weak = anchor_.weak();
    auto answered = [weak, asking, attempt, n](std::shared_ptr<ScreenCastShare> share,
                                               ShareOutcome outcome) {
        auto* self = weak.get();
        if (!self || attempt->answered || asking->over()) {
            // Given up on at the deadline: a share that comes late is no one's.
            if (share) share->close();
            return;
        }
        attempt->answered = true;
        attempt->abandon = nullptr;
        if (outcome.response == 2 && !share && n == 0) {
            base::log("the share could not start (" + outcome.error + "); trying once more");
            self->s_.mainQueue.postDelayed(kRetryDelay, [weak, asking] {
                if (auto* self = weak.get(); self && !asking->over()) self->start(asking, 1);
            });
            return;
        }
        self->started(asking, std::move(share), outcome);
    };
    const auto& q = asking->question;
    GtkWindow* parent = s_.parent ? s_.parent() : nullptr;
    auto abandon = q.forInput && s_.startWithInput ? s_.startWithInput(parent, std::move(answered))
                                                   : s_.start(q.token, parent, std::move(answered));
    if (!attempt->answered) attempt->abandon = std::move(abandon);
    s_.mainQueue.postDelayed(kStartDeadline, [weak, asking, attempt] {
        if (!weak.get() || attempt->answered || asking->over()) return;
        attempt->answered = true;
        base::log("the desktop's portal did not answer the share of " + asking->question.app +
                  "'s window in " + std::to_string(kStartDeadline.count()) +
                  " minutes: its dialog is closed and the window counts as not shared");
        if (auto abandon = std::exchange(attempt->abandon, nullptr)) abandon();
        answer(*asking, {false, ""});
    });
}

void ShareConsentAsker::started(const std::shared_ptr<Asking>& asking,
                                std::shared_ptr<ScreenCastShare> share,
                                const ShareOutcome& outcome) {
    const auto& q = asking->question;
    if (outcome.response != 0 || !share || share->streams().empty()) {
        base::log(q.app + "'s window was not shared" +
                  (outcome.error.empty() ? std::string(outcome.response == 1 ? " (cancelled)" : "")
                                         : ": " + outcome.error));
        if (share) share->close();
        answer(*asking, {false, ""});
        return;
    }
    asking->share = std::move(share);
    asking->outcome = outcome;
    auto earlier = s_.shares.of(q.app);
    if (!earlier || earlier == asking->share || earlier->ended()) return take(asking);
    // The share replaced serves the page until the new stream has a frame to show: taken
    // over at once, the window would have none for a moment, and the page's requests would
    // find no window.
    auto weak = anchor_.weak();
    std::weak_ptr<Asking> waiting = asking;
    asking->share->setFrameListener([&main = s_.mainQueue, weak, waiting](uint32_t) {
        main.post([weak, waiting] {
            auto* self = weak.get();
            auto asking = waiting.lock();
            if (self && asking && !asking->over()) self->take(asking);
        });
    });
    if (hasFrame(*asking->share)) return take(asking);  // came before the listener
    s_.mainQueue.postDelayed(kFirstFrameDeadline, [weak, asking] {
        auto* self = weak.get();
        if (!self || asking->over()) return;
        base::log("the new share of " + asking->question.app +
                  "'s window has no frame yet; it takes over all the same");
        self->take(asking);
    });
}

void ShareConsentAsker::take(const std::shared_ptr<Asking>& asking) {
    const auto& q = asking->question;
    auto share = std::move(asking->share);
    if (share->ended()) {
        base::log(q.app + "'s window was not shared: its new share ended at once");
        answer(*asking, {false, ""});
        return;
    }
    auto earlier = s_.shares.of(q.app);
    s_.shares.put(q.app, share);
    if (earlier && earlier != share) earlier->close();
    // A share that ends leaves the registry, so its app is asked again.
    std::weak_ptr<ScreenCastShare> weak = share;
    share->onEnded([this, app = q.app, weak] {
        auto ended = weak.lock();
        if (ended && s_.shares.of(app) == ended) s_.shares.remove(app);
        base::log("the share of " + app + " ended");
    });
    const ShareOutcome& outcome = asking->outcome;
    const bool inputRefused =
        q.forInput && s_.startWithInput && !(outcome.keyboard || outcome.pointer);
    base::log(q.app + "'s window is shared" + (inputRefused ? ", without remote interaction" : ""));
    // The window stays the page's to see; a no to input is a no until the person asks again.
    if (inputRefused) return answer(*asking, {false, ""});
    // A portal that gave no new token keeps the one that restored the share.
    answer(*asking, {true, outcome.restoreToken.empty() ? q.token : outcome.restoreToken});
}

void ShareConsentAsker::answer(Asking& asking, const platform::ConsentAnswer& answer) {
    auto done = std::exchange(asking.done, nullptr);
    if (done) done(answer);
}

bool ShareConsentAsker::holds(const std::string& app, platform::AppAccess access) {
    auto share = s_.shares.of(app);
    if (!share || share->ended()) return false;
    return access == platform::AppAccess::see || !s_.startWithInput || share->input() != nullptr;
}

void ShareConsentAsker::forget(const std::string& app) {
    auto share = s_.shares.of(app);
    s_.shares.remove(app);
    if (share) share->close();
}

}  // namespace zuroru::adapters
