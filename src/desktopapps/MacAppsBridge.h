#pragma once
// The page's bridge to the Mac app host: the "veskMac" messages (status, route, list, open,
// front, permissions), obeyed only from the main frame of a trusted origin, worked on the
// host's queue, and answered on the main thread; and the script that gives the page
// veskNative.macApps and answers its fetches of the local route.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/MainQueue.h"
#include "core/ScriptMessage.h"
#include "desktopapps/DesktopAppConsent.h"
#include "desktopapps/MacAppHost.h"

namespace zuroru {

class AppConfig;

class MacAppsBridge {
  public:
    static constexpr const char* handlerName = "veskMac";

    // One message as the web engine delivered it, with the frame it came from.
    using Message = ScriptMessage;
    // A route's answer whose body is already JSON text: the page's fetch gets that text as its
    // Response's body, unparsed on the way.
    struct RoutedText {
        int status = 0;
        std::string body;
        bool operator==(const RoutedText&) const = default;
    };
    // The answer: a value, a routed text, or an error text that rejects the page's promise.
    struct Reply {
        std::optional<nlohmann::json> value;
        std::optional<std::string> error;
        std::optional<RoutedText> routed;
    };
    using ReplyHandler = std::function<void(Reply)>;  // the reply is the handler's to keep

    struct Services {
        MacAppHost& host;
        base::MainQueue& mainQueue;
        DesktopAppConsent& consent;
        const AppConfig& config;  // tells the trusted origins
    };
    explicit MacAppsBridge(Services services) : s_(services) {}

    // One message type: its name and its work (on the host's queue).
    struct Context {
        MacAppHost& host;
        base::MainQueue& mainQueue;
        DesktopAppConsent& consent;
    };
    struct MessageType {
        std::string_view type;
        nlohmann::json (*work)(Context& context, const nlohmann::json& body);
        // A {status, body} answer is replied as a routed text.
        bool routedAsText = false;
    };
    static const std::vector<MessageType>& messageTypes();
    // The types the bridge obeys: those of the table.
    static const std::vector<std::string>& allowedTypes();
    // The host's status record (any thread).
    nlohmann::json hostStatus() { return s_.host.status(); }
    // The script injected into every main-frame document at document start.
    static std::string script();

    // Checks the message, works it on the host's queue and hands the reply to `reply` on the
    // main thread.
    void receive(const Message& message, ReplyHandler reply);
    // The work of one accepted message (on the host's queue); throws Fail or other errors.
    static nlohmann::json work(MacAppHost& host, base::MainQueue& mainQueue,
                               DesktopAppConsent& consent, const nlohmann::json& body);
    // The reply to a message of `type` whose work gave `value`.
    static Reply replyOf(std::string_view type, nlohmann::json value);

  private:
    Services s_;
};

}  // namespace zuroru
