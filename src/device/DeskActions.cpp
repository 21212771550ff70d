#include "device/DeskActions.h"

#include "base/Graphemes.h"
#include "base/Log.h"
#include "base/Url.h"
#include "base/Uuid.h"
#include "core/AppConfig.h"
#include "core/PlatformWords.h"
#include "device/DeviceText.h"
#include "device/MainHop.h"

namespace zuroru {

using device::stringArg;
using nlohmann::json;

void DeskActions::postNotification(const std::string& title, const std::string& body) const {
    platform::UserNotification n;
    n.identifier = base::newUuid();
    n.title = title;
    n.body = body;
    n.sound = true;
    auto& notifier = s_.notifier;
    s_.mainQueue.runOrPost([&notifier, n] { notifier.deliver(n); });
}

Outcome DeskActions::notify(const json& args) const {
    postNotification(stringArg(args, "title").value_or("Vesk"),
                     stringArg(args, "body").value_or(""));
    return Outcome::success("notification posted");
}

Outcome DeskActions::clipboardGet(std::stop_token stop) const {
    auto& clipboard = s_.clipboard;
    auto text = s_.mainQueue.awaitUntil<std::optional<std::string>>(
        stop, std::nullopt, [&clipboard](std::function<void(std::optional<std::string>)> done) {
            clipboard.requestText(std::move(done));
        });
    if (!text) return Outcome::failure(device::hopFailedText);
    return Outcome::success(device::validText(text->value_or("")));
}

Outcome DeskActions::clipboardSet(const json& args, std::stop_token stop) const {
    auto text = stringArg(args, "text");
    if (!text) return Outcome::failure("args.text is required");
    auto& clipboard = s_.clipboard;
    bool set = s_.mainQueue
                   .callUntil<bool>(stop, std::nullopt,
                                    [&clipboard, text] {
                                        clipboard.setText(*text);
                                        return true;
                                    })
                   .has_value();
    if (!set) return Outcome::failure(device::hopFailedText);
    return Outcome::success("clipboard set (" + std::to_string(base::graphemeCount(*text)) +
                            " characters)");
}

Outcome DeskActions::openURL(const json& args, std::stop_token stop) const {
    auto text = stringArg(args, "url");
    auto url = text ? base::Url::parse(*text) : std::nullopt;
    if (!url) return Outcome::failure("args.url must be a full URL");
    if (!AppConfig::isOpenableExternally(*url, false)) {
        // As written in the link, letter case kept.
        std::string scheme = text->substr(0, text->find(':'));
        base::log("open_url refused scheme " + scheme);
        return Outcome::failure("open_url only opens http and https links (refused " + scheme +
                                ":)");
    }
    auto& workspace = s_.workspace;
    std::string target = url->str();
    auto opened = s_.mainQueue.callUntil<bool>(
        stop, std::nullopt, [&workspace, target] { return workspace.openURL(target); });
    if (!opened) return Outcome::failure(device::hopFailedText);
    if (*opened) return Outcome::success("opened " + *text);
    return Outcome::failure(platformWords().couldNotOpen + *text);
}

Outcome DeskActions::frontmost(std::stop_token stop) const {
    auto outcome =
        s_.mainQueue.callUntil<Outcome>(stop, std::nullopt, [this] { return frontmostNow(); });
    return outcome ? *outcome : Outcome::failure(device::hopFailedText);
}

Outcome DeskActions::frontmostNow() const {
    auto app = s_.workspace.frontmostApplication();
    if (!app) return Outcome::failure("no frontmost app");

    std::optional<std::string> title;
    std::string source = "none";
    for (const auto& w : s_.windowServer.onScreenWindows()) {
        if (w.pid == app->pid && w.layer == 0 && !w.title.empty()) {
            title = w.title;
            source = "window-list";
            break;
        }
    }
    if (!title && s_.accessibility.isTrusted()) {
        auto t = s_.accessibility.focusedWindowTitle(app->pid);
        if (t && !t->empty()) {
            title = t;
            source = "accessibility";
        }
    }
    json o = {{"app", app->name},
              {"bundle_id", app->bundleID},
              {"pid", app->pid},
              {"title_source", source},
              {"window_title", title ? json(*title) : json(nullptr)}};
    if (!title)
        o["note"] =
            "window title needs " + platformWords().windowTitleNeeds + " for " + s_.displayName;
    return Outcome::success(o.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace zuroru
