// Script messages from the page, as the web-process extension forwards them: the handler's name,
// the body as JSON and the committed address of the (main-frame) document that posted it. A
// message is heard only when that address is the one this process saw the main frame commit.
#include "base/Log.h"
#include "base/Url.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/shell/web/ChatWebView.h"
#include "linux/shell/web/WebContext.h"
#include "web/MessageSource.h"

namespace zuroru::shell {
namespace {

// The body as JSON (null when it is not JSON), the frame, and the origin of the posting document.
ScriptMessage posted(const char* body, const char* uri, bool mainFrame) {
    ScriptMessage message;
    message.body = nlohmann::json::parse(body, nullptr, false);
    if (message.body.is_discarded()) message.body = nullptr;
    message.isMainFrame = mainFrame;
    if (auto url = base::Url::parse(uri)) {
        message.protocol = url->scheme;
        message.host = url->host;
    }
    return message;
}

void sendReply(WebKitUserMessage* message, MacAppsBridge::Reply reply) {
    if (reply.routed) {
        auto* text = new std::string(std::move(reply.routed->body));
        adapters::GBytesRef bytes{g_bytes_new_with_free_func(
            text->data(), text->size(), [](gpointer t) { delete static_cast<std::string*>(t); },
            text)};
        GVariant* body = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE);
        webkit_user_message_send_reply(
            message, webkit_user_message_new(shell::scriptRoutedName,
                                             g_variant_new("(i@ay)", reply.routed->status, body)));
        return;
    }
    std::string text =
        reply.value ? reply.value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                    : reply.error.value_or("no reply");
    webkit_user_message_send_reply(
        message,
        webkit_user_message_new(reply.value ? shell::scriptReplyName : shell::scriptErrorName,
                                g_variant_new("(s)", text.c_str())));
}

}  // namespace

gboolean ChatWebView::onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    auto* me = static_cast<ChatWebView*>(self);
    if (g_strcmp0(webkit_user_message_get_name(message), shell::scriptMessageName) != 0)
        return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(sssb)"))) return TRUE;
    const char *name = nullptr, *body = nullptr, *uri = nullptr;
    gboolean mainFrame = FALSE;
    g_variant_get(params, "(&s&s&sb)", &name, &body, &uri, &mainFrame);

    // The address comes from the web process; the committed one is this process's own view.
    const auto source = MessageSource::judge(name, uri, me->committedURI_);
    const bool withReply = g_strcmp0(name, MacAppsBridge::handlerName) == 0;
    if (!source.accepted) {
        base::log(source.refusal);
        if (withReply) sendReply(message, {std::nullopt, "not allowed", std::nullopt});
        return TRUE;
    }
    if (withReply) {
        me->receiveMacApps(message, body, uri, mainFrame);
        return TRUE;
    }
    const ScriptMessage received = posted(body, uri, mainFrame);
    for (const auto& handler : me->handlers_) {
        if (handler.name() == name) {
            handler.receive(received);
            return TRUE;
        }
    }
    base::log(std::string("no handler for page messages named ") + name);
    return TRUE;
}

void ChatWebView::receiveMacApps(WebKitUserMessage* message, const char* body, const char* uri,
                                 bool mainFrame) {
    const ScriptMessage received = posted(body, uri, mainFrame);
    if (!macApps_) {
        sendReply(message, {std::nullopt, "not allowed", std::nullopt});
        return;
    }
    // The reply is sent later, from the main loop; a reply after a reload is dropped by WebKit.
    // The message's reference rides as a plain pointer through the host's queue, so that only
    // the main thread takes and drops it.
    auto* held = adapters::GRef<WebKitUserMessage>::retain(message).release();
    macApps_->receive(received, [held](MacAppsBridge::Reply reply) {
        adapters::GRef<WebKitUserMessage> replied{held};  // released once answered
        sendReply(replied.get(), std::move(reply));
    });
}

}  // namespace zuroru::shell
