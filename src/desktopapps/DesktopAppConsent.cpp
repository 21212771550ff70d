/*
 * Decides whether an app may be seen or used, and puts the question to the person when it may not.
 * An access stands only while the stored grant and the asker both confirm it. A refused check
 * hands its question to the main queue, where declined may open it; askPending can raise the
 * latest one again, and restore queues earlier shares. All of these go through ask and answered,
 * with asking_ keeping them to one question at a time.
 */
#include "desktopapps/DesktopAppConsent.h"
#include "core/NotificationNames.h"

#include "base/Log.h"

namespace zuroru {

using platform::AppAccess;
using platform::ConsentQuestion;

namespace {

std::string shownName(const ConsentQuestion& q) {
    return q.appName.empty() ? q.app : q.appName;
}

}  // namespace

DesktopAppConsent::DesktopAppConsent(Services services) : s_(services) {}

std::string DesktopAppConsent::questionTitle(const std::string& displayName,
                                             const ConsentQuestion& q) {
    const char* what = q.access == AppAccess::use ? " see and use " : " see ";
    return "Let " + displayName + what + shownName(q) + "?";
}

std::string DesktopAppConsent::questionDetail(const ConsentQuestion& q) {
    const std::string name = shownName(q);
    std::string text = "The Vesk page will see " + name + "'s windows and their titles";
    if (q.access == AppAccess::use)
        text += ", and can click, scroll, type and press keys in them and quit " + name;
    return text + ". You can take this back in Settings.";
}

// What the request behind a question needs (the question itself always asks for both).
AppAccess DesktopAppConsent::needed(const ConsentQuestion& question) {
    return question.forInput ? AppAccess::use : AppAccess::see;
}

bool DesktopAppConsent::allows(const std::string& app, AppAccess access) const {
    // A grant kept from an earlier run does not count until the asker holds the app too.
    return s_.grants.allows(app, access) && s_.asker.holds(app, access);
}

bool DesktopAppConsent::anyAllows(AppAccess access) const {
    for (const auto& g : s_.grants.list())
        if ((access == AppAccess::see || g.use) && s_.asker.holds(g.app, access)) return true;
    return false;
}

ConsentQuestion DesktopAppConsent::questionFor(const std::string& app,
                                               const std::string& appName) const {
    // Seeing and using are asked together: the in-page desktop shows an app to work it.
    ConsentQuestion question{app, appName, AppAccess::use, ""};
    for (const auto& g : s_.grants.list())
        if (g.app == app) {
            // The earlier token travels with the question so the asker can restore that share; a
            // name given by the caller wins over the stored one.
            question.token = g.token;
            if (question.appName.empty()) question.appName = g.name;
        }
    return question;
}

bool DesktopAppConsent::check(const std::string& app, const std::string& appName,
                              AppAccess access) {
    if (allows(app, access)) return true;
    ConsentQuestion question = questionFor(app, appName);
    // The question's access is always use, so this flag alone tells needed() what the request
    // required: for a request to see, a see-only grant settles it.
    question.forInput = access == AppAccess::use;
    auto weak = anchor_.weak();
    s_.mainQueue.post([weak, question] {
        if (auto* self = weak.get()) self->declined(question);
    });
    // The caller is refused even if the person allows the app a moment later, so the request has
    // to be made again.
    return false;
}

void DesktopAppConsent::declined(const ConsentQuestion& question) {
    if (allows(question.app, needed(question))) return;  // allowed while the request travelled
    // Kept even when no question opens now, so askPending can raise it later; a newer refusal
    // replaces it.
    pending_ = question;
    if (!asking_ && !declinedThisRun_.contains(question.app)) ask(question);
}

bool DesktopAppConsent::askPending(bool byPerson) {
    if (asking_) return true;
    if (!pending_ || allows(pending_->app, needed(*pending_))) return false;
    // The desktop's own dialog is no page's to answer: the page may bring it back.
    const bool pageMayAsk =
        s_.asker.desktopsOwnDialog() || !declinedThisRun_.contains(pending_->app);
    if (!byPerson && !pageMayAsk) return false;
    ask(*pending_);
    return true;
}

void DesktopAppConsent::ask(const ConsentQuestion& question) {
    base::log("asking whether the page may see and use " + question.app +
              (question.forInput        ? " (for input)"
               : question.token.empty() ? ""
                                        : " (restoring its earlier share)"));
    // Set before the asker is called, so an answer that arrives within the call can clear it.
    asking_ = true;
    auto weak = anchor_.weak();
    s_.asker.ask(question, [weak, question](const platform::ConsentAnswer& answer) {
        if (DesktopAppConsent* self = weak.get()) self->answered(question, answer);
    });
}

void DesktopAppConsent::answered(const ConsentQuestion& question,
                                 const platform::ConsentAnswer& answer) {
    asking_ = false;
    if (!answer.allowed) {
        declinedThisRun_.insert(question.app);
    } else {
        declinedThisRun_.erase(question.app);
        // A question pending for another app stays, since this answer does not settle it.
        if (pending_ && pending_->app == question.app) pending_.reset();
        s_.grants.record(question, answer.token);
        s_.notifications.post(veskDesktopAppGrantsChanged);
    }
    // The next share to restore, unless one stands by now.
    while (!asking_ && !restoring_.empty()) {
        // With A, B and C queued and A already allowed, A is dropped, B is asked and C waits for
        // B's answer.
        ConsentQuestion next = restoring_.front();
        restoring_.pop_front();
        if (!allows(next.app, needed(next))) ask(next);
    }
}

void DesktopAppConsent::restore(const std::vector<std::string>& apps) {
    for (const auto& app : apps) {
        ConsentQuestion question = questionFor(app, "");
        if (!question.token.empty() && s_.grants.allows(app, AppAccess::see) &&
            !s_.asker.holds(app, AppAccess::see))
            restoring_.push_back(question);
    }
    // While a question is open the queue just waits, as answered takes it up.
    if (asking_ || restoring_.empty()) return;
    ConsentQuestion first = restoring_.front();
    restoring_.pop_front();
    ask(first);
}

void DesktopAppConsent::revoke(const std::string& app) {
    s_.grants.revoke(app);
    s_.asker.forget(app);
    s_.notifications.post(veskDesktopAppGrantsChanged);
}

}  // namespace zuroru
