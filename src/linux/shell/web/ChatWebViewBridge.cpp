// Script messages from the page, as the web-process extension forwards them: the handler's name,
// the body as JSON and the committed address of the (main-frame) document that posted it.
#include "base/Log.h"
#include "base/Url.h"
#include "linux/shell/web/ChatWebView.h"
#include "linux/shell/web/WebContext.h"

namespace zuroru::shell {

gboolean ChatWebView::onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    auto* me = static_cast<ChatWebView*>(self);
    if (g_strcmp0(webkit_user_message_get_name(message), shell::scriptMessageName) != 0)
        return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sssb)"))) return TRUE;
    const char *name = nullptr, *body = nullptr, *uri = nullptr;
    gboolean mainFrame = FALSE;
    g_variant_get(params, "(&s&s&sb)", &name, &body, &uri, &mainFrame);

    ScriptMessage received;
    received.body = nlohmann::json::parse(body, nullptr, false);
    if (received.body.is_discarded()) received.body = nullptr;
    received.isMainFrame = mainFrame;
    if (auto url = base::Url::parse(uri)) {
        received.protocol = url->scheme;
        received.host = url->host;
    }
    for (const auto& handler : me->handlers_) {
        if (handler.name() == name) {
            handler.receive(received);
            return TRUE;
        }
    }
    base::log(std::string("ZuroRU: no handler for page messages named ") + name);
    return TRUE;
}

}  // namespace zuroru::shell
