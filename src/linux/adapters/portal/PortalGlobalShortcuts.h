#pragma once
// System-wide hot keys through the desktop portal's GlobalShortcuts: each registered key is a
// shortcut of one portal session, bound with the preset's key as the preferred trigger. The
// desktop, not the application, decides the final key; trigger() reports what it chose, and
// ShortcutsChanged keeps that current when the user rebinds in the desktop's settings. A press
// (Activated) reaches the handler with the key's number; releases are not needed. Main thread
// only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Anchor.h"
#include "linux/adapters/portal/PortalRequest.h"
#include "platform/HotKeys.h"

namespace zuroru::base {
class MainQueue;
}

namespace zuroru::adapters {

class PortalGlobalShortcuts : public platform::HotKeys {
  public:
    static constexpr const char* interface = "org.freedesktop.portal.GlobalShortcuts";
    static constexpr int unknownKey = 2;  // a number or key the portal cannot be asked for

    // A key the application may register: its number, the shortcut's id and what it does.
    struct Shortcut {
        uint32_t number = 0;
        std::string id, description;
    };

    // Creates the session at once; `parentWindow` names the window the desktop's dialog
    // belongs to ("" for none) when the shortcuts are bound.
    PortalGlobalShortcuts(PortalBus& bus, base::MainQueue& mainQueue,
                          std::vector<Shortcut> shortcuts,
                          std::function<std::string()> parentWindow);
    ~PortalGlobalShortcuts() override;
    PortalGlobalShortcuts(const PortalGlobalShortcuts&) = delete;
    PortalGlobalShortcuts& operator=(const PortalGlobalShortcuts&) = delete;

    // Wants the key bound (the desktop may ask the user first); 0, or unknownKey.
    int registerKey(uint32_t number, uint32_t keyCode, uint32_t modifiers) override;
    void unregisterKey(uint32_t number) override;
    void setHandler(Handler handler) override { handler_ = std::move(handler); }
    std::optional<std::string> trigger(uint32_t number) const override;
    void setTriggersChanged(std::function<void()> changed) override {
        triggersChanged_ = std::move(changed);
    }

    // A preset's key in the shortcuts notation ("CTRL+ALT+space", "LOGO+ALT+k"); "" when the
    // key has no name there.
    static std::string preferredTrigger(uint32_t keyCode, uint32_t modifiers);
    const std::string& session() const { return session_; }

  private:
    enum class Stage { starting, ready, ended };
    void sessionCreated(const PortalResponse& response, const std::string& session);
    void listed(const PortalResponse& response);
    void wantBind();
    void bind();
    void heard(GVariant* shortcuts);  // a(sa{sv}) as the desktop has them now
    void activated(GVariant* parameters);
    const Shortcut* byID(const std::string& id) const;
    const Shortcut* byNumber(uint32_t number) const;

    PortalBus& bus_;
    base::MainQueue& mainQueue_;
    const std::vector<Shortcut> shortcuts_;
    std::function<std::string()> parentWindow_;
    PortalRequests requests_;
    Handler handler_;
    std::function<void()> triggersChanged_;
    std::map<uint32_t, std::string> wanted_;       // number -> preferred trigger
    std::map<std::string, std::string> triggers_;  // shortcut id -> the desktop's description
    std::string session_;
    Stage stage_ = Stage::starting;
    bool bindWanted_ = false, binding_ = false, bindPosted_ = false;
    PortalBus::Subscription activated_, changed_, closed_;
    base::Anchor<PortalGlobalShortcuts> anchor_;
};

}  // namespace zuroru::adapters
