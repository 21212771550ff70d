#pragma once
// The receiver of the page's "vesk" and "veskAuth" messages: it obeys only the main frame of a
// trusted origin, and holds the controller weakly so the web view never keeps it alive.
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/ScriptMessage.h"

namespace zuroru {

class AppConfig;
class WebViewController;

class WeakMessageHandler {
  public:
    // `config` tells the trusted origins.
    WeakMessageHandler(std::string name, std::weak_ptr<WebViewController> target,
                       const AppConfig& config)
        : name_(std::move(name)), target_(std::move(target)), config_(&config) {}

    const std::string& name() const { return name_; }
    void receive(const ScriptMessage& message) const;

    // The message that "veskAuth" forwards for a body: signOut for the action "signout",
    // signIn for anything else.
    static nlohmann::json authMessage(const nlohmann::json& body);

  private:
    std::string name_;
    std::weak_ptr<WebViewController> target_;
    const AppConfig* config_;
};

}  // namespace zuroru
