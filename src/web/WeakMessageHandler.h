#pragma once
// The receiver of the page's "vesk" and "veskAuth" messages: it obeys only the main frame of a
// trusted origin, and holds the controller weakly so the web view never keeps it alive.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace zuroru {

class AppConfig;
class WebViewController;

// One message as the web engine delivered it, with the frame it came from.
struct ScriptMessage {
    nlohmann::json body;  // null when the page posted something JSON cannot carry
    bool isMainFrame = false;
    std::string protocol;  // of the frame's security origin, without ":"
    std::string host;
};

class WeakMessageHandler {
  public:
    // `config` tells the trusted origins.
    WeakMessageHandler(std::string name, const AppConfig& config,
                       std::weak_ptr<WebViewController> target)
        : name_(std::move(name)), config_(&config), target_(std::move(target)) {}

    const std::string& name() const { return name_; }
    void receive(const ScriptMessage& message) const;

    // The message that "veskAuth" forwards for a body: signOut for the action "signout",
    // signIn for anything else.
    static nlohmann::json authMessage(const nlohmann::json& body);

  private:
    std::string name_;
    const AppConfig* config_;
    std::weak_ptr<WebViewController> target_;
};

}  // namespace zuroru
