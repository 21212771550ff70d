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

bool DesktopAppConsent::allows(const std::string& app, AppAccess access) const {
    return s_.grants.allows(app, access);
}

bool DesktopAppConsent::anyAllows(AppAccess access) const {
    return s_.grants.anyAllows(access);
}

bool DesktopAppConsent::check(const std::string& app, const std::string& appName,
                              AppAccess access) {
    if (allows(app, access)) return true;
    // Seeing and using are asked together: the in-page desktop shows an app to work it.
    ConsentQuestion question{app, appName, AppAccess::use};
    auto weak = anchor_.weak();
    s_.mainQueue.post([weak, question] {
        if (auto* self = weak.get()) self->declined(question);
    });
    return false;
}

void DesktopAppConsent::declined(const ConsentQuestion& question) {
    if (allows(question.app, question.access)) return;  // allowed while the request travelled
    pending_ = question;
    if (!asking_ && !declinedThisRun_.contains(question.app)) ask(question);
}

bool DesktopAppConsent::askPending(bool byPerson) {
    if (asking_) return true;
    if (!pending_ || allows(pending_->app, pending_->access)) return false;
    if (!byPerson && declinedThisRun_.contains(pending_->app)) return false;
    ask(*pending_);
    return true;
}

void DesktopAppConsent::ask(const ConsentQuestion& question) {
    base::log("asking whether the page may see and use " + question.app);
    asking_ = true;
    auto weak = anchor_.weak();
    s_.asker.ask(question, [weak, question](const platform::ConsentAnswer& answer) {
        DesktopAppConsent* alive = weak.get();
        if (!alive) return;
        DesktopAppConsent& self = *alive;
        self.asking_ = false;
        if (!answer.allowed) {
            self.declinedThisRun_.insert(question.app);
            return;
        }
        self.declinedThisRun_.erase(question.app);
        if (self.pending_ && self.pending_->app == question.app) self.pending_.reset();
        self.s_.grants.record(question, answer.token);
        self.s_.notifications.post(veskDesktopAppGrantsChanged);
    });
}

void DesktopAppConsent::revoke(const std::string& app) {
    s_.grants.revoke(app);
    s_.notifications.post(veskDesktopAppGrantsChanged);
}

}  // namespace zuroru
