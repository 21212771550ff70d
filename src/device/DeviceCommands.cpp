// The gate and the dispatcher of device commands, their labels and log lines, and the simple
// actions (notification, clipboard, frontmost application, opening a link).
#include <glib.h>

#include "base/Graphemes.h"
#include "base/Log.h"
#include "base/Url.h"
#include "base/Uuid.h"
#include "core/AppConfig.h"
#include "core/VeskState.h"
#include "device/DeviceAgent.h"
#include "device/DeviceText.h"
#include "device/MainHop.h"
#include "platform/Platform.h"

namespace zuroru {

using nlohmann::json;

namespace {

std::optional<std::string> stringArg(const json& args, const char* name) {
    auto it = args.find(name);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool readsData(const std::string& kind) {
    return kind == "read_file" || kind == "screenshot" || kind == "clipboard_get";
}

void postNotification(const std::string& title, const std::string& body) {
    platform::UserNotification n;
    n.identifier = base::newUuid();
    n.title = title;
    n.body = body;
    n.sound = true;
    platform::mainQueue().runOrPost([n] { platform::services().notifier->deliver(n); });
}

void addLog(const std::string& text, bool ok) {
    platform::mainQueue().runOrPost([text, ok] { VeskState::shared().addLog(text, ok); });
}

Outcome openURL(const json& args) {
    auto text = stringArg(args, "url");
    auto url = text ? base::Url::parse(*text) : std::nullopt;
    if (!url) return Outcome::failure("args.url must be a full URL");
    if (!AppConfig::isOpenableExternally(*url, false)) {
        // As written in the link, letter case kept.
        std::string scheme = text->substr(0, text->find(':'));
        base::log("ZuroRU: open_url refused scheme " + scheme);
        return Outcome::failure("open_url only opens http and https links (refused " + scheme +
                                ":)");
    }
    std::string target = url->str();
    bool opened =
        device::onMain<bool>([target] { return platform::services().workspace->openURL(target); });
    if (opened) return Outcome::success("opened " + *text);
    return Outcome::failure("macOS could not open " + *text);
}

Outcome clipboardGet() {
    auto text = device::onMainAsync<std::optional<std::string>>(
        [](std::function<void(std::optional<std::string>)> done) {
            platform::services().clipboard->requestText(std::move(done));
        });
    return Outcome::success(device::validText(text.value_or("")));
}

Outcome clipboardSet(const json& args) {
    auto text = stringArg(args, "text");
    if (!text) return Outcome::failure("args.text is required");
    device::onMain<bool>([&text] {
        platform::services().clipboard->setText(*text);
        return true;
    });
    return Outcome::success("clipboard set (" + std::to_string(base::graphemeCount(*text)) +
                            " characters)");
}

Outcome notify(const json& args) {
    postNotification(stringArg(args, "title").value_or("Vesk"),
                     stringArg(args, "body").value_or(""));
    return Outcome::success("notification posted");
}

Outcome ask(const json& args) {
    auto text = stringArg(args, "text");
    if (!text) text = stringArg(args, "question");
    if (!text || text->empty()) return Outcome::failure("args.text is required");
    return DeviceAgent::askOwner(*text, DeviceAgent::askTimeout);
}

// The command's "id" as text: a string as it is, another value as its JSON text, "" when absent.
std::string commandID(const json& command) {
    auto it = command.find("id");
    if (it == command.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    return it->dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string DeviceAgent::actingOffMessage() {
    return "\"Allow Vesk to act on this Mac\" is off (the default on a new install); the person "
           "can turn it on in the " +
           AppConfig::shared().displayName() + " menu or Settings.";
}

json DeviceAgent::execute(const json& command) {
    const std::string id = commandID(command);
    std::string kind;
    if (auto it = command.find("kind"); it != command.end() && it->is_string()) kind = *it;
    json args = json::object();
    if (auto it = command.find("args"); it != command.end() && it->is_object()) args = *it;

    const std::string label = describe(kind, args);
    if (!VeskState::shared().allowActions()) {
        addLog("Refused: " + label + " (acting is off)", false);
        return {{"id", id}, {"ok", false}, {"output", ""}, {"error", actingOffMessage()}};
    }

    Outcome outcome = run(kind, args);
    addLog(outcome.ok ? label : label + " \u2014 failed: " + outcome.error.value_or(""),
           outcome.ok);
    if (outcome.ok && readsData(kind)) {
        platform::mainQueue().runOrPost([label] {
            postNotification(
                AppConfig::shared().displayName(),
                label + " \u00b7 " + VeskState::shared().time(platform::clock().wallNow()));
        });
    }

    json result = {{"id", id}, {"ok", outcome.ok}, {"output", device::validText(outcome.output)}};
    if (outcome.error) result["error"] = device::validText(*outcome.error);
    if (outcome.attachment) {
        const auto& bytes = *outcome.attachment;
        gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
        result["attachment_b64"] = std::string(b64);
        g_free(b64);
        result["mime"] = outcome.mime.value_or("application/octet-stream");
    }
    return result;
}

std::string DeviceAgent::describe(const std::string& kind, const json& args) {
    if (kind == "notify") return "Vesk sent you a notification";
    if (kind == "shortcut")
        return "Vesk ran the shortcut \u201c" + stringArg(args, "name").value_or("?") + "\u201d";
    if (kind == "clipboard_get") return "Vesk read your clipboard";
    if (kind == "clipboard_set") return "Vesk set your clipboard";
    if (kind == "frontmost") return "Vesk checked which app is in front";
    if (kind == "open_url") {
        auto text = stringArg(args, "url");
        auto url = text ? base::Url::parse(*text) : std::nullopt;
        return "Vesk opened " + (url && !url->host.empty() ? url->host : std::string("a link"));
    }
    if (kind == "read_file") return "Vesk read " + stringArg(args, "path").value_or("a file");
    if (kind == "screenshot") return "Vesk took a screenshot";
    if (kind == "shortcuts") return "Vesk listed your Shortcuts";
    if (kind == "ask") return "Vesk asked you a question";
    return "Vesk asked for \u201c" + kind + "\u201d";
}

Outcome DeviceAgent::run(const std::string& kind, const json& args) {
    if (kind == "notify") return notify(args);
    if (kind == "clipboard_get") return clipboardGet();
    if (kind == "clipboard_set") return clipboardSet(args);
    if (kind == "frontmost") return device::onMain<Outcome>([] { return frontmost(); });
    if (kind == "open_url") return openURL(args);
    if (kind == "read_file") return readFile(args);
    if (kind == "screenshot") return screenshot();
    if (kind == "shortcuts") return shortcuts();
    if (kind == "shortcut") return shortcut(args);
    if (kind == "ask") return ask(args);
    return Outcome::failure("unknown command kind " + kind);
}

Outcome DeviceAgent::frontmost() {
    auto app = platform::services().workspace->frontmostApplication();
    if (!app) return Outcome::failure("no frontmost app");

    std::optional<std::string> title;
    std::string source = "none";
    for (const auto& w : platform::services().windowServer->onScreenWindows()) {
        if (w.pid == app->pid && w.layer == 0 && !w.title.empty()) {
            title = w.title;
            source = "window-list";
            break;
        }
    }
    auto* ax = platform::services().accessibility;
    if (!title && ax->isTrusted()) {
        auto t = ax->focusedWindowTitle(app->pid);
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
        o["note"] = "window title needs Screen Recording or Accessibility permission for " +
                    AppConfig::shared().displayName();
    return Outcome::success(o.dump(-1, ' ', false, json::error_handler_t::replace));
}

Outcome DeviceAgent::askOwner(const std::string& question, double timeout) {
    auto reply = device::onMainAsync<platform::OwnerReply>(
        [question, timeout](std::function<void(platform::OwnerReply)> done) {
            platform::services().ownerPrompt->ask(
                question, timeout, [done](const platform::OwnerReply& r) { done(r); });
        });
    switch (reply.kind) {
        case platform::OwnerReply::Kind::timedOut:
            return Outcome::failure("no answer within " +
                                    std::to_string(static_cast<long long>(timeout)) + " s");
        case platform::OwnerReply::Kind::sent:
            return Outcome::success(reply.text);
        case platform::OwnerReply::Kind::dismissed:
            break;
    }
    return Outcome::failure("the owner dismissed the question");
}

}  // namespace zuroru
