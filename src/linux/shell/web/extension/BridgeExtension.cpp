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

#include <memory>
#include <set>
#include <string>

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/shell/web/extension/BridgeMessages.h"

namespace zuroru::shell {
namespace {

using adapters::GBytesRef;
using adapters::GChars;
using adapters::GErrorHolder;
using adapters::GMemory;
using adapters::GRef;
using Value = GRef<JSCValue>;

std::set<std::string> plainHandlers, replyHandlers;

// Each page keeps its main frame here, noted when the frame's window object is made.
constexpr const char* mainFrameKey = "zuroru-main-frame";

struct Binding {
    WebKitWebPage* page;  // pages outlive the documents that hold their bindings
    std::string handler;
    std::string document;  // the committed address of the document holding the binding
};

// The message for one call: (handler, body JSON, document address, main frame). Floating: the
// call that sends it takes it.
WebKitUserMessage* messageFor(const Binding* b, JSCValue* body) {
    GChars json{body ? jsc_value_to_json(body, 0) : nullptr};
    GVariant* parameters = g_variant_new("(sssb)", b->handler.c_str(), json ? json.get() : "null",
                                         b->document.c_str(), TRUE);
    return webkit_user_message_new(scriptMessageName, parameters);
}

void post(GPtrArray* args, gpointer data) {
    auto* b = static_cast<Binding*>(data);
    JSCValue* body = args->len > 0 ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
    webkit_web_page_send_message_to_view(b->page, messageFor(b, body), nullptr, nullptr, nullptr);
}

struct PendingReply {
    Value resolve;
    Value reject;
};

void replied(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
    GErrorHolder error;
    GRef<WebKitUserMessage> reply{
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, error.out())};
    GVariant* params = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    const bool refused =
        reply && g_strcmp0(webkit_user_message_get_name(reply.get()), scriptErrorName) == 0;
    // The functions' results are not needed: each is released as it comes.
    if (refused && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
        const char* why = nullptr;
        g_variant_get(params, "(&s)", &why);
        Value{jsc_value_function_call(pending->reject.get(), G_TYPE_STRING, why, G_TYPE_NONE)};
    } else if (reply &&
               g_strcmp0(webkit_user_message_get_name(reply.get()), scriptRoutedName) == 0 &&
               params && g_variant_is_of_type(params, G_VARIANT_TYPE("(iay)"))) {
        // A route's answer: its body text goes to the page as a string, never parsed here.
        gint32 status = 0;
        GVariant* child = nullptr;
        g_variant_get(params, "(i@ay)", &status, &child);
        adapters::GVariantRef body{child};
        adapters::GBytesRef text{g_variant_get_data_as_bytes(body.get())};
        JSCContext* context = jsc_value_get_context(pending->resolve.get());
        Value value{jsc_value_new_object(context, nullptr, nullptr)};
        Value statusValue{jsc_value_new_number(context, status)};
        Value textValue{jsc_value_new_string_from_bytes(context, text.get())};
        jsc_value_object_set_property(value.get(), "status", statusValue.get());
        jsc_value_object_set_property(value.get(), "text", textValue.get());
        Value{jsc_value_function_call(pending->resolve.get(), JSC_TYPE_VALUE, value.get(),
                                      G_TYPE_NONE)};
    } else if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
        const char* json = nullptr;
        g_variant_get(params, "(&s)", &json);
        JSCContext* context = jsc_value_get_context(pending->resolve.get());
        Value value{jsc_value_new_from_json(context, json)};
        if (!value) value = Value{jsc_value_new_null(context)};
        Value{jsc_value_function_call(pending->resolve.get(), JSC_TYPE_VALUE, value.get(),
                                      G_TYPE_NONE)};
    } else {
        const std::string why = error ? error.message() : "no reply";
        Value{jsc_value_function_call(pending->reject.get(), G_TYPE_STRING, why.c_str(),
                                      G_TYPE_NONE)};
    }
}

// The promise's executor: sends the message and settles the promise with the reply.
void sendWithReply(GPtrArray* args, gpointer data) {
    auto* msg = static_cast<std::pair<WebKitWebPage*, WebKitUserMessage*>*>(data);
    if (args->len >= 2) {
        auto* pending = new PendingReply{Value::retain(JSC_VALUE(g_ptr_array_index(args, 0))),
                                         Value::retain(JSC_VALUE(g_ptr_array_index(args, 1)))};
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
    Value executor{jsc_value_new_function_variadic(
        context, nullptr, G_CALLBACK(sendWithReply),
        new std::pair<WebKitWebPage*, WebKitUserMessage*>(b->page, message), nullptr, G_TYPE_NONE)};
    Value promiseType{jsc_context_get_value(context, "Promise")};
    // The promise's reference goes to the page's script.
    return jsc_value_constructor_call(promiseType.get(), JSC_TYPE_VALUE, executor.get(),
                                      G_TYPE_NONE);
}

void windowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                         gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    // The page keeps a reference of the frame, released by GLib when the key is set again.
    g_object_set_data_full(G_OBJECT(page), mainFrameKey, g_object_ref(frame), g_object_unref);
    GRef<JSCContext> owned{webkit_frame_get_js_context_for_script_world(frame, world)};
    JSCContext* context = owned.get();
    Value handlers{jsc_value_new_object(context, nullptr, nullptr)};
    // The window object is made for a document that has committed: the frame's address is now
    // that document's, and stays with its bindings whatever the frame loads next.
    const char* uri = webkit_frame_get_uri(frame);
    const std::string document = uri ? uri : "";
    auto define = [&](const std::string& name, bool withReply) {
        auto* binding = new Binding{page, name, document};
        Value fn{withReply
                     ? jsc_value_new_function_variadic(
                           context, "postMessage", G_CALLBACK(postWithReply), binding,
                           [](gpointer b) { delete static_cast<Binding*>(b); }, JSC_TYPE_VALUE)
                     : jsc_value_new_function_variadic(
                           context, "postMessage", G_CALLBACK(post), binding,
                           [](gpointer b) { delete static_cast<Binding*>(b); }, G_TYPE_NONE)};
        Value handler{jsc_value_new_object(context, nullptr, nullptr)};
        jsc_value_object_define_property_data(handler.get(), "postMessage",
                                              JSC_VALUE_PROPERTY_ENUMERABLE, fn.get());
        jsc_value_object_define_property_data(handlers.get(), name.c_str(),
                                              JSC_VALUE_PROPERTY_ENUMERABLE, handler.get());
    };
    for (const auto& name : plainHandlers) define(name, false);
    for (const auto& name : replyHandlers) define(name, true);
    Value webkit{jsc_value_new_object(context, nullptr, nullptr)};
    jsc_value_object_define_property_data(webkit.get(), "messageHandlers",
                                          JSC_VALUE_PROPERTY_ENUMERABLE, handlers.get());
    jsc_context_set_value(context, "webkit", webkit.get());
}

// Runs a script of the application in the page's main frame and replies with its value.
gboolean evaluateInPage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), evaluateName) != 0) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    const char* script = nullptr;
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)")))
        g_variant_get(params, "(&s)", &script);
    auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), mainFrameKey));
    GRef<JSCContext> context{frame ? webkit_frame_get_js_context(frame) : nullptr};
    std::string value, error;
    if (!script) {
        error = "no script";
    } else if (!context) {
        error = "no document";
    } else {
        Value result{jsc_context_evaluate(context.get(), script, -1)};
        GChars json;
        if (!jsc_context_get_exception(context.get()) && result &&
            !jsc_value_is_undefined(result.get()))
            json.reset(jsc_value_to_json(result.get(), 0));
        if (JSCException* exception = jsc_context_get_exception(context.get())) {
            GChars report{jsc_exception_to_string(exception)};
            error = report ? report.str() : "the script failed";
            jsc_context_clear_exception(context.get());
        } else if (json) {
            value = json.str();
        }
    }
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
    const char** borrowed = nullptr;  // the array is ours, its strings `data`'s
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT) &&
        g_variant_lookup(data, key, "^a&s", &borrowed)) {
        GMemory<const char*> names{borrowed};
        for (const char** n = names.get(); *n; ++n) into.insert(*n);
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
