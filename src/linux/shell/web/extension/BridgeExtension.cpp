// The web-process half of the page bridge. WebKitGTK delivers script messages without the frame
// they came from and shows default-world handlers to every frame, cross-origin iframes
// included. So this extension gives `window.webkit.messageHandlers.<name>.postMessage` only to
// the main frame of each page, and forwards each call to the application as a user message
// carrying the handler name, the body as JSON and the address of the document that posted.
// Sub-frames get nothing that reaches the application. The application still checks every
// message: the address against the document it saw commit itself, then the origin.
//
// The address is the one the document was committed with, noted when its window object was
// made, never the page's current address: that one already names the target of a main-frame
// navigation that has not committed yet, while the old document can still post.
//
// It also runs the application's scripts in the main frame (see BridgeMessages.h).
//
// Initialisation data (from the application): a{sv} with "handlers" (as, plain handlers) and
// "replyHandlers" (as, handlers whose postMessage returns a promise of the application's reply).
#include <webkit2/webkit-web-extension.h>

#include <set>
#include <string>

#include "linux/shell/web/extension/BridgeMessages.h"

namespace zuroru::shell {
namespace {

std::set<std::string> plainHandlers, replyHandlers;

// Each page keeps its main frame here, noted when the frame's window object is made.
constexpr const char* mainFrameKey = "zuroru-main-frame";

struct Binding {
    WebKitWebPage* page;  // pages outlive the documents that hold their bindings
    std::string handler;
    std::string document;  // the committed address of the document holding the binding
};

// The message for one call: (handler, body JSON, document address, main frame).
WebKitUserMessage* messageFor(const Binding* b, JSCValue* body) {
    char* json = body ? jsc_value_to_json(body, 0) : nullptr;
    GVariant* parameters = g_variant_new("(sssb)", b->handler.c_str(), json ? json : "null",
                                         b->document.c_str(), TRUE);
    g_free(json);
    return webkit_user_message_new(scriptMessageName, parameters);
}

void post(GPtrArray* args, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    JSCValue* body = args->len > 0 ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
    webkit_web_page_send_message_to_view(b->page, messageFor(b, body), nullptr, nullptr, nullptr);
}

struct PendingReply {
    JSCValue* resolve;
    JSCValue* reject;
};

void replied(GObject* source, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingReply*>(data);
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    GVariant* params = reply ? webkit_user_message_get_parameters(reply) : nullptr;
    const bool refused =
        reply && g_strcmp0(webkit_user_message_get_name(reply), scriptErrorName) == 0;
    if (refused && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
        const char* why = nullptr;
        g_variant_get(params, "(&s)", &why);
        g_object_unref(jsc_value_function_call(pending->reject, G_TYPE_STRING, why, G_TYPE_NONE));
    } else if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
        const char* json = nullptr;
        g_variant_get(params, "(&s)", &json);
        JSCContext* context = jsc_value_get_context(pending->resolve);
        JSCValue* value = jsc_value_new_from_json(context, json);
        if (!value) value = jsc_value_new_null(context);
        g_object_unref(
            jsc_value_function_call(pending->resolve, JSC_TYPE_VALUE, value, G_TYPE_NONE));
        g_object_unref(value);
    } else {
        const char* why = error ? error->message : "no reply";
        g_object_unref(jsc_value_function_call(pending->reject, G_TYPE_STRING, why, G_TYPE_NONE));
    }
    if (reply) g_object_unref(reply);
    g_clear_error(&error);
    g_object_unref(pending->resolve);
    g_object_unref(pending->reject);
    delete pending;
}

// The promise's executor: sends the message and settles the promise with the reply.
void sendWithReply(GPtrArray* args, gpointer data) {
    auto* msg = static_cast<std::pair<WebKitWebPage*, WebKitUserMessage*>*>(data);
    if (args->len >= 2) {
        auto* pending = new PendingReply{JSC_VALUE(g_object_ref(g_ptr_array_index(args, 0))),
                                         JSC_VALUE(g_object_ref(g_ptr_array_index(args, 1)))};
        webkit_web_page_send_message_to_view(msg->first, msg->second, nullptr, replied, pending);
    }
    delete msg;
}

// postMessage of a handler with reply: returns a promise of the application's answer.
JSCValue* postWithReply(GPtrArray* args, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    JSCValue* body = args->len > 0 ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
    JSCContext* context = jsc_context_get_current();
    WebKitUserMessage* message = messageFor(b, body);
    // new Promise((resolve, reject) => send(message, then resolve or reject))
    JSCValue* executor = jsc_value_new_function_variadic(
        context, nullptr, G_CALLBACK(sendWithReply),
        new std::pair<WebKitWebPage*, WebKitUserMessage*>(b->page, message), nullptr, G_TYPE_NONE);
    JSCValue* promiseType = jsc_context_get_value(context, "Promise");
    JSCValue* promise =
        jsc_value_constructor_call(promiseType, JSC_TYPE_VALUE, executor, G_TYPE_NONE);
    g_object_unref(promiseType);
    g_object_unref(executor);
    return promise;
}

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                         gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    g_object_set_data_full(G_OBJECT(page), mainFrameKey, g_object_ref(frame), g_object_unref);
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* handlers = jsc_value_new_object(context, nullptr, nullptr);
    // The window object is made for a document that has committed: the frame's address is now
    // that document's, and stays with its bindings whatever the frame loads next.
    const char* uri = webkit_frame_get_uri(frame);
    const std::string document = uri ? uri : "";
    auto define = [&](const std::string& name, bool withReply) {
        auto* binding = new Binding{page, name, document};
        JSCValue* fn =
            withReply ? jsc_value_new_function_variadic(
                            context, "postMessage", G_CALLBACK(postWithReply), binding,
                            [](gpointer b) { delete static_cast<Binding*>(b); }, JSC_TYPE_VALUE)
                      : jsc_value_new_function_variadic(
                            context, "postMessage", G_CALLBACK(post), binding,
                            [](gpointer b) { delete static_cast<Binding*>(b); }, G_TYPE_NONE);
        JSCValue* handler = jsc_value_new_object(context, nullptr, nullptr);
        jsc_value_object_define_property_data(handler, "postMessage", JSC_VALUE_PROPERTY_ENUMERABLE,
                                              fn);
        jsc_value_object_define_property_data(handlers, name.c_str(), JSC_VALUE_PROPERTY_ENUMERABLE,
                                              handler);
        g_object_unref(handler);
        g_object_unref(fn);
    };
    for (const auto& name : plainHandlers) define(name, false);
    for (const auto& name : replyHandlers) define(name, true);
    JSCValue* webkit = jsc_value_new_object(context, nullptr, nullptr);
    jsc_value_object_define_property_data(webkit, "messageHandlers", JSC_VALUE_PROPERTY_ENUMERABLE,
                                          handlers);
    jsc_context_set_value(context, "webkit", webkit);
    g_object_unref(webkit);
    g_object_unref(handlers);
    g_object_unref(context);
}

// Runs a script of the application in the page's main frame and replies with its value.
gboolean evaluateInPage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), evaluateName) != 0) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    const char* script = nullptr;
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)")))
        g_variant_get(params, "(&s)", &script);
    auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), mainFrameKey));
    JSCContext* context = frame ? webkit_frame_get_js_context(frame) : nullptr;
    std::string value, error;
    if (!script) {
        error = "no script";
    } else if (!context) {
        error = "no document";
    } else {
        JSCValue* result = jsc_context_evaluate(context, script, -1);
        char* json = nullptr;
        if (!jsc_context_get_exception(context) && result && !jsc_value_is_undefined(result))
            json = jsc_value_to_json(result, 0);
        if (JSCException* exception = jsc_context_get_exception(context)) {
            char* report = jsc_exception_to_string(exception);
            error = report ? report : "the script failed";
            g_free(report);
            jsc_context_clear_exception(context);
        } else if (json) {
            value = json;
        }
        g_free(json);
        if (result) g_object_unref(result);
    }
    if (context) g_object_unref(context);
    const bool failed = !error.empty();
    webkit_user_message_send_reply(
        message, webkit_user_message_new(failed ? scriptErrorName : scriptReplyName,
                                         g_variant_new("(s)", (failed ? error : value).c_str())));
    return TRUE;
}

void pageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(evaluateInPage), nullptr);
}

void readNames(GVariant* data, const char* key, std::set<std::string>& into) {
    const char** names = nullptr;
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT) &&
        g_variant_lookup(data, key, "^a&s", &names)) {
        for (const char** n = names; *n; ++n) into.insert(*n);
        g_free(names);
    }
}

}  // namespace
}  // namespace zuroru::shell

using namespace zuroru::shell;

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant* data) {
    readNames(data, "handlers", plainHandlers);
    readNames(data, "replyHandlers", replyHandlers);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(windowObjectCleared), nullptr);
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
}
