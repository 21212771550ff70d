#include "desktopapps/MacAppsBridge.h"

#include <algorithm>

#include "base/Log.h"
#include "core/AppConfig.h"
#include "desktopapps/EmbeddedText.h"

namespace zuroru {

using nlohmann::json;

namespace {

std::string stringField(const json& body, const char* name) {
    auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

json routed(MacAppHost::Routed r) {
    return {{"status", r.status}, {"body", std::move(r.body)}};
}

json statusMessage(MacAppsBridge::Context& c, const json&) {
    return c.host.status();
}

json routeMessage(MacAppsBridge::Context& c, const json& body) {
    auto r = c.host.route(stringField(body, "path"));
    return r ? routed(std::move(*r)) : json{{"fallback", true}};
}

json listMessage(MacAppsBridge::Context& c, const json&) {
    json list = json::array();
    for (const auto& entry : c.host.library().list()) list.push_back(entry.record());
    return list;
}

// Launches by path or by id: through the route when it may answer (with a frame), else
// without one.
json openMessage(MacAppsBridge::Context& c, const json& body) {
    const std::string a = stringField(body, "app");
    const bool byPath = !a.empty() && a.front() == '/';
    Query q = {{"do", "launch"}, {byPath ? "path" : "app", a}};
    if (auto r = c.host.route(q)) return routed(std::move(*r));
    if (!byPath && !MacAppHost::isAppName(a))
        return routed(MacAppHost::badRequest("app must be a bundle id"));
    const LaunchResult launched =
        c.host.launcher().launch({byPath ? "" : a, byPath ? a : "", false, 8});
    return {{"status", 200},
            {"body",
             {{"bundle", launched.bundle},
              {"path", launched.path},
              {"was_running", launched.wasRunning}}}};
}

json frontMessage(MacAppsBridge::Context& c, const json& body) {
    const std::string app = stringField(body, "app");
    c.host.launcher().bringToFront(app);
    return {{"bundle", app}, {"front", true}};
}

json permissionsMessage(MacAppsBridge::Context& c, const json&) {
    // The page may bring the question back, never answer it: only the person grants.
    c.mainQueue.post([&consent = c.consent] { consent.askPending(false); });
    return c.host.status();
}

}  // namespace

const std::vector<MacAppsBridge::MessageType>& MacAppsBridge::messageTypes() {
    static const std::vector<MessageType> table = {
        {"status", statusMessage}, {"route", routeMessage, true},
        {"list", listMessage},     {"open", openMessage},
        {"front", frontMessage},   {"permissions", permissionsMessage},
    };
    return table;
}

const std::vector<std::string>& MacAppsBridge::allowedTypes() {
    static const std::vector<std::string> types = [] {
        std::vector<std::string> names;
        for (const auto& row : messageTypes()) names.emplace_back(row.type);
        return names;
    }();
    return types;
}

std::string MacAppsBridge::script() {
    return std::string(macAppsEmbeddedText("macapps.js"));
}

void MacAppsBridge::receive(const Message& message, ReplyHandler reply) {
    const auto& types = allowedTypes();
    const std::string type = message.body.is_object() ? stringField(message.body, "type") : "";
    const bool obeyed =
        message.isMainFrame && s_.config.isTrustedOrigin(message.protocol, message.host) &&
        message.body.is_object() && std::find(types.begin(), types.end(), type) != types.end();
    if (!obeyed) {
        base::log("veskMac refused a message from " + message.protocol + "://" + message.host +
                  " (main frame: " + (message.isMainFrame ? "true" : "false") + ")");
        s_.mainQueue.post([reply] { reply({std::nullopt, "not allowed", std::nullopt}); });
        return;
    }
    // The queue may outlive this object: the work holds only what outlives the queue.
    s_.host.queue().post(
        [&host = s_.host, &main = s_.mainQueue, &consent = s_.consent, body = message.body, reply] {
            Reply r;
            try {
                r = replyOf(stringField(body, "type"), work(host, main, consent, body));
            } catch (const Fail& f) {
                r.error = f.msg;
            } catch (const std::exception& e) {
                r.error = std::string("failed: ") + e.what();
            }
            main.post([reply, r = std::move(r)]() mutable { reply(std::move(r)); });
        });
}

namespace {

// Plain ranges, not the locale's character classes: this looks at every byte of a frame.
bool isBase64(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/' || c == '=';
    });
}

// The body's JSON text. A frame's JPEG in Base64 (characters JSON never escapes, a hundred
// kilobytes) goes in as it is, not through the serialiser's character-by-character escaping:
// the text is the same.
std::string bodyText(json& body) {
    auto dump = [](const json& j) {
        return j.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    auto jpeg = body.find("jpeg");
    if (jpeg == body.end() || !jpeg->is_string() || !isBase64(jpeg->get_ref<const std::string&>()))
        return dump(body);
    std::string data = std::move(jpeg->get_ref<std::string&>());
    *jpeg = "\x01";  // written as \u0001, which no other string's text can hold
    std::string text = dump(body);
    const std::string placeholder = "\"jpeg\":\"\\u0001\"";
    const size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at + 8, placeholder.size() - 9, data);
    *jpeg = std::move(data);
    return at != std::string::npos ? text : dump(body);
}

}  // namespace

MacAppsBridge::Reply MacAppsBridge::replyOf(std::string_view type, json value) {
    auto row = std::find_if(messageTypes().begin(), messageTypes().end(),
                            [&](const MessageType& m) { return m.type == type; });
    const bool asText = row != messageTypes().end() && row->routedAsText;
    if (!asText || !value.is_object() || !value.contains("body") || !value.contains("status") ||
        !value["status"].is_number_integer())
        return {std::move(value), std::nullopt, std::nullopt};
    // Written once, here: the page's Response takes this text as it is.
    return {std::nullopt, std::nullopt,
            RoutedText{value["status"].get<int>(), bodyText(value["body"])}};
}

json MacAppsBridge::work(MacAppHost& host, base::MainQueue& mainQueue, DesktopAppConsent& consent,
                         const json& body) {
    host.queue().assertCurrent();
    const std::string type = stringField(body, "type");
    Context context{host, mainQueue, consent};
    for (const auto& row : messageTypes()) {
        if (row.type != type) continue;
        // A malformed app or path answers 400 here too, as the route does: never launched.
        try {
            return row.work(context, body);
        } catch (const Fail& f) {
            if (f.state == "bad_request") return routed(MacAppHost::badRequest(f.msg));
            throw;
        }
    }
    throw Fail("unknown " + type, "error");
}

}  // namespace zuroru
