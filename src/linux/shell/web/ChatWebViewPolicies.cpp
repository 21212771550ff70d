// Navigation, response and new-window decisions: the controller decides, the engine is told.
#include "linux/shell/web/ChatWebView.h"

namespace zuroru::shell {

namespace {

std::optional<std::string> uriOf(WebKitURIRequest* request) {
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri || !*uri) return std::nullopt;
    return std::string(uri);
}

void apply(WebKitPolicyDecision* decision, WebViewController::Answer answer) {
    switch (answer) {
        case WebViewController::Answer::allow:
            webkit_policy_decision_use(decision);
            break;
        case WebViewController::Answer::ignore:
            webkit_policy_decision_ignore(decision);
            break;
        case WebViewController::Answer::download:
            webkit_policy_decision_download(decision);
            break;
    }
}

}  // namespace

gboolean ChatWebView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
    auto* me = static_cast<ChatWebView*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            // WebKitGTK does not say which frame a navigation is for: what depends on it is
            // decided again when the response arrives.
            auto* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            auto url = uriOf(webkit_navigation_action_get_request(action));
            apply(decision,
                  me->controller_->decideNavigation({url, false, WebPolicy::Frame::unknown}));
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // Let it reach "create", where the new-window rule answers.
            webkit_policy_decision_use(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            auto url = uriOf(webkit_response_policy_decision_get_request(response));
            apply(decision,
                  me->controller_->decideResponse(
                      url.value_or(""),
                      webkit_response_policy_decision_is_main_frame_main_resource(response),
                      webkit_response_policy_decision_is_mime_type_supported(response)));
            return TRUE;
        }
        default:
            return FALSE;
    }
}

GtkWidget* ChatWebView::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    auto* me = static_cast<ChatWebView*>(self);
    me->controller_->newWindowRequested(uriOf(webkit_navigation_action_get_request(action)));
    return nullptr;  // never a new web view
}

}  // namespace zuroru::shell
