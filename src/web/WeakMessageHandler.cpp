/*
 * Filters page messages and passes the accepted ones to the controller. receive() checks the frame
 * and origin, then whether the controller still exists, and only then looks at the body. Bodies
 * for "veskAuth" are first reduced by authMessage() to a sign-in or sign-out message.
 */
#include "web/WeakMessageHandler.h"

#include "base/Log.h"
#include "core/AppConfig.h"
#include "web/WebViewController.h"

namespace zuroru {

void WeakMessageHandler::receive(const ScriptMessage& message) const {
    if (!message.isMainFrame || !config_->isTrustedOrigin(message.protocol, message.host)) {
        base::log("refused a " + name_ + " message from " + message.protocol + "://" +
                  message.host);
        return;
    }
    // The locked pointer keeps the controller alive until handle() returns.
    auto target = target_.lock();
    if (!target) return;
    // For people and tests following the bridge: the handler and the type, never the body.
    const auto& body = message.body;
    // The order of the tests matters: indexing a const JSON object with a missing key is undefined
    // behaviour.
    const bool typed = body.is_object() && body.contains("type") && body["type"].is_string();
    base::log(base::LogLevel::Debug, "bridge",
              "page message " + name_ + (typed ? " " + body["type"].get<std::string>() : ""));
    if (name_ == "veskAuth")
        target->handle(authMessage(message.body));
    else
        target->handle(message.body);
}

nlohmann::json WeakMessageHandler::authMessage(const nlohmann::json& body) {
    // Stands when the body is no object or its action is no string, so {"action": 5} gives signIn.
    std::string action = "signin";
    if (body.is_object()) {
        auto it = body.find("action");
        if (it != body.end() && it->is_string()) action = it->get<std::string>();
    }
    return {{"type", action == "signout" ? "signOut" : "signIn"}};
}

}  // namespace zuroru
