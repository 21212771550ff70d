#pragma once
// Test doubles of the web shell's platform services (alerts, the sign-in window) and of the web
// page behind the web view controller, handed to the objects under test beside a FakePlatform.
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/WebAuthSession.h"
#include "web/WebPage.h"

namespace zuroru {

namespace fakes {

// Records each alert; the test answers it later (or never).
class FakeDialogs : public platform::Dialogs {
  public:
    struct Shown {
        platform::Alert alert;
        std::function<void(const platform::AlertAnswer&)> done;
    };
    void show(const platform::Alert& alert,
              std::function<void(const platform::AlertAnswer&)> done) override {
        shown.push_back({alert, std::move(done)});
    }
    // Answers the oldest open alert.
    void answer(int button, const std::string& text = "") {
        auto s = std::move(shown.at(answered++));
        s.done({button, text});
    }
    size_t open() const { return shown.size() - answered; }
    const platform::Alert& last() const { return shown.back().alert; }

    std::vector<Shown> shown;
    size_t answered = 0;
};

class FakeWebAuthSession : public platform::WebAuthSession {
  public:
    bool start(const std::string& url, const std::string& scheme,
               std::function<void(const platform::WebAuthResult&)> done) override {
        starts.push_back({url, scheme});
        if (!startSucceeds) return false;
        pending = std::move(done);
        return true;
    }
    void finish(const platform::WebAuthResult& result) {
        auto done = std::move(pending);
        pending = nullptr;
        done(result);
    }
    // The state the last sign-in page was opened with.
    std::string lastState() const;

    std::vector<std::pair<std::string, std::string>> starts;  // url, callback scheme
    std::function<void(const platform::WebAuthResult&)> pending;
    bool startSucceeds = true;
};

// The web engine behind the controller: records what it was asked, answers scripts and cookie
// reads from tables the test fills; completions run when the test calls `complete()`.
class FakeWebPage : public WebPage {
  public:
    void load(const std::string& url) override {
        loads.push_back(url);
        current = url;
    }
    void reload() override { ++reloads; }
    std::optional<std::string> currentURL() const override { return current; }
    double zoom() const override { return zoomLevel; }
    void setZoom(double z) override { zoomLevel = z; }

    void evaluate(const std::string& script, ScriptDone done) override {
        scripts.push_back(script);
        ScriptResult r = nextResults.empty() ? ScriptResult{} : nextResults.front();
        if (!nextResults.empty()) nextResults.pop_front();
        if (done) later.push_back([done, r] { done(r); });
    }
    void callAsync(const std::string& body, const nlohmann::json& arguments,
                   ScriptDone done) override {
        calls.push_back({body, arguments});
        ScriptResult r = nextResults.empty() ? ScriptResult{} : nextResults.front();
        if (!nextResults.empty()) nextResults.pop_front();
        if (done) later.push_back([done, r] { done(r); });
    }
    void allCookies(std::function<void(std::vector<Cookie>)> done) override {
        later.push_back([this, done] { done(cookies); });
    }
    void setCookie(const Cookie& cookie, Done done) override {
        setCookies.push_back(cookie);
        later.push_back([done] {
            if (done) done();
        });
    }
    void clearWebsiteData(bool all, Done done) override {
        clears.push_back(all);
        later.push_back([done] {
            if (done) done();
        });
    }
    void focus() override { ++focuses; }
    void removeToolTips() override { ++toolTipRemovals; }
    void nudgePointer() override { ++nudges; }
    bool hasWindow() const override { return windowShown; }
    void hideSplash(bool animated) override { splashHides.push_back(animated); }
    void showError(const std::string& text) override { error = text; }
    void hideError() override { error.reset(); }
    void openExternally(const std::string& url) override { opened.push_back(url); }

    // Runs the completions of the engine's operations, including ones they start.
    void complete() {
        while (!later.empty()) {
            auto next = std::move(later.front());
            later.pop_front();
            next();
        }
    }

    std::vector<std::string> loads;
    std::optional<std::string> current;
    int reloads = 0;
    double zoomLevel = 1.0;
    std::vector<std::string> scripts;
    std::vector<std::pair<std::string, nlohmann::json>> calls;
    std::deque<ScriptResult> nextResults;
    std::vector<Cookie> cookies;
    std::vector<Cookie> setCookies;
    std::vector<bool> clears;
    int focuses = 0, toolTipRemovals = 0, nudges = 0;
    bool windowShown = true;
    std::vector<bool> splashHides;
    std::optional<std::string> error;
    std::vector<std::string> opened;
    std::deque<std::function<void()>> later;
};

// The dialogs and the sign-in session of the toolkit.
struct FakeWebShell {
    FakeDialogs dialogs;
    FakeWebAuthSession webAuth;
};

inline std::string FakeWebAuthSession::lastState() const {
    if (starts.empty()) return "";
    const std::string& url = starts.back().first;
    auto at = url.find("state=");
    return at == std::string::npos ? "" : url.substr(at + 6);
}

}  // namespace fakes

}  // namespace zuroru
