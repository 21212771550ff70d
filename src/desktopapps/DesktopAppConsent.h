#pragma once
// The gate between the page and the desktop apps. A request for an app the person has not
// allowed is declined (the page then goes to the service, as without the permission), and the
// person is asked: one question at a time, and an app declined or closed in this run is not
// asked about again unless the person asks for it (the tray's item). Only the person's answer
// writes a grant; nothing the page sends can. Every change is announced as
// veskDesktopAppGrantsChanged. Where the asker is the desktop's share dialog, a grant counts
// only while its share stands; a grant's token restores the share in a later run.
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Anchor.h"
#include "base/MainQueue.h"
#include "base/NotificationCenter.h"
#include "core/NotificationNames.h"
#include "desktopapps/AppGrants.h"
#include "platform/AppConsent.h"

namespace zuroru {

class DesktopAppConsent {
  public:
    struct Services {
        AppGrants& grants;
        platform::ConsentAsker& asker;
        base::MainQueue& mainQueue;
        base::NotificationCenter& notifications;  // main thread
    };

    explicit DesktopAppConsent(Services services);

    // The question's texts: "Let Vesk AI see and use Calculator?" and what that gives the page.
    static std::string questionTitle(const std::string& displayName,
                                     const platform::ConsentQuestion& question);
    static std::string questionDetail(const platform::ConsentQuestion& question);
    static constexpr const char* allowLabel = "Allow";
    static constexpr const char* declineLabel = "Don't Allow";
    DesktopAppConsent(const DesktopAppConsent&) = delete;
    DesktopAppConsent& operator=(const DesktopAppConsent&) = delete;

    // Any thread (the host's queue). Whether `app` is allowed `access`; when it is not, the
    // person is asked on the main thread (named `appName`) and this request is still
    // declined: the page's next request after an Allow is answered.
    bool check(const std::string& app, const std::string& appName, platform::AppAccess access);
    // Any thread; never asks. A grant whose share ended allows nothing.
    bool allows(const std::string& app, platform::AppAccess access) const;
    bool anyAllows(platform::AppAccess access) const;
    // Any thread: whether the person gave the grant, whether or not its share still stands.
    bool granted(const std::string& app, platform::AppAccess access) const {
        return s_.grants.allows(app, access);
    }

    // Main thread. Asks about the app last declined for want of consent; `byPerson` (the tray's
    // item, not the page) asks even about an app declined in this run. Whether a question
    // is now shown.
    bool askPending(bool byPerson);
    // Main thread, at start. Restores the grants of `apps` that hold a token and no longer
    // stand (the shares of a previous run), one after another, without a question where the
    // token still serves; an app whose share cannot be restored counts as declined in this run.
    void restore(const std::vector<std::string>& apps);
    // Main thread. The allowed apps, and taking one back.
    std::vector<AppGrants::Grant> granted() const { return s_.grants.list(); }
    void revoke(const std::string& app);

  private:
    void declined(const platform::ConsentQuestion& question);
    void ask(const platform::ConsentQuestion& question);
    void answered(const platform::ConsentQuestion& question, const platform::ConsentAnswer& answer);
    // The question about `app`, with what its grant left to restore it.
    platform::ConsentQuestion questionFor(const std::string& app, const std::string& appName) const;
    static platform::AppAccess needed(const platform::ConsentQuestion& question);

    Services s_;
    // Main thread only.
    bool asking_ = false;
    std::set<std::string> declinedThisRun_;
    std::optional<platform::ConsentQuestion> pending_;
    std::deque<platform::ConsentQuestion> restoring_;
    base::Anchor<DesktopAppConsent> anchor_{this};
};

}  // namespace zuroru
