#include "app/LinkHandler.h"

#include <chrono>

#include "app/LinkRoute.h"
#include "base/MainQueue.h"

namespace zuroru {

LinkHandler::LinkHandler(Targets targets, base::MainQueue& mainQueue)
    : t_(std::move(targets)), mainQueue_(mainQueue), anchor_(this) {}

LinkHandler::~LinkHandler() = default;

void LinkHandler::open(const std::vector<std::string>& links) {
    bool handedToSignIn = false;
    for (const auto& link : links) {
        LinkRoute::Action action = LinkRoute::route(link);
        if (auto* ask = std::get_if<LinkRoute::Ask>(&action)) {
            if (ask->ignoredSend && t_.log) t_.log(LinkRoute::ignoredSendLog);
            if (t_.showAsk) t_.showAsk(ask->question);
        } else if (auto* app = std::get_if<LinkRoute::MacApp>(&action)) {
            if (t_.showWindow) t_.showWindow();
            if (t_.openDesktopApp) t_.openDesktopApp("mac-" + app->slug, app->title);
        } else if (auto* probe = std::get_if<LinkRoute::MacAppProbe>(&action)) {
            if (t_.probe) t_.probe(probe->app);
        } else if (std::holds_alternative<LinkRoute::Menu>(action)) {
            mainQueue_.postDelayed(std::chrono::milliseconds(menuDelayMs), [weak = anchor_.weak()] {
                if (auto* self = weak.get(); self && self->t_.openMenu) self->t_.openMenu();
            });
        } else if (std::holds_alternative<LinkRoute::SignIn>(action)) {
            if (t_.signIn) t_.signIn(link);
            handedToSignIn = true;
        }
    }
    if (handedToSignIn && t_.showWindow) t_.showWindow();
}

}  // namespace zuroru
